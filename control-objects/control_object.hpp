#pragma once
// One OPOS control object for a POSIX host: opens a device by creating its
// service object from the registry, forwards the host's methods and
// properties to it, and turns the service object's callbacks into the host's
// events as OPOS allows them (see control-objects/opos_control.hpp).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
    struct Event {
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
    // Whether the open service object's release has a member of release 1.`minor`.
    bool serviceRelease(int minor) const { return minor <= serviceMinor_; }

    // Calls on the open service object, by name.
    platform::Variant serviceCall(std::string_view name, std::vector<platform::Variant> args);
    bool serviceHas(std::string_view name);
    void freezeService(bool freeze);

    std::optional<Event> eventOf(platform::DispId callbackId,
                                 const std::vector<platform::Variant>& args) const;
    void deliver(Event& event);
    void deliverFromOtherThreads();

    const DeviceClass class_;
    const std::thread::id creator_ = std::this_thread::get_id();
    interfaces::TableDispatch methods_;
    std::shared_ptr<platform::Dispatch> service_;  // null while closed
    std::shared_ptr<ServiceEvents> callbacks_;
    std::map<std::string, platform::DispId> serviceIds_;
    int serviceMinor_ = 0;  // the open service object's release 1.n
    std::int32_t openResult_ = 0;
    // A failure the control object found itself, which ResultCode reports
    // until the next call reaches the service object.
    std::optional<std::int32_t> ownResult_;
    bool freeze_ = false;
    bool enabled_ = true;
    std::map<std::int32_t, std::shared_ptr<platform::Dispatch>> sinks_;
    std::int32_t nextCookie_ = 1;
    std::mutex otherThreadsMutex_;
    std::deque<Event> fromOtherThreads_;  // guarded by otherThreadsMutex_
};

}  // namespace zirok::controls
