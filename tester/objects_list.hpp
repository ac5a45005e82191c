#pragma once
// The cash-drawer control objects the window created for checked drawer
// nodes. The list owns them.
#include <QString>
#include <memory>
#include <vector>

#include "tester/ole_object.hpp"

namespace zirok::tester {

struct DrawerControl {
    OleObject object;
    std::shared_ptr<void> events;  // keeps the event connection alive
};

class TOPOSObjectsList {
  public:
    // Whether the list holds a cash-drawer object, for the class "CashDrawer"
    // in any case; false for every other class.
    bool hasObject(const QString& deviceClass) const { return find(deviceClass) != nullptr; }
    // The first cash-drawer object for "CashDrawer" (any case); null otherwise.
    DrawerControl* find(const QString& deviceClass) const;

    DrawerControl& add(OleObject object);
    void remove(DrawerControl* drawer);
    bool empty() const { return items_.empty(); }
    const std::vector<std::unique_ptr<DrawerControl>>& items() const { return items_; }
    void clear() { items_.clear(); }

  private:
    std::vector<std::unique_ptr<DrawerControl>> items_;
};

}  // namespace zirok::tester
