// The registry on the system's own registry (advapi32). A key object holds
// its path and opens the key for each call, so it always sees the latest
// state and notices a key another process deleted.
#include <windows.h>

#include "platform/registry.hpp"
#include "platform/registry_backend.hpp"

namespace zirok::platform {

namespace {

// Every hive other than LocalMachine maps to HKEY_CURRENT_USER.
HKEY rootOf(RegistryHive hive) {
    return hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The cast relies on wchar_t being 16-bit UTF-16 on Windows, the same as char16_t.
const wchar_t* wz(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// An open key, closed on every way out.
class Handle {
  public:
    // out() gives the Reg* open calls the slot to fill. The destructor closes only a key that was
    // actually opened, so every early return still closes it.
    Handle() = default;
    ~Handle() {
        if (key_) RegCloseKey(key_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

  private:
    HKEY key_ = nullptr;
};

// The system ignores both flags where there is one view only.
REGSAM viewFlag(RegistryView view) {
    // Native adds no flag and leaves the view to the system.
    switch (view) {
        case RegistryView::Bits32:
            return KEY_WOW64_32KEY;
        case RegistryView::Bits64:
            return KEY_WOW64_64KEY;
        case RegistryView::Native:
            break;
    }
    return 0;
}

bool openRaw(Handle& handle, RegistryHive hive, const std::u16string& path, REGSAM access,
             RegistryView view) {
    // Returns true only on ERROR_SUCCESS; on failure the handle stays null.
    return RegOpenKeyExW(rootOf(hive), wz(path), 0, access | viewFlag(view), handle.out()) ==
           ERROR_SUCCESS;
}

// The system keeps the views itself: every call takes the view along.
class SystemBackend final : public RegistryStoreState {
  public:
    // location_ is only reported back by location(). The registry calls never use it.
    explicit SystemBackend(std::string location) : location_(std::move(location)) {}

    const std::string& location() const override { return location_; }

    bool keyExists(RegistryHive hive, const std::u16string& path, RegistryView view) override {
        Handle key;
        // The key is opened for reading values, so a key this user cannot query counts as absent.
        return openRaw(key, hive, path, KEY_QUERY_VALUE, view);
    }

    bool canOpen(RegistryHive hive, const std::u16string& path, RegistryAccess access,
                 RegistryView view) override {
        Handle key;
        // ReadWrite asks for read and write access; every other access asks for read only.
        const REGSAM sam = access == RegistryAccess::ReadWrite ? KEY_READ | KEY_WRITE : KEY_READ;
        return openRaw(key, hive, path, sam, view);
    }

    bool createKey(RegistryHive hive, const std::u16string& path, RegistryView view) override {
        Handle key;
        // RegCreateKeyEx also opens a key that already exists, so the result is true for both a
        // new key and an existing one.
        return RegCreateKeyExW(rootOf(hive), wz(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_READ | KEY_WRITE | viewFlag(view), nullptr, key.out(),
                               nullptr) == ERROR_SUCCESS;
    }

    bool deleteKey(RegistryHive hive, const std::u16string& path, RegistryView view) override {
        {
            // RegDeleteTree takes no view: the key is opened in this view, and
            // its subkeys and values go through that handle.
            Handle key;
            if (!openRaw(key, hive, path, KEY_ALL_ACCESS, view)) return false;
            // With a null subkey, RegDeleteTree removes every subkey and value but leaves the key
            // itself in place.
            if (RegDeleteTreeW(key.get(), nullptr) != ERROR_SUCCESS) return false;
        }
        // This removes the now empty key. Its result is ignored: success is judged by whether the
        // key can still be opened afterwards.
        RegDeleteKeyExW(rootOf(hive), wz(path), viewFlag(view), 0);
        return !keyExists(hive, path, view);
    }

    std::optional<RegistryData> readValue(RegistryHive hive, const std::u16string& path,
                                          std::u16string_view name, RegistryView view) override {
        Handle key;
        if (!openRaw(key, hive, path, KEY_QUERY_VALUE, view)) return std::nullopt;
        const std::u16string valueName(name);
        DWORD type = 0;
        DWORD size = 0;
        // The first pass uses an empty buffer to learn the size. For a 10-byte value, pass one
        // returns ERROR_MORE_DATA and sets size to 10, and pass two reads all 10 bytes. Four
        // passes allow for a value that grows between calls.
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::string bytes(size, '\0');
            const LONG status = RegQueryValueExW(key.get(), wz(valueName), nullptr, &type,
                                                 reinterpret_cast<BYTE*>(bytes.data()), &size);
            // A pass succeeds only if the reported size fits the buffer. The buffer is then
            // trimmed to the bytes actually written.
            if (status == ERROR_SUCCESS && size <= bytes.size()) {
                bytes.resize(size);
                return RegistryData{type, std::move(bytes)};
            }
            // Any other status, such as a missing value, gives nullopt, and so do four passes
            // without a fit.
            if (status != ERROR_MORE_DATA && status != ERROR_SUCCESS) return std::nullopt;
        }
        return std::nullopt;
    }

    bool writeValue(RegistryHive hive, const std::u16string& path, std::u16string_view name,
                    const RegistryData& data, RegistryView view) override {
        Handle key;
        if (!openRaw(key, hive, path, KEY_SET_VALUE, view)) return false;
        const std::u16string valueName(name);
        // The type and the bytes are stored exactly as given.
        return RegSetValueExW(key.get(), wz(valueName), 0, data.type,
                              reinterpret_cast<const BYTE*>(data.bytes.data()),
                              static_cast<DWORD>(data.bytes.size())) == ERROR_SUCCESS;
    }

    bool deleteValue(RegistryHive hive, const std::u16string& path, std::u16string_view name,
                     RegistryView view) override {
        Handle key;
        if (!openRaw(key, hive, path, KEY_SET_VALUE, view)) return false;
        const std::u16string valueName(name);
        return RegDeleteValueW(key.get(), wz(valueName)) == ERROR_SUCCESS;
    }

    std::vector<std::u16string> valueNames(RegistryHive hive, const std::u16string& path,
                                           RegistryView view) override {
        std::vector<std::u16string> names;
        Handle key;
        if (!openRaw(key, hive, path, KEY_QUERY_VALUE, view)) return names;
        // Enumeration stops at the first failure, which is the normal end of the list or an error,
        // and keeps the names already collected. length must be reset on each pass because the
        // call overwrites it with the name's length.
        for (DWORD index = 0;; ++index) {
            // 16384 wide characters covers the registry's longest value name.
            wchar_t name[16384];
            DWORD length = 16384;
            if (RegEnumValueW(key.get(), index, name, &length, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(reinterpret_cast<const char16_t*>(name), length);
        }
        return names;
    }

    std::vector<std::u16string> subkeyNames(RegistryHive hive, const std::u16string& path,
                                            RegistryView view) override {
        std::vector<std::u16string> names;
        Handle key;
        if (!openRaw(key, hive, path, KEY_ENUMERATE_SUB_KEYS, view)) return names;
        for (DWORD index = 0;; ++index) {
            // 256 covers the longest key name plus its terminator.
            wchar_t name[256];
            DWORD length = 256;
            if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(reinterpret_cast<const char16_t*>(name), length);
        }
        return names;
    }

  private:
    std::string location_;
};

}  // namespace

// Each call makes a new backend. Since every operation opens its key anew, the backend holds
// nothing besides its location.
std::shared_ptr<RegistryStoreState> makeRegistryBackend(std::string location) {
    return std::make_shared<SystemBackend>(std::move(location));
}

RegistryStore registry() {
    // The store is built once, with an empty location, on the first call. Initialisation of a
    // function-local static is thread-safe, and each caller gets a copy.
    static const RegistryStore store{std::string()};
    return store;
}

}  // namespace zirok::platform
