#pragma once
// The dispatch a control object hands to the service object's OpenService:
// the callbacks SOData, SODirectIO, SOError, SOOutputComplete,
// SOStatusUpdate and SOProcessID by their OPOS DISPIDs. It holds its control
// object weakly, so a service object that keeps it does not keep the control
// object alive, and once detached (at Close) every callback is ignored.
#include <memory>
#include <mutex>

#include "platform/automation.hpp"

namespace zirok::controls {

class ControlObject;

namespace callback {
inline constexpr platform::DispId kSOData = 1;
inline constexpr platform::DispId kSODirectIO = 2;
inline constexpr platform::DispId kSOError = 3;
inline constexpr platform::DispId kSOOutputComplete = 4;
inline constexpr platform::DispId kSOStatusUpdate = 5;
inline constexpr platform::DispId kSOProcessID = 9;
}  // namespace callback

class ServiceEvents final : public platform::Dispatch {
  public:
    explicit ServiceEvents(std::weak_ptr<ControlObject> owner) : owner_(std::move(owner)) {}
    void detach() {
        const std::lock_guard lock(mutex_);
        owner_.reset();
    }

    std::optional<platform::DispId> getIdsOfNames(std::u16string_view name) const override;
    platform::Variant invoke(platform::DispId id, unsigned kind,
                             std::vector<platform::Variant>& args) override;

  private:
    std::mutex mutex_;  // a service object may call back from a thread of its own
    std::weak_ptr<ControlObject> owner_;
};

}  // namespace zirok::controls
