#pragma once
// Calls by name on a late-bound object, the way an automation client's
// `object.Member(args)` does: the name is looked up on every call.
#include <string_view>
#include <vector>

#include "platform/automation.hpp"

namespace zirok::platform {

// The DISPID of `name`; AutomationError kUnknownName when the object has no
// such member.
DispId memberId(const Dispatch& object, std::u16string_view name);

// A method call. Out parameters are Variant::byRef(v) of variants the caller
// keeps until the call returns. Returns the method's result (empty when it
// has none); failures are the object's AutomationError.
Variant callMethod(Dispatch& object, std::u16string_view name, std::vector<Variant> args = {});
Variant callMethodWithOuts(Dispatch& object, std::u16string_view name, std::vector<Variant>& args);

// Property get and put.
Variant getProperty(Dispatch& object, std::u16string_view name);
void putProperty(Dispatch& object, std::u16string_view name, Variant value);

}  // namespace zirok::platform
