/*
 * Wraps a shared dispatch object for late-bound calls: each call, get or put first resolves the
 * member name through idOf and then invokes by that id. The typed getters and callInt pass the
 * returned variant through the to* helpers, which coerce it to the type the caller asks for.
 */
#include "tester/ole_object.hpp"

#include <string>

#include "platform/unicode_text.hpp"

namespace zirok::tester {

using platform::AutomationError;
using platform::Variant;
using platform::VarType;

platform::DispId OleObject::idOf(std::u16string_view name) const {
    // An empty object fails with kUnexpected and an unknown member fails with kUnknownName, both
    // naming the member, before anything is invoked.
    if (!object_) {
        throw AutomationError(platform::hresult::kUnexpected,
                              "no control object for " + platform::wideToUtf8(name));
    }
    const auto id = object_->getIdsOfNames(name);
    if (!id) {
        throw AutomationError(platform::hresult::kUnknownName,
                              "the control object has no member " + platform::wideToUtf8(name));
    }
    return *id;
}

Variant OleObject::call(std::u16string_view name, std::vector<Variant> args) {
    const platform::DispId id = idOf(name);
    // Both the method and the property-get flags are set, so call can also read a property by its
    // name.
    return object_->invoke(id, platform::kInvokeMethod | platform::kInvokePropertyGet, args);
}

std::int32_t OleObject::callInt(std::u16string_view name, std::vector<Variant> args) {
    return toInt(call(name, std::move(args)));
}

Variant OleObject::get(std::u16string_view name) {
    const platform::DispId id = idOf(name);
    std::vector<Variant> none;
    return object_->invoke(id, platform::kInvokePropertyGet, none);
}

std::int32_t OleObject::getInt(std::u16string_view name) {
    return toInt(get(name));
}
bool OleObject::getBool(std::u16string_view name) {
    return toBool(get(name));
}
QString OleObject::getText(std::u16string_view name) {
    return toText(get(name));
}

void OleObject::put(std::u16string_view name, const Variant& value) {
    const platform::DispId id = idOf(name);
    std::vector<Variant> args{value};
    // A property put carries the new value as its single argument.
    object_->invoke(id, platform::kInvokePropertyPut, args);
}

std::int32_t toInt(const Variant& v) {
    // Each conversion coerces to one variant type and then reads that type, so which strings and
    // numbers convert is decided by platform::coerce.
    return platform::coerce(v, VarType::I4).asInt();
}

bool toBool(const Variant& v) {
    return platform::coerce(v, VarType::Bool).asBool();
}

QString toText(const Variant& v) {
    return QString::fromStdU16String(platform::coerce(v, VarType::BStr).asString());
}

QString boolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace zirok::tester
