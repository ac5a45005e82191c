/*
 * Runs one described call on an automation object by name, the way a control object would. runCall
 * looks up the method's entry and matches the given arguments to its parameters. Out parameters
 * are kept in a deque and passed by reference. It invokes by name, collects the out values in
 * parameter order, then reads the result properties. Those come either through
 * GetPropertyNumber/GetPropertyString with property indexes or as named properties. callFailed
 * judges the finished outcome.
 */
#include "tools/zirokctl/call_runner.hpp"

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "interfaces/opos_constants.hpp"
#include "platform/late_binding.hpp"

namespace zirok::ctl {

using platform::AutomationError;
using platform::Variant;

namespace {

// Indexes passed to the accessor methods when results are Accessors.
constexpr std::int32_t kResultCode = pidx::ResultCode;
constexpr std::int32_t kResultCodeExtended = pidx::ResultCodeExtended;
constexpr std::int32_t kErrorString = pidx::FptrErrorString;

// Widens each byte to one char16_t, so it is only right for ASCII names.
std::u16string wide(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

// An unknown name is raised as an AutomationError, so callers treat it like any failed call.
Variant invokeByName(platform::Dispatch& object, std::string_view name,
                     std::vector<Variant>& args) {
    const auto id = object.getIdsOfNames(wide(name));
    if (!id) {
        throw AutomationError(platform::hresult::kUnknownName,
                              "the object has no member " + std::string(name));
    }
    return object.invoke(*id, platform::kInvokeMethod, args);
}

// A result property as a control object reads it after the call; null when
// the object refuses.
Variant readProperty(platform::Dispatch& object, std::string_view getter, std::int32_t index) {
    std::vector<Variant> args{Variant(index)};
    try {
        return invokeByName(object, getter, args);
    } catch (const AutomationError&) {
        return {};
    }
}

}  // namespace

const interfaces::MethodDesc& methodOf(const interfaces::InterfaceDesc& itf, const Call& call) {
    const interfaces::MethodDesc* m = interfaces::findMethod(itf, std::string_view(call.method));
    if (!m) throw std::invalid_argument(std::string(itf.name) + " has no method " + call.method);
    return *m;
}

// resultCode must be set when there is no error, as runCall does on success. Only an I4 code is
// compared, so a refused (null) code counts as success.
bool callFailed(const CallOutcome& outcome) {
    if (outcome.error) return true;
    const Variant& code = outcome.resultCode.value();
    return code.type() == platform::VarType::I4 && code.asInt() != 0;
}

void readResultProperties(platform::Dispatch& object, ResultProperties results,
                          CallOutcome& outcome) {
    if (results == ResultProperties::Accessors) {
        outcome.resultCode = readProperty(object, "GetPropertyNumber", kResultCode);
        outcome.resultCodeExtended = readProperty(object, "GetPropertyNumber", kResultCodeExtended);
        outcome.errorString = readProperty(object, "GetPropertyString", kErrorString);
        return;
    }
    auto read = [&object](std::u16string_view name) -> Variant {
        try {
            return platform::getProperty(object, name);
        } catch (const AutomationError&) {
            return {};
        }
    };
    outcome.resultCode = read(u"ResultCode");
    outcome.resultCodeExtended = read(u"ResultCodeExtended");
    outcome.errorString = read(u"ErrorString");
}

CallOutcome runCall(platform::Dispatch& object, const interfaces::InterfaceDesc& itf,
                    const Call& call, const std::shared_ptr<platform::Dispatch>& eventSink,
                    ResultProperties results) {
    const interfaces::MethodDesc& m = methodOf(itf, call);
    CallOutcome outcome;
    outcome.method = m.name;

    // Each byRef value is coerced to the parameter's type and stored in outs before a reference to
    // it is added. The first missing argument that is neither byRef nor Dispatch ends the list, so
    // no later parameter is sent.
    const auto params = m.params();
    // deque::push_back never moves existing elements, so earlier byRef references stay valid.
    std::deque<Variant> outs;  // stable addresses for the references
    std::vector<Variant> args;
    try {
        for (std::size_t i = 0; i < std::max(params.size(), call.args.size()); ++i) {
            const bool given = i < call.args.size();
            if (i >= params.size()) {
                args.push_back(call.args[i]);
            } else if (params[i].byRef) {
                const auto type = interfaces::varType(params[i].kind);
                outs.push_back(given ? platform::coerce(call.args[i], type)
                                     : interfaces::zeroValue(params[i].kind));
                args.push_back(Variant::byRef(outs.back()));
            } else if (given) {
                args.push_back(call.args[i]);
            } else if (params[i].kind == interfaces::ParamKind::Dispatch) {
                args.emplace_back(eventSink);
            } else {
                break;
            }
        }
        outcome.result = invokeByName(object, m.name, args);
    } catch (const AutomationError& e) {
        outcome.error = e.what();
        return outcome;
    }

    // outs holds one value per byRef parameter reached, in parameter order, so walking params
    // pairs each name with its value.
    auto out = outs.begin();
    for (const interfaces::ParamDesc& p : params) {
        if (p.byRef && out != outs.end()) outcome.out.emplace_back(p.name, *out++);
    }
    readResultProperties(object, results, outcome);
    return outcome;
}

}  // namespace zirok::ctl
