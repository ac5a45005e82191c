#pragma once
// The members of the two control objects: the methods a host calls, with the
// parameters of the service-object interface the class is served through, and
// the properties by OPOS name with the index the service object keeps them
// under. zirokctl reads the same tables to tell a method from a property.
#include <cstdint>
#include <span>
#include <string_view>

#include "interfaces/interface_table.hpp"

namespace zirok::controls {

enum class DeviceClass { FiscalPrinter, CashDrawer };

// "FiscalPrinter" or "CashDrawer", the device class in the OPOS registry.
std::string_view className(DeviceClass c);

// Where a property's value lives.
enum class PropertySource {
    Service,       // the service object's accessors, by `index`
    OpenResult,    // the control object's own
    Description,   // ControlObjectDescription
    Version,       // ControlObjectVersion
    FreezeEvents,  // the control object's own, passed on through COFreezeEvents
    State,         // the service object's, OPOS_S_CLOSED while closed
    ResultCode,    // the service object's, the control object's own while closed
    Enabled,       // a hosted control's own Enabled flag, nothing to the device
};

struct PropertyDesc {
    std::string_view name;
    std::int32_t index = 0;
    interfaces::ParamKind kind = interfaces::ParamKind::Long;  // Long, Bool or BStr
    bool writable = false;
    PropertySource source = PropertySource::Service;
    platform::DispId dispid = 0;
    int sinceMinor = 0;  // the OPOS release 1.n that brought it; 0: the class's first
};

// Methods: Open and Close, then the class's methods. DISPIDs are the slots.
const interfaces::InterfaceDesc& controlInterface(DeviceClass c);
std::span<const PropertyDesc> controlProperties(DeviceClass c);
const PropertyDesc* findProperty(DeviceClass c, std::u16string_view name);
const PropertyDesc* findProperty(DeviceClass c, platform::DispId id);

// The methods a service object of release 1.`minor` must answer by name for
// the class: the service-object side of OPOS first (OpenService,
// CloseService, the four accessors, COFreezeEvents, ClaimDevice,
// ReleaseDevice, CheckHealth, DirectIO), then those of the class that the
// release has. `minor` 0 asks for the class's first release. The cash
// drawer's statistics and firmware methods are never required: a drawer
// serves them only where its CapStatisticsReporting and CapUpdateFirmware
// say so, and answers OPOS_E_NOSERVICE otherwise.
std::vector<std::string_view> requiredServiceMethods(DeviceClass c, int minor);

// The OPOS release 1.n that brought a method of the class; 0 for the class's
// first release or a name the class does not have.
int methodSinceMinor(DeviceClass c, std::string_view name);

}  // namespace zirok::controls
