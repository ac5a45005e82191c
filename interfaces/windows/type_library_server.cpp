// A type-library server's COM entry points: SvcFiscal or SvcCommon, as the
// build names the library's table function in ZIROK_TYPE_LIBRARY. The two
// libraries differ in nothing else.
// The system headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <olectl.h>
// clang-format on

#include "interfaces/windows/stub_server.hpp"

namespace {
const zirok::interfaces::TypeLibraryDesc& library() {
    return zirok::interfaces::ZIROK_TYPE_LIBRARY();
}
}  // namespace

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* object) {
    return zirok::interfaces::windows::getClassObject(library(), classId, iid, object);
}

STDAPI DllCanUnloadNow() {
    return zirok::interfaces::windows::canUnloadNow();
}

STDAPI DllRegisterServer() {
    return zirok::interfaces::windows::registerServer(library());
}

STDAPI DllUnregisterServer() {
    return zirok::interfaces::windows::unregisterServer(library());
}
