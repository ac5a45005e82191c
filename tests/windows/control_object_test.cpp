// Acts as an OPOS fiscal-printer control object under Wine: creates
// "Zirok.SOZirok" by its ProgID through COM, binds every member by name,
// hands its own IDispatch to OpenService as the event sink, claims the
// register on COM7 (the prefix maps it to the emulator's pseudo-terminal)
// and runs a sale with currency, boolean and by-reference arguments.
//
// usage: control_object_test TAPE_FILE
#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interfaces/interface_table.hpp"
#include "interfaces/opos_constants.hpp"
#include "interfaces/zirok_identity.hpp"
#include "tests/support/trace_file.hpp"
#include "tests/windows/com_text.hpp"
#include "tests/windows/wine_checks.hpp"

namespace {

using namespace zirok;
using wine::hex;
using wine::widen;

// Event ids checked with Sink::saw: kSOError after CheckHealth fails, kSOStatusUpdate after
// BeginFiscalReceipt.
constexpr DISPID kSOError = 3;
constexpr DISPID kSOStatusUpdate = 5;

// One event call as it arrived: its dispatch id and its arguments in declaration order, each
// reduced to a long.
struct Event {
    DISPID id;
    std::vector<long> args;
};

// The control object's side of the events: it records what arrives.
class Sink final : public IDispatch {
  public:
    // Filled by Invoke in the order the calls come in.
    std::vector<Event> events;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // Only IUnknown and IDispatch are answered; for any other interface the out pointer is
        // cleared and E_NOINTERFACE returned.
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The count is only tracked; Release never deletes, as the sink lives on main's stack, and it
    // starts at 1 for that owner.
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }
    // No type information is offered, so callers reach the sink only through Invoke with dispatch
    // ids they already know.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        Event event{id, {}};
        // DISPPARAMS holds arguments last-first, so walking rgvarg from the top down stores them
        // in declaration order; the unsigned i-- > 0 form stops after index 0 without wrapping.
        for (UINT i = params->cArgs; i-- > 0;) {
            VARIANT& arg = params->rgvarg[i];
            if (V_VT(&arg) == VT_I4) {
                event.args.push_back(V_I4(&arg));
            } else if (V_VT(&arg) == (VT_I4 | VT_BYREF)) {
                event.args.push_back(*V_I4REF(&arg));
                *V_I4REF(&arg) = 12;  // the error response: clear
            } else {
                // Any other type is recorded as -1000 minus its VARTYPE, e.g. a BSTR (VT_BSTR is
                // 8) gives -1008, so the type stays visible.
                event.args.push_back(-1000 - V_VT(&arg));
            }
        }
        events.push_back(event);
        return S_OK;
    }
    // True when an event with this id came and, for a first of zero or more, its first argument
    // equals first; the default -1 matches any arguments.
    bool saw(DISPID id, long first = -1) const {
        for (const Event& e : events)
            if (e.id == id && (first < 0 || (!e.args.empty() && e.args[0] == first))) return true;
        return false;
    }

  private:
    std::atomic<ULONG> references_{1};
};

// The helpers build VARIANTs by value; only text allocates, and ServiceObject::call frees those
// BSTRs after the call.
VARIANT i4(long value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}
VARIANT flag(bool value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
VARIANT text(const wchar_t* value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(value);
    return v;
}
// VT_CY is a fixed-point amount scaled by 10,000, so 89.90 is passed as 899000, written 89'9000.
VARIANT money(LONGLONG tenThousandths) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_CY;
    V_CY(&v).int64 = tenThousandths;
    return v;
}
VARIANT dispatch(IDispatch* object) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;  // borrowed: never cleared
    return v;
}

class ServiceObject {
  public:
    // The pointer is borrowed; main releases the object after CloseService.
    explicit ServiceObject(IDispatch* object) : object_(object) {}

    // Calls a member by name with its arguments in declaration order; the
    // OPOS result (or -1 when the call itself failed, reported as a check).
    long call(wine::Checks& checks, const wchar_t* name, std::vector<VARIANT> args) {
        // The name is resolved on every call; a failed lookup is recorded and Invoke is not
        // attempted.
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        if (!checks.check(
                SUCCEEDED(object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)),
                "GetIDsOfNames " + wine::narrow(name)))
            return -1;
        // Invoke takes arguments right to left, so a reversed copy is passed; by-reference
        // variants in it still point at the caller's storage, so out values reach the caller.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        UINT argumentError = 0;
        // Every member, property accessors included, is invoked as a method.
        const HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                           &params, &result, &exception, &argumentError);
        // Only BSTR arguments are freed; reference, dispatch and numeric variants own nothing
        // here, and text returned by reference is the caller's to free.
        for (VARIANT& v : args)
            if (V_VT(&v) == VT_BSTR) VariantClear(&v);
        // EXCEPINFO starts zeroed and SysFreeString accepts null, so the three strings are freed
        // whether or not the call filled them.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        checks.check(SUCCEEDED(hr), "Invoke " + wine::narrow(name) + " " + hex(hr));
        if (FAILED(hr)) return -1;
        // A result of any type but VT_I4 counts as 0, the OPOS success code, so a member that
        // returns nothing reads as success.
        const long value = V_VT(&result) == VT_I4 ? V_I4(&result) : 0;
        VariantClear(&result);
        return value;
    }

    long number(wine::Checks& checks, long index) {
        return call(checks, L"GetPropertyNumber", {i4(index)});
    }

  private:
    IDispatch* object_;
};

// Every member of the interface resolves by name to the dispatch id of its table.
void bindsEveryMember(wine::Checks& checks, IDispatch* object,
                      const interfaces::InterfaceDesc& itf) {
    int bound = 0;
    // Each name is resolved on its own and must give the DISPID from the interface table; checking
    // goes on after a failure, so every bad member is reported.
    for (const interfaces::MethodDesc& m : itf.methods) {
        const std::wstring name = widen(m.name);
        LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        // The check's result adds one per member that bound correctly, so the summary below fails
        // if even one did not.
        bound += checks.check(
            SUCCEEDED(hr) && id == m.dispid,
            std::string(itf.name) + "." + std::string(m.name) + " -> " + std::to_string(id));
    }
    checks.check(bound == static_cast<int>(itf.methods.size()),
                 std::string(itf.name) + ": every member bound");
}

std::string readFile(const std::filesystem::path& path) {
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string, so the
    // tape checks below fail.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The trace the service object wrote in the per-user (roaming) folder.
bool traceMentions(const std::string& what) {
    wchar_t roaming[MAX_PATH] = {};
    // The folder comes from the current user's roaming application-data path; if that cannot be
    // resolved the trace counts as not found.
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming) != S_OK)
        return false;
    const std::filesystem::path folder =
        std::filesystem::path(roaming) / "Brightfold" / "ZIROK OPOS Driver" / "Logs";
    std::error_code error;
    // The error_code form keeps a missing folder from throwing: the loop sees no entries and false
    // is returned; only .log files are searched, and any one mentioning the text is enough.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".log" &&
            zirok::testing::readTraceText(entry.path().string()).find(what) != std::string::npos)
            return true;
    }
    return false;
}

// The entry of a vtable slot (1 for the first member after IDispatch).
template <class Fn>
Fn slot(void* object, int number) {
    // A dual interface's vtable begins with three IUnknown and four IDispatch entries, indexes 0
    // to 6, so member 1 sits at index 7 and slot 76 at index 82.
    return reinterpret_cast<Fn>((*static_cast<void***>(object))[6 + number]);
}

// Early binding: the dual interfaces' vtables reach the same members as
// calls by name, PrintRecMessage among them (slot 76, DISPID 19).
void callsThroughTheVtables(wine::Checks& checks, IDispatch* object, ServiceObject& so) {
    void* fiscal = nullptr;
    if (!checks.check(SUCCEEDED(object->QueryInterface(
                          wine::guidOf(interfaces::fiscalInterface().guid), &fiscal)),
                      "QueryInterface ISOZirok"))
        return;
    using NumberFn = HRESULT(STDMETHODCALLTYPE*)(void*, LONG, LONG*);
    using StringFn = HRESULT(STDMETHODCALLTYPE*)(void*, LONG, BSTR*);
    using GetDataFn = HRESULT(STDMETHODCALLTYPE*)(void*, LONG, LONG*, BSTR*, LONG*);
    using MessageFn = HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, LONG*);
    LONG state = -1;
    // Each vtable call is compared with the same member called by name, so a slot that is off by
    // one shows as a mismatch or a failed call.
    checks.check(slot<NumberFn>(fiscal, 26)(fiscal, pidx::FptrPrinterState, &state) == S_OK &&
                     state == so.number(checks, pidx::FptrPrinterState),
                 "GetPropertyNumber through the vtable");
    BSTR description = nullptr;
    checks.check(slot<StringFn>(fiscal, 27)(fiscal, pidx::DeviceName, &description) == S_OK &&
                     description && SysStringLen(description) > 0,
                 "GetPropertyString through the vtable");
    SysFreeString(description);
    LONG optional = 0;
    BSTR data = reinterpret_cast<BSTR>(0x1);  // an [out] text arrives undefined
    LONG result = -1;
    // Index 3 is the same GetData request main makes by name; it must return result 0 and a text
    // that parses as 1 or more.
    checks.check(slot<GetDataFn>(fiscal, 24)(fiscal, 3, &optional, &data, &result) == S_OK &&
                     result == 0 && data && wcstol(data, nullptr, 10) >= 1,
                 "GetData with out parameters through the vtable");
    SysFreeString(data);
    BSTR message = SysAllocString(L"Спасибо");
    LONG early = -1;
    // The same text goes to slot 76 and to the call by name, and the two results must be equal.
    checks.check(slot<MessageFn>(fiscal, 76)(fiscal, message, &early) == S_OK &&
                     early == so.call(checks, L"PrintRecMessage", {text(L"Спасибо")}),
                 "PrintRecMessage by slot and by name agree");
    SysFreeString(message);
    // Released through IUnknown since the pointer is untyped.
    static_cast<IUnknown*>(fiscal)->Release();

    void* drawer = nullptr;
    if (checks.check(SUCCEEDED(object->QueryInterface(
                         wine::guidOf(interfaces::drawerInterface().guid), &drawer)),
                     "QueryInterface IDrawer")) {
        LONG claimed = 0;
        // Claimed must read 1 here, so this runs before main's ReleaseDevice.
        checks.check(
            slot<NumberFn>(drawer, 1)(drawer, pidx::Claimed, &claimed) == S_OK && claimed == 1,
            "IDrawer GetPropertyNumber through the vtable");
        static_cast<IUnknown*>(drawer)->Release();
    }
}

void configureDevice(wine::Checks& checks) {
    HKEY key = nullptr;
    // The key must already exist from the service object's registration; only write access is
    // asked for.
    const bool opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                      L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok",
                                      0, KEY_SET_VALUE, &key) == ERROR_SUCCESS;
    if (!checks.check(opened, "the device key exists after registration")) return;
    const wchar_t port[] = L"COM7";
    // sizeof port counts five wide characters with the terminating null, 10 bytes, so the stored
    // text keeps its terminator.
    checks.check(RegSetValueExW(key, L"Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                                sizeof port) == ERROR_SUCCESS,
                 "Port set to COM7");
    RegCloseKey(key);
}

}  // namespace

int main(int argc, char** argv) {
    wine::Checks checks("control_object_test");
    // A wrong argument count returns 2 before COM is set up.
    if (argc != 2) {
        std::printf("usage: control_object_test TAPE_FILE\n");
        return 2;
    }
    // COM is initialised and the Port value written before the ProgID lookup, the object's
    // creation and the claim.
    CoInitialize(nullptr);
    configureDevice(checks);

    CLSID classId{};
    // The ProgID must resolve to the class id of the interface table, not just to some class.
    checks.check(SUCCEEDED(CLSIDFromProgID(L"Zirok.SOZirok", &classId)) &&
                     IsEqualCLSID(classId, wine::guidOf(interfaces::serviceObjectClass().guid)),
                 "the ProgID names the class");
    IDispatch* object = nullptr;
    const HRESULT created = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                             reinterpret_cast<void**>(&object));
    // Without an object nothing else can run, so the checks end here.
    if (!checks.check(SUCCEEDED(created) && object, "CoCreateInstance " + hex(created)))
        return checks.finish();

    bindsEveryMember(checks, object, interfaces::fiscalInterface());
    IDispatch* drawer = nullptr;
    if (checks.check(
            SUCCEEDED(object->QueryInterface(wine::guidOf(interfaces::drawerInterface().guid),
                                             reinterpret_cast<void**>(&drawer))),
            "QueryInterface IDrawer")) {
        bindsEveryMember(checks, drawer, interfaces::drawerInterface());
        drawer->Release();
    }
    ITypeInfo* info = nullptr;
    // Type information index 0 must describe the fiscal interface itself.
    if (checks.check(SUCCEEDED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) && info,
                     "type information of ISOZirok")) {
        TYPEATTR* attributes = nullptr;
        info->GetTypeAttr(&attributes);
        checks.check(attributes && IsEqualGUID(attributes->guid,
                                               wine::guidOf(interfaces::fiscalInterface().guid)),
                     "GetTypeInfo gives ISOZirok");
        if (attributes) info->ReleaseTypeAttr(attributes);
        info->Release();
    }

    ServiceObject so(object);
    Sink sink;
    // The sink is passed as the event target and stays on the stack until main returns, past
    // CloseService.
    checks.check(so.call(checks, L"OpenService",
                         {text(L"FiscalPrinter"), text(L"Zirok"), dispatch(&sink)}) == 0,
                 "OpenService");
    // Events are enabled before the first call that can raise one.
    so.call(checks, L"SetPropertyNumber", {i4(pidx::DataEventEnabled), i4(1)});

    // Nothing is claimed yet: the health check fails and says so as an event.
    checks.check(so.call(checks, L"CheckHealth", {i4(1)}) == opos::E_EXTENDED,
                 "CheckHealth before the claim fails");
    // The SOError event's first argument must carry the E_EXTENDED code the call returned.
    checks.check(sink.saw(kSOError, opos::E_EXTENDED), "SOError reached the control object");

    checks.check(so.call(checks, L"ClaimDevice", {i4(3000)}) == 0, "ClaimDevice on COM7");
    so.call(checks, L"SetPropertyNumber", {i4(pidx::DeviceEnabled), i4(1)});
    so.call(checks, L"SetPropertyNumber", {i4(pidx::FptrFiscalReceiptType), i4(4)});

    checks.check(so.call(checks, L"BeginFiscalReceipt", {flag(true)}) == 0, "BeginFiscalReceipt");
    // The status update is looked for right after BeginFiscalReceipt returns, so it must have been
    // delivered during that call.
    checks.check(sink.saw(kSOStatusUpdate), "SOStatusUpdate reached the control object");
    // 2 x 89.90 at VAT index 1, paid with 200.00 in cash.
    checks.check(so.call(checks, L"PrintRecItem",
                         {text(L"Молоко"), money(179'8000), i4(2000), i4(1), money(89'9000),
                          text(L"")}) == 0,
                 "PrintRecItem with currency arguments");
    // Total, then payment, then a description text; the total equals the item's amount above.
    checks.check(
        so.call(checks, L"PrintRecTotal", {money(179'8000), money(200'0000), text(L"0")}) == 0,
        "PrintRecTotal");
    checks.check(so.call(checks, L"EndFiscalReceipt", {flag(false)}) == 0, "EndFiscalReceipt");
    checks.check(so.number(checks, pidx::FptrPrinterState) == 1, "back in the monitor state");

    // Out parameters by typed reference, as a C++ control object passes them.
    {
        // The service object writes through the typed references into these locals; data,
        // allocated by it, is freed here.
        LONG optional = 0;
        BSTR data = nullptr;
        VARIANT optionalRef, dataRef;
        VariantInit(&optionalRef);
        VariantInit(&dataRef);
        V_VT(&optionalRef) = VT_I4 | VT_BYREF;
        V_I4REF(&optionalRef) = &optional;
        V_VT(&dataRef) = VT_BSTR | VT_BYREF;
        V_BSTRREF(&dataRef) = &data;
        checks.check(so.call(checks, L"GetData", {i4(3), optionalRef, dataRef}) == 0,
                     "GetData receipt number");
        checks.check(data && SysStringLen(data) > 0 && wcstol(data, nullptr, 10) >= 1,
                     "the receipt number came back by reference");
        SysFreeString(data);
    }
    // And through a variant reference, as a script or VB host passes them.
    {
        // GetDate's value lands in the caller's VARIANT; VariantClear frees it whatever type it
        // came as.
        VARIANT date;
        VariantInit(&date);
        VARIANT dateRef;
        VariantInit(&dateRef);
        V_VT(&dateRef) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&dateRef) = &date;
        checks.check(so.call(checks, L"GetDate", {dateRef}) == 0, "GetDate");
        checks.check(V_VT(&date) == VT_BSTR && SysStringLen(V_BSTR(&date)) == 12,
                     "the date came back as ddMMyyyyHHmm");
        VariantClear(&date);
    }

    // The vtable checks need the device still claimed, so they run before ReleaseDevice.
    callsThroughTheVtables(checks, object, so);
    checks.check(so.call(checks, L"ReleaseDevice", {}) == 0, "ReleaseDevice");
    checks.check(so.call(checks, L"CloseService", {}) == 0, "CloseService");
    object->Release();
    // Asks COM to unload in-process server DLLs no longer in use, now that the only reference is
    // released.
    CoFreeUnusedLibraries();

    // The tape path is the single command-line argument; the item text and the line amount 179.80
    // must both be on it.
    const std::string tape = readFile(argv[1]);
    checks.check(tape.find("Молоко") != std::string::npos, "the tape shows the item");
    checks.check(tape.find("179.80") != std::string::npos, "the tape shows the line's amount");
    // The trace must be found under the roaming folder and mention the entry into
    // BeginFiscalReceipt.
    checks.check(traceMentions("Begin BeginFiscalReceipt"), "the trace is in the roaming folder");
    CoUninitialize();
    return checks.finish();
}
