/*
 * Every call first turns the name into a DISPID with memberId, so a missing member fails before
 * anything is invoked. It then invokes with the call kind that matches method, property get or
 * property put.
 */
#include "platform/late_binding.hpp"

#include "platform/unicode_text.hpp"

namespace zirok::platform {

DispId memberId(const Dispatch& object, std::u16string_view name) {
    if (auto id = object.getIdsOfNames(name)) return *id;
    // The name is converted to UTF-8 only to build the message.
    throw AutomationError(hresult::kUnknownName, "the object has no member " + wideToUtf8(name));
}

Variant callMethodWithOuts(Dispatch& object, std::u16string_view name, std::vector<Variant>& args) {
    return object.invoke(memberId(object, name), kInvokeMethod, args);
}

Variant callMethod(Dispatch& object, std::u16string_view name, std::vector<Variant> args) {
    // Taking the arguments by value gives callMethodWithOuts a vector of its own that the invoke
    // may write into.
    return callMethodWithOuts(object, name, args);
}

Variant getProperty(Dispatch& object, std::u16string_view name) {
    std::vector<Variant> none;
    // A property get passes no arguments.
    return object.invoke(memberId(object, name), kInvokePropertyGet, none);
}

void putProperty(Dispatch& object, std::u16string_view name, Variant value) {
    // A put passes the new value as its one argument.
    std::vector<Variant> args{std::move(value)};
    object.invoke(memberId(object, name), kInvokePropertyPut, args);
}

}  // namespace zirok::platform
