#pragma once
// One OPOS control object for a POSIX host: opens a device by creating its
// service object from the registry, forwards the host's methods and
// properties to it, and turns the service object's callbacks into the host's
// events as OPOS allows them (see control-objects/opos_control.hpp).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control-objects/control_members.hpp"
#include "interfaces/table_dispatch.hpp"
#include "platform/automation.hpp"

namespace zirok::controls {

class ServiceEvents;

class ControlObject final : public platform::Dispatch,
                            public std::enable_shared_from_this<ControlObject> {
  public:
    static std::shared_ptr<ControlObject> create(DeviceClass deviceClass);
    ~ControlObject() override;
    ControlObject(const ControlObject&) = delete;
    ControlObject& operator=(const ControlObject&) = delete;

    std::optional<platform::DispId> getIdsOfNames(std::u16string_view name) const override;
    platform::Variant invoke(platform::DispId id, unsigned kind,
                             std::vector<platform::Variant>& args) override;

    DeviceClass deviceClass() const { return class_; }

    // A call of the service object into its control object (SOError,
    // SOStatusUpdate, ...), by the DISPID of that callback.
    platform::Variant serviceCallback(platform::DispId id, std::vector<platform::Variant>& args);

    // Objects alive in the process, for DllCanUnloadNow.
    static long liveObjects();

  private:
    struct HeldEvent {
        platform::DispId id;
        std::vector<platform::Variant> args;
    };

    explicit ControlObject(DeviceClass deviceClass);

    platform::Variant callMember(const interfaces::MethodDesc& m,
                                 std::vector<platform::Variant>& args);
    std::int32_t open(const std::u16string& deviceName);
    std::int32_t close();
    void shutDown();
    platform::Variant getProperty(const PropertyDesc& p);
    void putProperty(const PropertyDesc& p, const platform::Variant& value);

    // Calls on the open service object, by name.
    platform::Variant serviceCall(std::string_view name, std::vector<platform::Variant> args);
    bool serviceHas(std::string_view name);
    void freezeService(bool freeze);

    void raise(platform::DispId id, std::vector<platform::Variant> args);
    void deliver(HeldEvent& event);
    void deliverHeld();

    const DeviceClass class_;
    interfaces::TableDispatch methods_;
    std::shared_ptr<platform::Dispatch> service_;  // null while closed
    std::shared_ptr<ServiceEvents> callbacks_;
    std::map<std::string, platform::DispId> serviceIds_;
    std::int32_t openResult_ = 0;
    std::int32_t closedResult_;  // ResultCode while no service object is open
    bool freeze_ = false;
    bool enabled_ = true;
    std::map<std::int32_t, std::shared_ptr<platform::Dispatch>> sinks_;
    std::int32_t nextCookie_ = 1;
    std::deque<HeldEvent> held_;
    bool delivering_ = false;
};

}  // namespace zirok::controls
