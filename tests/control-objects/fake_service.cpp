/*
 * A fake service object for the control object tests: a dispatch table built from an interface
 * description sends every method call to handle, which logs the call as one line and answers from
 * the numbers and strings maps. Public fields set by a test shape its behaviour: missing hides
 * names, throwing makes a method fail after it is logged, and openResult, openThrows and
 * duringOpen shape OpenService. getOpenResult adds a GetOpenResult member outside the table.
 * OpenService keeps the callback dispatch, which raise then invokes to send events to the control
 * object.
 */
#include "fake_service.hpp"

#include "interfaces/opos_constants.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::testing {

using platform::Variant;

FakeService::FakeService(const interfaces::InterfaceDesc& itf)
    : table_(itf, [this](const interfaces::MethodDesc& m, std::vector<Variant>& args) {
          return handle(m, args);
      }) {
    // The default ServiceObjectVersion, which tests override to act as other releases.
    numbers[pidx::ServiceObjectVersion] = 1010000;
}

namespace {
// Beyond the table, where no member of it lives.
constexpr platform::DispId kGetOpenResult = 9001;
}  // namespace

std::optional<platform::DispId> FakeService::getIdsOfNames(std::u16string_view name) const {
    // Checked first, so a name listed in missing stays hidden even though the table has it.
    if (missing.contains(platform::wideToUtf8(name))) return std::nullopt;
    // GetOpenResult exists only while getOpenResult holds a value; a held 0 still exposes it, and
    // then it answers 0.
    if (getOpenResult && platform::namesEqual(name, "GetOpenResult")) return kGetOpenResult;
    return table_.getIdsOfNames(name);
}

Variant FakeService::invoke(platform::DispId id, unsigned kind, std::vector<Variant>& args) {
    // The extra member is caught before the table, which has no entry for this id.
    if (id == kGetOpenResult) {
        calls.push_back("GetOpenResult");
        return Variant(getOpenResult.value_or(0));
    }
    return table_.invoke(id, kind, args);
}

void FakeService::raise(platform::DispId id, std::vector<Variant>& args) {
    // Before OpenService, or without a callback, nothing happens. Arguments are passed by
    // reference, so the host's answers come back in args.
    if (control) control->invoke(id, platform::kInvokeMethod, args);
}

Variant FakeService::handle(const interfaces::MethodDesc& m, std::vector<Variant>& args) {
    const std::string name(m.name);
    std::string line = name;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // value() is read so a by-reference argument logs what it holds.
        const Variant& a = args[i].value();
        // The first argument follows a space and later ones a comma, for example "DirectIO
        // 5,21,ping".
        line += i ? "," : " ";
        switch (a.type()) {
            case platform::VarType::I4:
                line += std::to_string(a.asInt());
                break;
            case platform::VarType::Bool:
                line += a.asBool() ? "true" : "false";
                break;
            case platform::VarType::BStr:
                line += platform::wideToUtf8(a.asString());
                break;
            case platform::VarType::Dispatch:
                line += "dispatch";
                break;
            default:
                // Types with no case here, such as currency, log as "?".
                line += "?";
        }
    }
    // The call is logged before throwing, so a failing call still appears in calls.
    calls.push_back(line);
    if (throwing.contains(name))
        throw platform::AutomationError(platform::hresult::kFail, "broken");

    if (name == "OpenService") {
        // The callback is stored before duringOpen runs and before openThrows is checked, so
        // events raised during Open have a target, and the callback is kept even when Open throws.
        control = args[2].asDispatch();
        if (duringOpen) duringOpen();
        if (openThrows) throw platform::AutomationError(platform::hresult::kFail, "broken");
        return Variant(openResult);
    }
    if (name == "GetPropertyNumber") return Variant(numbers[args[0].asInt()]);
    if (name == "GetPropertyString") return Variant(strings[args[0].asInt()]);
    if (name == "SetPropertyNumber") {
        numbers[args[0].asInt()] = args[1].asInt();
        return {};
    }
    if (name == "SetPropertyString") {
        strings[args[0].asInt()] = args[1].asString();
        return {};
    }
    if (name == "COFreezeEvents") {
        // The freeze state is stored under the FreezeEvents index, and 0 is written to the second,
        // by-reference argument.
        numbers[pidx::FreezeEvents] = args[0].asVariantBool();
        args[1].store(Variant(0));
        return {};
    }
    if (name == "GetData") {
        args[1].store(Variant(7));
        args[2].store(Variant(u"data " + std::u16string(args[2].value().asString())));
        return Variant(0);
    }
    if (name == "DirectIO") {
        args[1].store(Variant(args[1].value().asInt() * 2));
        args[2].store(Variant(args[2].value().asString() + u"!"));
        return Variant(args[0].asInt());
    }
    // Any other method answers the zero of its declared result kind, or an empty Variant when it
    // declares none.
    return m.hasResult() ? interfaces::zeroValue(m.result.kind) : Variant();
}

}  // namespace zirok::testing
