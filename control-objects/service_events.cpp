/*
 * Lets a service object reach its control object through named callbacks. getIdsOfNames matches a
 * name against the callback table and returns its DISPID. invoke answers SOProcessID itself and
 * rejects any DISPID not in the table. It forwards the other callbacks to the owner's
 * serviceCallback and returns an empty Variant once the owner is gone or detached.
 */
#include "control-objects/service_events.hpp"

#include <unistd.h>

#include <string_view>
#include <utility>

#include "control-objects/control_object.hpp"

namespace zirok::controls {

namespace {

constexpr std::pair<std::string_view, platform::DispId> kCallbacks[] = {
    {"SOData", callback::kSOData},
    {"SODirectIO", callback::kSODirectIO},
    {"SOError", callback::kSOError},
    {"SOOutputComplete", callback::kSOOutputComplete},
    {"SOStatusUpdate", callback::kSOStatusUpdate},
    {"SOProcessID", callback::kSOProcessID},
};

}  // namespace

std::optional<platform::DispId> ServiceEvents::getIdsOfNames(std::u16string_view name) const {
    for (const auto& [n, id] : kCallbacks) {
        if (platform::namesEqual(name, n)) return id;
    }
    return std::nullopt;
}

platform::Variant ServiceEvents::invoke(platform::DispId id, unsigned,
                                        std::vector<platform::Variant>& args) {
    // Answered from this process without the owner, so it still works after detach.
    if (id == callback::kSOProcessID) return platform::Variant(static_cast<std::int32_t>(getpid()));
    bool known = false;
    for (const auto& [n, callbackId] : kCallbacks) known = known || callbackId == id;
    if (!known) {
        throw platform::AutomationError(platform::hresult::kMemberNotFound,
                                        "no callback with DISPID " + std::to_string(id));
    }
    // The owner is locked into a strong pointer under the mutex, and the call happens after the
    // lock is released. A detach made during the callback therefore does not block on the
    // non-recursive mutex, and the owner stays alive for the call.
    std::shared_ptr<ControlObject> owner;
    {
        const std::lock_guard lock(mutex_);
        owner = owner_.lock();
    }
    if (owner) return owner->serviceCallback(id, args);
    return {};
}

}  // namespace zirok::controls
