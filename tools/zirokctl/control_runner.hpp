#pragma once
// zirokctl run --control: drives a device through its OPOS control object, as
// a point-of-sale application does. A call is a method of the control object
// (`Open "Zirok"`, `ClaimDevice 1000`), a property write (`DeviceEnabled =
// true`) or a property read (a bare `PrinterState`).
#include <memory>
#include <string>
#include <vector>

#include "control-objects/control_members.hpp"
#include "platform/automation.hpp"
#include "tools/zirokctl/call_syntax.hpp"

namespace zirok::ctl {

// "FiscalPrinter" or "CashDrawer"; std::invalid_argument for anything else.
controls::DeviceClass controlClass(const std::string& deviceClass);

// Raises std::invalid_argument for a call the control object has no member
// for, a write of a read-only property, or a property read with arguments.
void checkControlCall(controls::DeviceClass c, const Call& call);

// The JSON line of one call: a method's call line, or a property line
// {"property": name, "value": v, "ResultCode": n, "ResultCodeExtended": n,
// "ErrorString": s}; {"property": name, "error": text} when the object
// refused it as a call. `failed` is set when the call did not succeed (see
// callFailed) and left alone otherwise.
std::string runControlCall(platform::Dispatch& control, controls::DeviceClass c, const Call& call,
                           bool& failed);

// Creates the control object of the class through activation ("OPOS.FiscalPrinter",
// the cash drawer by its class id); raises platform::AutomationError.
std::shared_ptr<platform::Dispatch> createControl(controls::DeviceClass c);

}  // namespace zirok::ctl
