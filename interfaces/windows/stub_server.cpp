/*
 * Implements the four COM entry points over a type-library description. getClassObject finds a
 * class that has a factory and whose GUID string matches the requested CLSID. It then hands out a
 * class factory whose creation callback builds a stub object for that class, exposes it through
 * IDispatch with the embedded type info of its default interface, and wraps it as a dual
 * interface. registerServer and unregisterServer walk the same classes that have factories,
 * writing or removing their in-process server keys for this module's path. canUnloadNow answers
 * S_OK only while the module holds no references.
 */
#include "interfaces/windows/stub_server.hpp"

#include <exception>

#include "interfaces/com/dual_object.hpp"
#include "interfaces/stub_object.hpp"
#include "platform/registry.hpp"
#include "platform/windows/com_dispatch.hpp"
#include "platform/windows/com_server.hpp"
#include "registration/com_class_keys.hpp"

namespace zirok::interfaces::windows {

namespace com = platform::com;

namespace {

// Classes without a factory, or whose GUID string fails to parse, are skipped, so a CLSID that
// matches only such a class yields nullptr; the first match in table order wins.
const ClassDesc* classWithFactory(const TypeLibraryDesc& lib, REFCLSID classId) {
    for (const ClassDesc& cls : lib.classes) {
        GUID guid{};
        if (cls.hasFactory && com::parseGuid(cls.guid, guid) && IsEqualGUID(guid, classId))
            return &cls;
    }
    return nullptr;
}

}  // namespace

HRESULT getClassObject(const TypeLibraryDesc& lib, REFCLSID classId, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    const ClassDesc* cls = classWithFactory(lib, classId);
    // A CLSID not among the classes with factories fails here, with *object already set to null.
    if (!cls) return CLASS_E_CLASSNOTAVAILABLE;
    // The module is found from an address inside this code, so the type info is read from this
    // library's own embedded type library rather than the host executable's.
    HMODULE module = com::moduleOf(reinterpret_cast<const void*>(&getClassObject));
    // Each creation builds a new stub; the captured class pointer points into lib's class table,
    // which must outlive the factory.
    IClassFactory* factory = com::makeClassFactory([cls, module](REFIID wanted, void** created) {
        GUID itfId{};
        com::parseGuid(cls->defaultInterface->guid, itfId);
        // info may be null and is released only when present, once the dispatch object has been
        // built from it.
        ITypeInfo* info = com::embeddedTypeInfo(module, itfId);
        IDispatch* dispatch = exposeDual(com::exposeDispatch(makeStubObject(*cls), info),
                                         *cls->defaultInterface, {itfId});
        if (info) info->Release();
        // The caller's reference comes from QueryInterface; the creation reference is dropped
        // next, so an unsupported interface leaves the new stub unreferenced.
        const HRESULT hr = dispatch->QueryInterface(wanted, created);
        dispatch->Release();
        return hr;
    });
    // The same pattern as for the stub: the caller's reference comes from QueryInterface and the
    // creation reference is released.
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

HRESULT canUnloadNow() {
    return com::moduleReferences() == 0 ? S_OK : S_FALSE;
}

HRESULT registerServer(const TypeLibraryDesc& lib) {
    try {
        const std::u16string path =
            com::modulePath(com::moduleOf(reinterpret_cast<const void*>(&registerServer)));
        // An empty module path would register an unusable server, so registration fails before the
        // registry is touched.
        if (path.empty()) return E_FAIL;
        platform::RegistryStore store = platform::registry();
        // Each char is widened to one char16_t, which keeps the value only for ASCII text.
        const std::u16string threading(kStubThreadingModel.begin(), kStubThreadingModel.end());
        for (const ClassDesc& cls : lib.classes) {
            if (cls.hasFactory)
                registration::registerInprocServer(store, lib, cls, path, threading);
        }
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

HRESULT unregisterServer(const TypeLibraryDesc& lib) {
    try {
        platform::RegistryStore store = platform::registry();
        for (const ClassDesc& cls : lib.classes) {
            if (cls.hasFactory) registration::unregisterInprocServer(store, lib, cls);
        }
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

}  // namespace zirok::interfaces::windows
