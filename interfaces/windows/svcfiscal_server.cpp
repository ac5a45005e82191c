// The SvcFiscal type-library server: its COM entry points.
#include <olectl.h>
#include <windows.h>

#include "interfaces/windows/stub_server.hpp"

namespace {
// All four entry points serve the SvcFiscal tables, whose only class with a factory is SvcFiscal.
const zirok::interfaces::TypeLibraryDesc& library() {
    return zirok::interfaces::svcFiscalLibrary();
}
}  // namespace

// A request for SO_OPOSCashDrawer fails with CLASS_E_CLASSNOTAVAILABLE, as its class has no
// factory.
STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* object) {
    return zirok::interfaces::windows::getClassObject(library(), classId, iid, object);
}

STDAPI DllCanUnloadNow() {
    return zirok::interfaces::windows::canUnloadNow();
}

// For the same reason, registration writes keys only for SvcFiscal.
STDAPI DllRegisterServer() {
    return zirok::interfaces::windows::registerServer(library());
}

STDAPI DllUnregisterServer() {
    return zirok::interfaces::windows::unregisterServer(library());
}
