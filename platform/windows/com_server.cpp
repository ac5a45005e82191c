/*
 * Gives each in-process COM server of the package a class factory, the location of its own module
 * and its embedded type library. makeClassFactory hands out a factory that already holds one
 * reference and delegates each CreateInstance to the supplied Creator. While a factory exists it
 * holds one module lock, as does each LockServer(TRUE) call, so DllCanUnloadNow sees the module as
 * in use. moduleOf and modulePath find the file that contains an address. embeddedTypeInfo loads
 * that file's type library under a mutex and caches the library per module.
 */
#include "platform/windows/com_server.hpp"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/windows/com_dispatch.hpp"

namespace zirok::platform::com {

namespace {

class ClassFactory final : public IClassFactory {
  public:
    // Locking in the constructor and unlocking in the destructor keep the module loaded for as
    // long as the factory lives.
    explicit ClassFactory(Creator create) : create_(std::move(create)) { lockModule(); }
    ~ClassFactory() { unlockModule(); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // references_ starts at 1, so the reference from makeClassFactory is the first one. Release
    // uses the atomic's own result to decide deletion, so only one caller can see zero.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Aggregation is refused, so an outer object gets CLASS_E_NOAGGREGATION.
        if (outer) return CLASS_E_NOAGGREGATION;
        // An exception must not cross the COM boundary. Anything create_ throws is reported as
        // E_OUTOFMEMORY.
        try {
            return create_(iid, object);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            lockModule();
        } else {
            unlockModule();
        }
        return S_OK;
    }

  private:
    std::atomic<ULONG> references_{1};
    Creator create_;
};

}  // namespace

IClassFactory* makeClassFactory(Creator create) {
    return new ClassFactory(std::move(create));
}

// Because of UNCHANGED_REFCOUNT the handle adds no reference, so the caller must not free it. When
// the lookup fails, the result is null.
HMODULE moduleOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCWSTR>(address), &module);
    return module;
}

std::u16string modulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // A length of MAX_PATH means the path was truncated, so truncation and failure both give an
    // empty string.
    if (length == 0 || length >= MAX_PATH) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(path), length);
}

ITypeInfo* embeddedTypeInfo(HMODULE module, REFIID iid) {
    static std::mutex mutex;
    static std::map<HMODULE, ITypeLib*> libraries;
    std::lock_guard<std::mutex> lock(mutex);
    // operator[] adds a null entry on the first request. A failed load stores null, so a later
    // call tries loading again.
    ITypeLib*& library = libraries[module];
    if (!library) {
        const std::u16string path = modulePath(module);
        if (FAILED(
                LoadTypeLibEx(reinterpret_cast<LPCOLESTR>(path.c_str()), REGKIND_NONE, &library)))
            library = nullptr;
    }
    ITypeInfo* info = nullptr;
    // The caller receives the ITypeInfo with a reference of its own.
    if (!library || FAILED(library->GetTypeInfoOfGuid(iid, &info))) return nullptr;
    return info;
}

bool parseGuid(std::string_view text, GUID& guid) {
    std::u16string wide(text.begin(), text.end());
    // IIDFromString needs braces, so "0000…" becomes "{0000…}". Each byte is widened on its own,
    // so only ASCII text converts correctly.
    if (!wide.empty() && wide.front() != u'{') wide = u"{" + wide + u"}";
    return SUCCEEDED(IIDFromString(reinterpret_cast<LPCOLESTR>(wide.c_str()), &guid));
}

}  // namespace zirok::platform::com
