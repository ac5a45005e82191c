/*
 * Owns the drawer control objects through unique pointers, so the reference add returns and the
 * pointer find returns stay valid across later adds, until remove or clear drops that object.
 */
#include "tester/objects_list.hpp"

#include <algorithm>

namespace zirok::tester {

DrawerControl* TOPOSObjectsList::find(const QString& deviceClass) const {
    // Any other class finds nothing, and with several drawers only the first one added is found.
    if (deviceClass.compare(QLatin1String("CashDrawer"), Qt::CaseInsensitive) != 0) return nullptr;
    return items_.empty() ? nullptr : items_.front().get();
}

DrawerControl& TOPOSObjectsList::add(OleObject object) {
    auto drawer = std::make_unique<DrawerControl>();
    drawer->object = std::move(object);
    items_.push_back(std::move(drawer));
    return *items_.back();
}

void TOPOSObjectsList::remove(DrawerControl* drawer) {
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [drawer](const auto& item) { return item.get() == drawer; }),
                 items_.end());
}

}  // namespace zirok::tester
