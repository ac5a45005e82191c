/*
 * Implements the lookups over the interface tables and the mapping from parameter kinds to
 * automation variant types. Each lookup is a linear scan in table order that returns the first
 * match or null, so with a duplicate name or id the earlier entry wins.
 */
#include "interfaces/interface_table.hpp"

#include <algorithm>

#include "platform/ascii_case.hpp"

namespace zirok::interfaces {

using platform::Variant;
using platform::VarType;

// None, and any value outside the enumeration, maps to Empty.
VarType varType(ParamKind kind) {
    switch (kind) {
        case ParamKind::Long:
            return VarType::I4;
        case ParamKind::Bool:
            return VarType::Bool;
        case ParamKind::BStr:
            return VarType::BStr;
        case ParamKind::Currency:
            return VarType::Cy;
        case ParamKind::Dispatch:
            return VarType::Dispatch;
        case ParamKind::None:
            break;
    }
    return VarType::Empty;
}

// Dispatch is special-cased to a Variant holding an empty shared pointer. Every other kind comes
// from coercing an empty Variant to the kind's type.
Variant zeroValue(ParamKind kind) {
    if (kind == ParamKind::Dispatch) return Variant(std::shared_ptr<platform::Dispatch>());
    return platform::coerce(Variant(), varType(kind));
}

namespace {

// Lengths must match before characters are compared through upperAscii, so "Open" equals "OPEN"
// but not "Opens".
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return platform::upperAscii(x) == platform::upperAscii(y);
           });
}

// Strips only when both ends are braces; "{abc" is returned whole.
std::string_view unbraced(std::string_view guid) {
    if (guid.size() >= 2 && guid.front() == '{' && guid.back() == '}') {
        return guid.substr(1, guid.size() - 2);
    }
    return guid;
}

}  // namespace

const MethodDesc* findMethod(const InterfaceDesc& itf, std::u16string_view name) {
    for (const MethodDesc& m : itf.methods) {
        if (platform::namesEqual(name, m.name)) return &m;
    }
    return nullptr;
}

const MethodDesc* findMethod(const InterfaceDesc& itf, std::string_view name) {
    for (const MethodDesc& m : itf.methods) {
        if (sameIgnoringCase(name, m.name)) return &m;
    }
    return nullptr;
}

const MethodDesc* findMethod(const InterfaceDesc& itf, DispId dispid) {
    for (const MethodDesc& m : itf.methods) {
        if (m.dispid == dispid) return &m;
    }
    return nullptr;
}

const InterfaceDesc* findInterface(const TypeLibraryDesc& lib, std::string_view name) {
    for (const InterfaceDesc* itf : lib.interfaces) {
        // Exact comparison, case included.
        if (itf->name == name) return itf;
    }
    return nullptr;
}

const ClassDesc* findClass(const TypeLibraryDesc& lib, std::string_view classId) {
    for (const ClassDesc& cls : lib.classes) {
        // Both ids lose their braces first, so "{ab-cd}" finds a class whose guid is "AB-CD".
        if (sameIgnoringCase(unbraced(cls.guid), unbraced(classId))) return &cls;
    }
    return nullptr;
}

std::string progId(const TypeLibraryDesc& lib, const ClassDesc& cls) {
    return std::string(lib.name) + "." + std::string(cls.name);
}

}  // namespace zirok::interfaces
