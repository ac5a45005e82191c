/*
 * Drives an OPOS control object on behalf of `run --control`. controlClass maps the --class text
 * to a DeviceClass. checkControlCall vets every call before any runs. runControlCall then either
 * runs a method through runCall or reads or writes a property by name. After each property access
 * it reads the object's result properties, so the JSON line reports ResultCode, ResultCodeExtended
 * and ErrorString. The `failed` flag shared across calls is only ever set here, never cleared.
 */
#include "tools/zirokctl/control_runner.hpp"

#include <stdexcept>

#include "control-objects/opos_control.hpp"
#include "platform/activation.hpp"
#include "platform/late_binding.hpp"
#include "tools/zirokctl/call_runner.hpp"
#include "tools/zirokctl/json_text.hpp"

namespace zirok::ctl {

namespace {

using platform::AutomationError;
using platform::Variant;

// Each byte becomes one UTF-16 unit, which matches for names that isMethodName has limited to
// ASCII.
std::u16string wide(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

// Null when the class's control interface has no method of that name.
const interfaces::MethodDesc* methodNamed(controls::DeviceClass c, const std::string& name) {
    return interfaces::findMethod(controls::controlInterface(c), std::string_view(name));
}

std::string propertyLine(platform::Dispatch& control, const std::string& name, const Variant& value,
                         bool& failed) {
    CallOutcome results;
    // Read after the property access, so the results describe that access.
    readResultProperties(control, ResultProperties::ControlObject, results);
    failed |= callFailed(results);
    return "{\"property\": " + jsonString(std::string_view(name)) +
           ", \"value\": " + jsonValue(value) +
           ", \"ResultCode\": " + jsonValue(results.resultCode) +
           ", \"ResultCodeExtended\": " + jsonValue(results.resultCodeExtended) +
           ", \"ErrorString\": " + jsonValue(results.errorString) + "}";
}

}  // namespace

controls::DeviceClass controlClass(const std::string& deviceClass) {
    if (deviceClass == "FiscalPrinter") return controls::DeviceClass::FiscalPrinter;
    if (deviceClass == "CashDrawer") return controls::DeviceClass::CashDrawer;
    throw std::invalid_argument("--class is FiscalPrinter or CashDrawer, not " + deviceClass);
}

void checkControlCall(controls::DeviceClass c, const Call& call) {
    const std::string what(controls::className(c));
    // Looked up up front because both the write branch and the read branch need it.
    const controls::PropertyDesc* p = controls::findProperty(c, wide(call.method));
    if (call.assignment) {
        if (!p) throw std::invalid_argument(what + " has no property " + call.method);
        if (!p->writable) throw std::invalid_argument(what + "." + call.method + " is read-only");
        return;
    }
    // A method takes precedence over a property of the same name; the method's arguments are not
    // checked here.
    if (methodNamed(c, call.method)) return;
    if (!p) throw std::invalid_argument(what + " has no method or property " + call.method);
    // What is left is a property read, which must be bare.
    if (!call.args.empty()) {
        throw std::invalid_argument(call.method +
                                    " is a property: read it bare or write it with =");
    }
}

std::string runControlCall(platform::Dispatch& control, controls::DeviceClass c, const Call& call,
                           bool& failed) {
    // A write always goes to the property, even when a method shares the name.
    if (!call.assignment && methodNamed(c, call.method)) {
        const CallOutcome outcome = runCall(control, controls::controlInterface(c), call, nullptr,
                                            ResultProperties::ControlObject);
        // A closed control object's ResultCode is OPOS_E_CLOSED whatever
        // came before, so a Close is judged by what it returned.
        const bool closed = !outcome.error && platform::namesEqual(wide(call.method), "Close");
        // For Close, only a nonzero return value counts as failure.
        failed |= closed ? outcome.result != Variant(0) : callFailed(outcome);
        return callLine(outcome);
    }
    const controls::PropertyDesc* p = controls::findProperty(c, wide(call.method));
    // Uses the descriptor's own name when one is found, otherwise the name as written.
    const std::string name = p ? std::string(p->name) : call.method;
    try {
        if (call.assignment) {
            // front() holds because parseCall lets a write through only with exactly one value.
            platform::putProperty(control, wide(name), call.args.front());
            return propertyLine(control, name, call.args.front(), failed);
        }
        const Variant value = platform::getProperty(control, wide(name));
        return propertyLine(control, name, value, failed);
    } catch (const AutomationError& e) {
        failed = true;
        return "{\"property\": " + jsonString(std::string_view(name)) +
               ", \"error\": " + jsonString(std::string_view(e.what())) + "}";
    }
}

std::shared_ptr<platform::Dispatch> createControl(controls::DeviceClass c) {
    // The fiscal printer is created by ProgID and the cash drawer by class id.
    return c == controls::DeviceClass::FiscalPrinter
               ? platform::createObject(controls::kFiscalPrinterProgId)
               : platform::createObject(controls::kCashDrawerClassId);
}

}  // namespace zirok::ctl
