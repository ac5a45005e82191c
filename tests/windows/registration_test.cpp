// Reads back from the registry what regsvr32 made of the three COM servers,
// and, in a 64-bit prefix, that the two builds' registrations live side by
// side: removing one leaves the other whole.
//
// usage: registration_test registered DLL_FOLDER   (after regsvr32 of all three)
//        registration_test unregistered            (after regsvr32 /u of all three)
//        registration_test register-32 DLL_FOLDER  (64-bit: what the 32-bit
//                                                   Zirok.dll's regsvr32 writes)
//        registration_test unregister-32           (64-bit: its regsvr32 /u, the
//                                                   64-bit registration stays)
//        registration_test kept-32 DLL_FOLDER      (64-bit, after regsvr32 /u of the
//                                                   64-bit Zirok.dll: the 32-bit one
//                                                   still works; then removes it)
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "interfaces/interface_table.hpp"
#include "interfaces/zirok_identity.hpp"
#include "registration/server_registration.hpp"
#include "tests/windows/com_text.hpp"
#include "tests/windows/wine_checks.hpp"

namespace {

using namespace zirok;
using wine::widen;

// Device entries are kept under HKEY_LOCAL_MACHINE, one subkey per device class, each holding a
// subkey named after the service.
constexpr wchar_t kDevices[] = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\";

// One COM server as the checks expect it: its type library table, the class it registers, the DLL
// file name expected in registered paths, and whether it declares a threading model.
struct Server {
    const interfaces::TypeLibraryDesc& lib;
    const interfaces::ClassDesc& cls;
    const wchar_t* file;
    // True expects ThreadingModel "Apartment" on InprocServer32; false expects the value to be
    // absent.
    bool apartment;
};

// The first two servers register the first class of their library; the third registers
// serviceObjectClass rather than an entry of its library's classes.
std::vector<Server> servers() {
    return {{interfaces::svcFiscalLibrary(), interfaces::svcFiscalLibrary().classes[0],
             L"SvcFiscal.dll", true},
            {interfaces::svcCommonLibrary(), interfaces::svcCommonLibrary().classes[0],
             L"SvcCommon.dll", true},
            {interfaces::zirokLibrary(), interfaces::serviceObjectClass(), L"Zirok.dll", false}};
}

// The build's own type library platform key.
const wchar_t* const kPlatform = sizeof(void*) == 8 ? L"win64" : L"win32";
// Reached under HKEY_LOCAL_MACHINE with an explicit view, this path lets one process look at the
// 32-bit and the 64-bit class registrations separately, whereas HKEY_CLASSES_ROOT shows only its
// own view.
constexpr wchar_t kClasses[] = L"SOFTWARE\\Classes\\";

// `view` is 0 for the program's own view, KEY_WOW64_32KEY or KEY_WOW64_64KEY.
bool keyExists(HKEY root, const std::wstring& path, REGSAM view = 0) {
    HKEY key = nullptr;
    // The view flag is combined into the access mask; an unopenable key simply counts as absent.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The text of a string value; "<missing>" or "<type N>" otherwise.
std::wstring stringValue(HKEY root, const std::wstring& path, const wchar_t* name = L"",
                         REGSAM view = 0) {
    // The buffer is zeroed and size leaves out one wchar_t, so a value that fills all 1023
    // characters without its own terminator still ends in a zero.
    wchar_t data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return L"<missing>";
    const LONG status =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    // A value too long for the buffer also fails the query, so it reads "<missing>" as well.
    if (status != ERROR_SUCCESS) return L"<missing>";
    // Any stored type other than REG_SZ is reported by its number, so a REG_DWORD value reads
    // "<type 4>".
    if (type != REG_SZ) return L"<type " + std::to_wstring(type) + L">";
    return data;
}

// Collects subkey or value names (the default value as L"") into a set, so comparisons ignore
// order; always reads the program's own view, and an unopenable key gives an empty set.
std::set<std::wstring> names(HKEY root, const std::wstring& path, bool subkeys) {
    std::set<std::wstring> found;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return found;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // The length must be reset each round, because every enumeration call overwrites it with
        // the length of the name it returned.
        DWORD length = 256;
        const LONG status =
            subkeys ? RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr)
                    : RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        // ERROR_NO_MORE_ITEMS ends the listing; any other error ends it too.
        if (status != ERROR_SUCCESS) break;
        found.insert(name);
    }
    RegCloseKey(key);
    return found;
}

std::string text(const std::wstring& wide) {
    std::string out;
    for (wchar_t c : wide) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Follows each server's chain through HKEY_CLASSES_ROOT in the program's own view (ProgID, class,
// server file, type library, interfaces), then checks the device keys under HKEY_LOCAL_MACHINE
// against folder.
void registered(wine::Checks& checks, const std::wstring& folder) {
    for (const Server& s : servers()) {
        const std::wstring progId = widen(interfaces::progId(s.lib, s.cls));
        const std::wstring classId = widen(s.cls.guid);
        const std::wstring clsid = L"CLSID\\" + classId;
        const std::string label = std::string(s.lib.name) + ": ";
        checks.check(stringValue(HKEY_CLASSES_ROOT, progId + L"\\CLSID") == classId,
                     label + "ProgID leads to the class");
        // Set equality fails on any extra subkey as well as a missing one.
        checks.check(
            names(HKEY_CLASSES_ROOT, clsid, true) ==
                std::set<std::wstring>{L"InprocServer32", L"ProgID", L"TypeLib", L"Version"},
            label + "the class key holds exactly its four subkeys");
        // The path actually found is added to the label, so a failing check shows what was
        // written.
        checks.check(
            stringValue(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32") == folder + L"\\" + s.file,
            label + "in-process server path " +
                text(stringValue(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32")));
        // stringValue reports an absent ThreadingModel as "<missing>", which is exactly what a
        // non-apartment server expects.
        checks.check(stringValue(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32",
                                 L"ThreadingModel") == (s.apartment ? L"Apartment" : L"<missing>"),
                     label + "threading model");
        checks.check(stringValue(HKEY_CLASSES_ROOT, clsid + L"\\TypeLib") == widen(s.lib.guid),
                     label + "the class names its type library");
        // The key is version 1.0, and the file sits below locale 0 under the platform name of this
        // build, so a 64-bit test reads win64.
        const std::wstring typeLib = L"TypeLib\\" + widen(s.lib.guid) + L"\\1.0";
        checks.check(stringValue(HKEY_CLASSES_ROOT, typeLib) == widen(s.lib.helpString),
                     label + "type library help string");
        checks.check(stringValue(HKEY_CLASSES_ROOT, typeLib + L"\\0\\" + kPlatform) ==
                         folder + L"\\" + s.file,
                     label + "type library file");
        for (const interfaces::InterfaceDesc* itf : s.lib.interfaces) {
            checks.check(stringValue(HKEY_CLASSES_ROOT, L"Interface\\" + widen(itf->guid)) ==
                             widen(itf->name),
                         label + "interface " + std::string(itf->name));
        }
        // LoadRegTypeLib finds the library the way a tool reading type information does.
        ITypeLib* library = nullptr;
        // Asks for version 1.0, locale 0, the same key the registry checks above examined.
        checks.check(SUCCEEDED(LoadRegTypeLib(wine::guidOf(s.lib.guid), 1, 0, 0, &library)),
                     label + "LoadRegTypeLib");
        if (library) library->Release();
    }
    // Declared but without a factory: never registered, never created.
    IDispatch* drawer = nullptr;
    // classes[1] of the fiscal library; REGDB_E_CLASSNOTREG shows that no class key was written
    // for it.
    checks.check(CoCreateInstance(wine::guidOf(interfaces::svcFiscalLibrary().classes[1].guid),
                                  nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&drawer)) == REGDB_E_CLASSNOTREG,
                 "SO_OPOSCashDrawer cannot be created");

    const std::wstring fiscal = std::wstring(kDevices) + L"FiscalPrinter\\Zirok";
    // The empty name is the key's default value; the set must match all fifteen names and no more.
    checks.check(names(HKEY_LOCAL_MACHINE, fiscal, false) ==
                     std::set<std::wstring>{L"", L"Password", L"Port", L"Protocol", L"CodePage",
                                            L"Debug", L"Timeout", L"BaudRate", L"Description",
                                            L"CharPerLine", L"Service", L"Version", L"Autosearch",
                                            L"QuantityDecimal", L"PackageMode"},
                 "the fiscal printer key holds exactly the fifteen values");
    checks.check(stringValue(HKEY_LOCAL_MACHINE, fiscal) == L"Zirok.SOZirok",
                 "its default value is the ProgID");
    checks.check(
        stringValue(HKEY_LOCAL_MACHINE, fiscal, L"Description") == L"Фискальный регистратор ZIROK",
        "its Russian description");
    checks.check(stringValue(HKEY_LOCAL_MACHINE, fiscal, L"Service") == folder + L"\\Zirok.dll",
                 "its Service path");
    // The other two device classes each carry only their default value and Service.
    for (const wchar_t* deviceClass : {L"CashDrawer", L"LineDisplay"}) {
        const std::wstring key = std::wstring(kDevices) + deviceClass + L"\\Zirok";
        checks.check(
            names(HKEY_LOCAL_MACHINE, key, false) == std::set<std::wstring>{L"", L"Service"},
            text(deviceClass) + " key holds its default value and Service");
    }
}

// A stub does nothing: out values come back as passed, texts it answers are empty.
void stubs(wine::Checks& checks) {
    IDispatch* stub = nullptr;
    // stub stays null when creation fails, so nothing below may run.
    if (!checks.check(SUCCEEDED(CoCreateInstance(
                          wine::guidOf(interfaces::svcFiscalLibrary().classes[0].guid), nullptr,
                          CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&stub))),
                      "SvcFiscal stub created"))
        return;
    // Resolves the method by name and calls it with arguments given last-first, as DISPPARAMS
    // requires; id starts as DISPID_UNKNOWN, so an unknown name reaches Invoke and fails the
    // check.
    auto invoke = [&](const wchar_t* name, std::vector<VARIANT> reversed, VARIANT& result) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        stub->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return stub->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                            nullptr, nullptr);
    };
    LONG data = 7;
    BSTR string = SysAllocString(L"as passed");
    // Given last-first: args[2] is the first argument (1 by value), args[1] refers to data and
    // args[0] to string, both passed by reference.
    VARIANT args[3];
    for (VARIANT& v : args) VariantInit(&v);
    V_VT(&args[0]) = VT_BSTR | VT_BYREF;
    V_BSTRREF(&args[0]) = &string;
    V_VT(&args[1]) = VT_I4 | VT_BYREF;
    V_I4REF(&args[1]) = &data;
    V_VT(&args[2]) = VT_I4;
    V_I4(&args[2]) = 1;
    VARIANT result;
    VariantInit(&result);
    // The vector holds plain copies of the VARIANT structs, which still point at data and string,
    // so the checks below see whatever the stub wrote.
    checks.check(invoke(L"DirectIO", {args[0], args[1], args[2]}, result) == S_OK,
                 "stub DirectIO succeeds");
    checks.check(data == 7 && std::wstring(string) == L"as passed",
                 "stub DirectIO leaves its outputs as passed");
    // string was allocated by this test and is freed here, whatever the stub did with it.
    SysFreeString(string);
    // result is cleared before reuse so that anything the first call returned is released.
    VariantClear(&result);
    VARIANT index;
    VariantInit(&index);
    V_VT(&index) = VT_I4;
    V_I4(&index) = 1;
    checks.check(invoke(L"GetPropertyString", {index}, result) == S_OK &&
                     V_VT(&result) == VT_BSTR && SysStringLen(V_BSTR(&result)) == 0,
                 "stub GetPropertyString answers an empty text");
    VariantClear(&result);
    stub->Release();
}

// Nothing of the three servers in either view of a 64-bit system (the one
// view of a 32-bit one).
void unregistered(wine::Checks& checks) {
    // Every check runs once per view; only failures in the 32-bit pass carry the suffix.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        const std::string where = view == KEY_WOW64_32KEY ? " (32-bit view)" : "";
        for (const Server& s : servers()) {
            const std::string label = std::string(s.lib.name) + ": ";
            // The path goes through HKEY_LOCAL_MACHINE rather than HKEY_CLASSES_ROOT so that the
            // view flag decides which registration is seen.
            checks.check(!keyExists(HKEY_LOCAL_MACHINE,
                                    kClasses + widen(interfaces::progId(s.lib, s.cls)), view),
                         label + "ProgID removed" + where);
            // The parentheses are needed: kClasses is a wchar_t array, and adding it directly to a
            // second literal would not form a string.
            checks.check(
                !keyExists(HKEY_LOCAL_MACHINE, kClasses + (L"CLSID\\" + widen(s.cls.guid)), view),
                label + "class removed" + where);
            checks.check(
                !keyExists(HKEY_LOCAL_MACHINE, kClasses + (L"TypeLib\\" + widen(s.lib.guid)), view),
                label + "type library removed" + where);
            for (const interfaces::InterfaceDesc* itf : s.lib.interfaces)
                checks.check(!keyExists(HKEY_LOCAL_MACHINE,
                                        kClasses + (L"Interface\\" + widen(itf->guid)), view),
                             label + "interface " + std::string(itf->name) + " removed" + where);
        }
        // The three device classes that the registered test checks for this service.
        for (const wchar_t* deviceClass : {L"FiscalPrinter", L"CashDrawer", L"LineDisplay"}) {
            checks.check(!keyExists(HKEY_LOCAL_MACHINE,
                                    std::wstring(kDevices) + deviceClass + L"\\Zirok", view),
                         text(deviceClass) + " key removed" + where);
        }
    }
}

// The whole way a control object of the view's word size takes to the
// service object: the device key's ProgID, its class, the server file and
// the type library's platform key.
void serviceObjectWhole(wine::Checks& checks, REGSAM view, const std::wstring& server,
                        const std::string& label) {
    // Each step reads the result of the one before (device key, then ProgID, then class), so a
    // wrong ProgID also turns the later reads into "<missing>" and fails those checks too.
    const std::wstring device = std::wstring(kDevices) + L"FiscalPrinter\\Zirok";
    const std::wstring progId = stringValue(HKEY_LOCAL_MACHINE, device, L"", view);
    checks.check(progId == L"Zirok.SOZirok", label + "device key names the ProgID");
    const std::wstring classId =
        stringValue(HKEY_LOCAL_MACHINE, kClasses + progId + L"\\CLSID", L"", view);
    checks.check(classId == widen(interfaces::serviceObjectClass().guid),
                 label + "ProgID leads to the class");
    checks.check(
        stringValue(HKEY_LOCAL_MACHINE, kClasses + (L"CLSID\\" + classId + L"\\InprocServer32"),
                    L"", view) == server,
        label + "class leads to " + text(server));
    // The platform subkey follows the view under test rather than the build, so a 64-bit test
    // checking the 32-bit view expects win32.
    const std::wstring typeLib =
        kClasses + (L"TypeLib\\" + widen(interfaces::zirokLibrary().guid) + L"\\1.0\\0\\");
    checks.check(
        stringValue(HKEY_LOCAL_MACHINE, typeLib + (view == KEY_WOW64_32KEY ? L"win32" : L"win64"),
                    L"", view) == server,
        label + "type library file");
}

// Checks only the type library's platform subkey for this view, not the type library key as a
// whole.
void serviceObjectGone(wine::Checks& checks, REGSAM view, const std::string& label) {
    checks.check(
        !keyExists(HKEY_LOCAL_MACHINE, std::wstring(kDevices) + L"FiscalPrinter\\Zirok", view),
        label + "device key removed");
    checks.check(
        !keyExists(HKEY_LOCAL_MACHINE,
                   kClasses + (L"CLSID\\" + widen(interfaces::serviceObjectClass().guid)), view),
        label + "class removed");
    checks.check(
        !keyExists(HKEY_LOCAL_MACHINE,
                   kClasses + (L"TypeLib\\" + widen(interfaces::zirokLibrary().guid) +
                               L"\\1.0\\0\\" + (view == KEY_WOW64_32KEY ? L"win32" : L"win64")),
                   view),
        label + "type library platform key removed");
}

std::wstring zirokIn(const std::wstring& folder) {
    return folder + L"\\Zirok.dll";
}

// A registry store limited to the 32-bit view; passing it to registerServer or unregisterServer
// lets a 64-bit process write or remove what the 32-bit build would.
platform::RegistryStore view32() {
    return platform::registry().inView(platform::RegistryView::Bits32);
}

}  // namespace

int main(int argc, char** argv) {
    wine::Checks checks("registration_test");
    // COM must be initialised before CoCreateInstance and LoadRegTypeLib are called in registered
    // and stubs.
    CoInitialize(nullptr);
    // With no argument the mode is empty and falls through to the usage text.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "registered" && argc == 3) {
        registered(checks, widen(argv[2]));
        stubs(checks);
    } else if (mode == "unregistered") {
        unregistered(checks);
    } else if (sizeof(void*) == 8 && mode == "register-32" && argc == 3) {
        const std::wstring server = zirokIn(widen(argv[2]));
        // Copied element by element; wchar_t is 16-bit on Windows, so every code unit carries over
        // unchanged.
        checks.check(registration::registerServer(
                         view32(), std::u16string(server.begin(), server.end())) == S_OK,
                     "32-bit registration");
        serviceObjectWhole(checks, KEY_WOW64_32KEY, server, "32-bit: ");
    } else if (sizeof(void*) == 8 && mode == "unregister-32") {
        // The Service path is read from the program's own 64-bit view before the 32-bit removal,
        // and that registration must then still lead to it.
        const std::wstring own = stringValue(
            HKEY_LOCAL_MACHINE, std::wstring(kDevices) + L"FiscalPrinter\\Zirok", L"Service");
        checks.check(registration::unregisterServer(view32()) == S_OK, "32-bit removal");
        serviceObjectGone(checks, KEY_WOW64_32KEY, "32-bit: ");
        serviceObjectWhole(checks, KEY_WOW64_64KEY, own, "64-bit, kept: ");
    } else if (sizeof(void*) == 8 && mode == "kept-32" && argc == 3) {
        // Runs after regsvr32 /u of the 64-bit build and finally removes the 32-bit registration,
        // so neither view keeps one.
        serviceObjectGone(checks, KEY_WOW64_64KEY, "64-bit: ");
        serviceObjectWhole(checks, KEY_WOW64_32KEY, zirokIn(widen(argv[2])), "32-bit, kept: ");
        checks.check(registration::unregisterServer(view32()) == S_OK, "32-bit removal");
    } else {
        std::printf(
            "usage: registration_test registered DLL_FOLDER | unregistered | register-32 "
            "DLL_FOLDER | unregister-32 | kept-32 DLL_FOLDER\n");
        // Wrong usage returns 2 without running any check.
        return 2;
    }
    CoUninitialize();
    return checks.finish();
}
