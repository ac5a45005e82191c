// Walks the type libraries embedded in the three servers with LoadTypeLib and
// compares every interface, member, dispatch id, vtable slot, parameter
// name, direction and type with the interface tables they were written from.
//
// usage: typelib_test DLL_FOLDER   (SvcFiscal must be registered: Zirok's
//                                   library imports it)
#include <windows.h>

#include <string>
#include <vector>

#include "interfaces/interface_table.hpp"
#include "interfaces/zirok_identity.hpp"
#include "tests/windows/com_text.hpp"
#include "tests/windows/wine_checks.hpp"

namespace {

using namespace zirok;
using interfaces::ParamKind;
using wine::widen;

// With MEMBERID_NIL this names the type itself, otherwise that member; doc optionally receives the
// documentation string, and SysFreeString accepts the null left by a missing string.
std::string nameOf(ITypeInfo* info, MEMBERID member = MEMBERID_NIL, std::string* doc = nullptr) {
    BSTR name = nullptr;
    BSTR text = nullptr;
    info->GetDocumentation(member, &name, &text, nullptr, nullptr);
    std::string out = wine::narrow(name);
    if (doc) *doc = wine::narrow(text);
    SysFreeString(name);
    SysFreeString(text);
    return out;
}

// None maps to VT_EMPTY, which no declared parameter type should equal.
VARTYPE vtOf(ParamKind kind) {
    switch (kind) {
        case ParamKind::Long:
            return VT_I4;
        case ParamKind::Bool:
            return VT_BOOL;
        case ParamKind::BStr:
            return VT_BSTR;
        case ParamKind::Currency:
            return VT_CY;
        case ParamKind::Dispatch:
            return VT_DISPATCH;
        case ParamKind::None:
            break;
    }
    return VT_EMPTY;
}

// The declared type: IDispatch* may be written as VT_DISPATCH or as a
// pointer to the IDispatch interface.
bool typeIs(ITypeInfo* info, const TYPEDESC& type, ParamKind kind) {
    // A plain match of the variant type is enough; only a Dispatch parameter may instead be
    // declared as a pointer to a user-defined type, which is then resolved and accepted when its
    // name is IDispatch.
    if (type.vt == vtOf(kind)) return true;
    if (kind != ParamKind::Dispatch || type.vt != VT_PTR || type.lptdesc->vt != VT_USERDEFINED)
        return false;
    ITypeInfo* target = nullptr;
    if (FAILED(info->GetRefTypeInfo(type.lptdesc->hreftype, &target))) return false;
    const bool dispatch = nameOf(target) == "IDispatch";
    target->Release();
    return dispatch;
}

// The interface (vtable) view of a dual interface's type information.
ITypeInfo* vtableView(ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    const bool dispatchView = attr->typekind == TKIND_DISPATCH;
    info->ReleaseTypeAttr(attr);
    ITypeInfo* view = nullptr;
    HREFTYPE href = 0;
    // For a dual interface, reference -1 on the dispatch type information leads to its vtable
    // interface.
    if (dispatchView && SUCCEEDED(info->GetRefTypeOfImplType(-1, &href)) &&
        SUCCEEDED(info->GetRefTypeInfo(href, &view)))
        return view;
    // The input is returned with an added reference, so the caller releases the result the same
    // way in both cases.
    info->AddRef();
    return info;
}

// Slot i of the type information is compared with methods[i], so the table must list methods in
// vtable order.
void compareMembers(wine::Checks& checks, ITypeInfo* info, const interfaces::InterfaceDesc& itf) {
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    const UINT count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    const std::string label = std::string(itf.name) + ".";
    if (!checks.check(count == itf.methods.size(), label + " member count")) return;
    for (UINT i = 0; i < count; ++i) {
        FUNCDESC* f = nullptr;
        info->GetFuncDesc(i, &f);
        const interfaces::MethodDesc& m = itf.methods[i];
        const std::string where = label + std::string(m.name);
        checks.check(nameOf(info, f->memid) == m.name, where + ": name in slot order");
        checks.check(f->memid == m.dispid, where + ": dispatch id");
        // oVft is a byte offset into the vtable; for example 56 on a 64-bit build gives 56 / 8 =
        // 7, the first slot after IUnknown's three and IDispatch's four methods (28 / 4 on a
        // 32-bit build).
        checks.check(f->oVft / static_cast<SHORT>(sizeof(void*)) == m.vtableIndex(),
                     where + ": vtable slot");
        checks.check(f->elemdescFunc.tdesc.vt == VT_HRESULT, where + ": returns HRESULT");
        // GetNames gives the method name first, then its parameters; sixteen slots bound the list,
        // and unused entries stay null for the loop that frees them.
        std::vector<BSTR> names(16, nullptr);
        UINT got = 0;
        info->GetNames(f->memid, names.data(), static_cast<UINT>(names.size()), &got);
        const auto params = m.params();
        // The result counts as a trailing parameter, so two parameters plus a result make cParams
        // 3 and four names.
        const std::size_t expected = params.size() + (m.hasResult() ? 1 : 0);
        if (checks.check(f->cParams == static_cast<SHORT>(expected) && got == expected + 1,
                         where + ": parameter count")) {
            for (std::size_t k = 0; k < expected; ++k) {
                // The extra index just past the declared parameters is the result.
                const bool isResult = k == params.size();
                const interfaces::ParamDesc& p = isResult ? m.result : params[k];
                const ELEMDESC& e = f->lprgelemdescParam[k];
                const USHORT flags = e.paramdesc.wParamFlags;
                const std::string param = where + "(" + std::string(p.name) + ")";
                checks.check(wine::narrow(names[k + 1]) == p.name, param + ": name");
                // The result must be out and retval, a by-reference parameter out only, any other
                // in only; flags outside these three are masked away.
                const USHORT direction = isResult  ? PARAMFLAG_FOUT | PARAMFLAG_FRETVAL
                                         : p.byRef ? PARAMFLAG_FOUT
                                                   : PARAMFLAG_FIN;
                checks.check(
                    (flags & (PARAMFLAG_FIN | PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)) == direction,
                    param + ": direction");
                // The result and by-reference parameters are declared as pointers, so the type
                // under VT_PTR is what gets compared.
                const bool pointer = isResult || p.byRef;
                checks.check(pointer
                                 ? e.tdesc.vt == VT_PTR && typeIs(info, *e.tdesc.lptdesc, p.kind)
                                 : typeIs(info, e.tdesc, p.kind),
                             param + ": type");
            }
        }
        for (BSTR n : names) SysFreeString(n);
        info->ReleaseFuncDesc(f);
    }
}

void compareInterface(wine::Checks& checks, ITypeLib* library,
                      const interfaces::InterfaceDesc& itf) {
    ITypeInfo* found = nullptr;
    const std::string label = std::string(itf.name);
    if (!checks.check(SUCCEEDED(library->GetTypeInfoOfGuid(wine::guidOf(itf.guid), &found)),
                      label + " is in the library"))
        return;
    std::string doc;
    checks.check(nameOf(found, MEMBERID_NIL, &doc) == itf.name && doc == itf.documentation,
                 label + ": name and documentation");
    TYPEATTR* attr = nullptr;
    found->GetTypeAttr(&attr);
    // An interface whose table has no methods is expected to be an empty event dispinterface.
    const bool events = itf.methods.empty();
    if (events) {
        checks.check(attr->typekind == TKIND_DISPATCH && attr->cFuncs == 0,
                     label + ": an empty dispinterface");
    } else {
        // The dispatch side of a dual interface; the vtable side is checked below.
        checks.check(attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL),
                     label + ": dual, flags " + wine::hex(attr->wTypeFlags));
    }
    found->ReleaseTypeAttr(attr);
    if (!events) {
        ITypeInfo* info = vtableView(found);
        TYPEATTR* own = nullptr;
        info->GetTypeAttr(&own);
        checks.check(own->typekind == TKIND_INTERFACE && (own->wTypeFlags & TYPEFLAG_FDUAL) &&
                         (own->wTypeFlags & TYPEFLAG_FOLEAUTOMATION),
                     label + ": dual and OLE automation, flags " + wine::hex(own->wTypeFlags));
        // cFuncs counts only the interface's own functions, so zero means every member is
        // inherited.
        const bool derived = own->cFuncs == 0;
        info->ReleaseTypeAttr(own);
        if (!derived) {
            compareMembers(checks, info, itf);
        } else {
            // ISOZirok and IDrawer add nothing: their members are their base's.
            HREFTYPE href = 0;
            ITypeInfo* base = nullptr;
            if (checks.check(SUCCEEDED(info->GetRefTypeOfImplType(0, &href)) &&
                                 SUCCEEDED(info->GetRefTypeInfo(href, &base)),
                             label + ": has a base interface")) {
                const interfaces::InterfaceDesc* expected = nullptr;
                // The base is found by identity of the method storage: the fiscal-library
                // interface whose methods vector shares its data pointer with this one; if several
                // share it, the last one wins.
                for (const interfaces::InterfaceDesc* candidate :
                     interfaces::svcFiscalLibrary().interfaces)
                    if (candidate->methods.data() == itf.methods.data()) expected = candidate;
                checks.check(expected && nameOf(base) == expected->name,
                             label + ": derives from " + nameOf(base));
                if (expected) compareMembers(checks, base, *expected);
                base->Release();
            }
        }
        info->Release();
    }
    found->Release();
}

void compareClass(wine::Checks& checks, ITypeLib* library, const interfaces::TypeLibraryDesc& lib,
                  const interfaces::ClassDesc& cls) {
    ITypeInfo* info = nullptr;
    const std::string label = std::string(cls.name);
    if (!checks.check(SUCCEEDED(library->GetTypeInfoOfGuid(wine::guidOf(cls.guid), &info)),
                      label + " is in the library"))
        return;
    std::string doc;
    checks.check(nameOf(info, MEMBERID_NIL, &doc) == cls.name && doc == cls.documentation,
                 label + ": name and documentation");
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    checks.check(attr->typekind == TKIND_COCLASS && (attr->wTypeFlags & TYPEFLAG_FCANCREATE),
                 label + ": a creatable class");
    // The own library is recognised by the address of its table, not by comparing contents.
    const bool ownLibrary = &lib == &interfaces::zirokLibrary();
    const UINT implemented = attr->cImplTypes;
    // A class of the own library implements every interface that library lists; a class of either
    // other library implements exactly one.
    checks.check(implemented == (ownLibrary ? lib.interfaces.size() : 1),
                 label + ": implemented interfaces");
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < implemented; ++i) {
        HREFTYPE href = 0;
        ITypeInfo* itf = nullptr;
        INT flags = 0;
        info->GetRefTypeOfImplType(i, &href);
        info->GetImplTypeFlags(i, &flags);
        // A reference that cannot be resolved is skipped here; the count checked above still
        // includes it.
        if (FAILED(info->GetRefTypeInfo(href, &itf))) continue;
        const std::string name = nameOf(itf);
        if (name == cls.defaultInterface->name) {
            // The flags are compared exactly, so any additional flag fails.
            checks.check(flags == IMPLTYPEFLAG_FDEFAULT, label + ": default " + name);
        } else if (ownLibrary && name == interfaces::eventsInterface().name) {
            checks.check(flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE),
                         label + ": event source " + name);
        } else {
            // Any other interface passes only within the own library, and only if it is the drawer
            // interface.
            checks.check(ownLibrary && name == interfaces::drawerInterface().name,
                         label + ": also implements " + name);
        }
        itf->Release();
    }
    info->Release();
}

void compareLibrary(wine::Checks& checks, const std::wstring& file,
                    const interfaces::TypeLibraryDesc& lib) {
    ITypeLib* library = nullptr;
    const std::string label = std::string(lib.name);
    // REGKIND_NONE reads the library from the file's resource without registering it.
    if (!checks.check(SUCCEEDED(LoadTypeLibEx(file.c_str(), REGKIND_NONE, &library)),
                      label + ": LoadTypeLib of the server's resource"))
        return;
    TLIBATTR* attr = nullptr;
    library->GetLibAttr(&attr);
    checks.check(IsEqualGUID(attr->guid, wine::guidOf(lib.guid)) &&
                     attr->wMajorVerNum == lib.versionMajor &&
                     attr->wMinorVerNum == lib.versionMinor,
                 label + ": id and version");
    library->ReleaseTLibAttr(attr);
    BSTR name = nullptr;
    BSTR help = nullptr;
    // Index -1 asks for the documentation of the library itself.
    library->GetDocumentation(-1, &name, &help, nullptr, nullptr);
    checks.check(wine::narrow(name) == lib.name && wine::narrow(help) == lib.helpString,
                 label + ": name and help string");
    SysFreeString(name);
    SysFreeString(help);
    // The count must equal the declared interfaces plus classes, so any extra type information
    // fails.
    checks.check(library->GetTypeInfoCount() == lib.interfaces.size() + lib.classes.size(),
                 label + ": nothing more than the tables declare");
    for (const interfaces::InterfaceDesc* itf : lib.interfaces)
        compareInterface(checks, library, *itf);
    for (const interfaces::ClassDesc& cls : lib.classes) compareClass(checks, library, lib, cls);
    library->Release();
}

}  // namespace

int main(int argc, char** argv) {
    wine::Checks checks("typelib_test");
    if (argc != 2) {
        std::printf("usage: typelib_test DLL_FOLDER\n");
        return 2;
    }
    CoInitialize(nullptr);
    // The folder gets a trailing backslash, so file names can be appended directly.
    const std::wstring folder = widen(argv[1]) + L"\\";
    compareLibrary(checks, folder + L"SvcFiscal.dll", interfaces::svcFiscalLibrary());
    compareLibrary(checks, folder + L"SvcCommon.dll", interfaces::svcCommonLibrary());
    compareLibrary(checks, folder + L"Zirok.dll", interfaces::zirokLibrary());
    CoUninitialize();
    return checks.finish();
}
