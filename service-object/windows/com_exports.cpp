// The COM entry points of Zirok.dll. Nothing leaves through them as an
// exception: every failure is an HRESULT.
// The system headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <olectl.h>
// clang-format on

#include <string>

#include "interfaces/com/dual_object.hpp"
#include "interfaces/zirok_identity.hpp"
#include "platform/windows/com_dispatch.hpp"
#include "platform/windows/com_server.hpp"
#include "registration/server_registration.hpp"
#include "service-object/dispatch/service_object.hpp"

namespace {

namespace com = zirok::platform::com;
using zirok::so::dispatch::ServiceObject;

HMODULE ownModule() {
    return com::moduleOf(reinterpret_cast<const void*>(&ownModule));
}

// The loading thread works in a single-threaded apartment. COM must not be
// started under the loader lock, so this happens on the first call into the
// library instead of at load; the result is not examined, as a host that
// already chose its apartment keeps it.
void enterApartment() {
    static thread_local bool entered = false;
    if (entered) return;
    entered = true;
    CoInitialize(nullptr);
}

GUID guidOf(std::string_view text) {
    GUID guid{};
    com::parseGuid(text, guid);
    return guid;
}

// One SOZirok object: the fiscal-printer interface ISOZirok (with its base
// ISvcFiscal) is the object's IDispatch; the cash-drawer interface IDrawer
// (with its base ISO_OPOSCashDrawer) is a second dual interface over the
// same TSOZirok, handed out on request.
HRESULT createServiceObject(REFIID iid, void** object) {
    using zirok::interfaces::drawerInterface;
    using zirok::interfaces::fiscalInterface;
    auto so = ServiceObject::create();
    const GUID fiscalIid = guidOf(fiscalInterface().guid);
    const GUID drawerIid = guidOf(drawerInterface().guid);
    const GUID drawerBaseIid = guidOf(zirok::interfaces::cashDrawerInterface().guid);
    auto drawer = [so, drawerIid, drawerBaseIid](REFIID wanted, void** out) -> HRESULT {
        if (!IsEqualIID(wanted, drawerIid) && !IsEqualIID(wanted, drawerBaseIid))
            return E_NOINTERFACE;
        ITypeInfo* info = com::embeddedTypeInfo(ownModule(), drawerIid);
        IDispatch* dispatch = com::exposeDispatch(so->queryInterface("IDrawer"), info);
        if (info) info->Release();
        *out = zirok::interfaces::windows::exposeDual(dispatch, drawerInterface(),
                                                      {drawerIid, drawerBaseIid});
        return S_OK;
    };
    ITypeInfo* info = com::embeddedTypeInfo(ownModule(), fiscalIid);
    IDispatch* inner = com::exposeDispatch(so->queryInterface("ISOZirok"), info);
    if (info) info->Release();
    IDispatch* dispatch = zirok::interfaces::windows::exposeDual(
        inner, fiscalInterface(), {fiscalIid, guidOf(zirok::interfaces::svcFiscalInterface().guid)},
        drawer);
    const HRESULT hr = dispatch->QueryInterface(iid, object);
    dispatch->Release();
    return hr;
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    enterApartment();
    if (!IsEqualGUID(classId, guidOf(zirok::interfaces::serviceObjectClass().guid)))
        return CLASS_E_CLASSNOTAVAILABLE;
    try {
        IClassFactory* factory = com::makeClassFactory(createServiceObject);
        const HRESULT hr = factory->QueryInterface(iid, object);
        factory->Release();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDAPI DllCanUnloadNow() {
    return com::moduleReferences() == 0 && ServiceObject::liveObjects() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    enterApartment();
    const std::u16string path = com::modulePath(ownModule());
    if (path.empty()) return E_FAIL;
    return zirok::registration::registerServer(path);
}

STDAPI DllUnregisterServer() {
    enterApartment();
    return zirok::registration::unregisterServer();
}
