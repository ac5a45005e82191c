// The registry on the system's own registry (advapi32). A key object holds
// its path and opens the key for each call, so it always sees the latest
// state and notices a key another process deleted.
#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/reg_file.hpp"
#include "platform/registry.hpp"
#include "platform/registry_failures.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::platform {

class RegistryStoreState {
  public:
    explicit RegistryStoreState(std::string location) : location_(std::move(location)) {}
    const std::string& location() const { return location_; }

  private:
    std::string location_;
};

namespace {

constexpr std::array<RegistryHive, 2> kHives = {RegistryHive::LocalMachine,
                                                RegistryHive::CurrentUser};

HKEY rootOf(RegistryHive hive) {
    return hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

const wchar_t* wz(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// An open key, closed on every way out.
class Handle {
  public:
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
    return RegOpenKeyExW(rootOf(hive), wz(path), 0, access | viewFlag(view), handle.out()) ==
           ERROR_SUCCESS;
}

std::optional<RegistryData> lookUp(RegistryHive hive, const std::u16string& path,
                                   std::u16string_view name, RegistryView view) {
    Handle key;
    if (!openRaw(key, hive, path, KEY_QUERY_VALUE, view)) return std::nullopt;
    const std::u16string valueName(name);
    DWORD type = 0;
    DWORD size = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string bytes(size, '\0');
        const LONG status = RegQueryValueExW(key.get(), wz(valueName), nullptr, &type,
                                             reinterpret_cast<BYTE*>(bytes.data()), &size);
        if (status == ERROR_SUCCESS && size <= bytes.size()) {
            bytes.resize(size);
            return RegistryData{type, std::move(bytes)};
        }
        if (status != ERROR_MORE_DATA && status != ERROR_SUCCESS) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool RegistryKey::exists() const {
    Handle key;
    return openRaw(key, hive_, path_, KEY_QUERY_VALUE, view_);
}

RegistryType RegistryKey::valueType(std::u16string_view name) const {
    const auto data = lookUp(hive_, path_, name, view_);
    return data ? regfile::typeOf(*data) : RegistryType::Absent;
}

bool RegistryKey::valueExists(std::u16string_view name) const {
    return lookUp(hive_, path_, name, view_).has_value();
}

std::u16string RegistryKey::readString(std::u16string_view name) const {
    const auto data = lookUp(hive_, path_, name, view_);
    if (!data) return {};
    if (data->type != kRegSz && data->type != kRegExpandSz) invalidType(name);
    return regfile::dataText(*data);
}

std::int32_t RegistryKey::readInteger(std::u16string_view name) const {
    const auto data = lookUp(hive_, path_, name, view_);
    if (!data) noData(name);
    if (regfile::typeOf(*data) != RegistryType::Integer) invalidType(name);
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(data->bytes[i]);
    return static_cast<std::int32_t>(value);
}

std::string RegistryKey::readBinary(std::u16string_view name) const {
    auto data = lookUp(hive_, path_, name, view_);
    if (!data) noData(name);
    const RegistryType type = regfile::typeOf(*data);
    if (data->type == kRegExpandSz || (type != RegistryType::Binary && type != RegistryType::Other))
        invalidType(name);
    return std::move(data->bytes);
}

std::optional<RegistryData> RegistryKey::readData(std::u16string_view name) const {
    return lookUp(hive_, path_, name, view_);
}

void RegistryKey::write(std::u16string_view name, RegistryData data) {
    if (!writable() || !regfile::validName(name)) cannotSet(name);
    Handle key;
    if (!openRaw(key, hive_, path_, KEY_SET_VALUE, view_)) cannotSet(name);
    const std::u16string valueName(name);
    if (RegSetValueExW(key.get(), wz(valueName), 0, data.type,
                       reinterpret_cast<const BYTE*>(data.bytes.data()),
                       static_cast<DWORD>(data.bytes.size())) != ERROR_SUCCESS)
        cannotSet(name);
}

bool RegistryKey::deleteValue(std::u16string_view name) {
    if (!writable()) return false;
    Handle key;
    if (!openRaw(key, hive_, path_, KEY_SET_VALUE, view_)) return false;
    const std::u16string valueName(name);
    return RegDeleteValueW(key.get(), wz(valueName)) == ERROR_SUCCESS;
}

// Values come in the system's order; subkeys are sorted as the interface
// promises.
std::vector<std::u16string> RegistryKey::valueNames() const {
    std::vector<std::u16string> names;
    Handle key;
    if (!openRaw(key, hive_, path_, KEY_QUERY_VALUE, view_)) return names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD length = 16384;
        if (RegEnumValueW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(reinterpret_cast<const char16_t*>(name), length);
    }
    return names;
}

std::vector<std::u16string> RegistryKey::subkeyNames() const {
    std::vector<std::u16string> names;
    Handle key;
    if (!openRaw(key, hive_, path_, KEY_ENUMERATE_SUB_KEYS, view_)) return names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(reinterpret_cast<const char16_t*>(name), length);
    }
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return regfile::fold(a) < regfile::fold(b); });
    return names;
}

// ---- RegistryStore

RegistryStore::RegistryStore(std::string location)
    : state_(std::make_shared<RegistryStoreState>(std::move(location))) {}

const std::string& RegistryStore::folder() const {
    return state_->location();
}

std::optional<std::u16string> RegistryStore::located(RegistryHive, std::u16string_view path) const {
    return regfile::normalisePath(path);
}

std::optional<RegistryKey> RegistryStore::openKey(RegistryHive hive, std::u16string_view path,
                                                  RegistryAccess access) const {
    auto normalised = located(hive, path);
    if (!normalised) return std::nullopt;
    Handle key;
    const REGSAM sam = access == RegistryAccess::ReadWrite ? KEY_READ | KEY_WRITE : KEY_READ;
    if (!openRaw(key, hive, *normalised, sam, view_)) return std::nullopt;
    return RegistryKey(state_, hive, std::move(*normalised), access, view_);
}

std::optional<RegistryKey> RegistryStore::createKey(RegistryHive hive, std::u16string_view path) {
    auto normalised = located(hive, path);
    if (!normalised) return std::nullopt;
    Handle key;
    if (RegCreateKeyExW(rootOf(hive), wz(*normalised), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE | viewFlag(view_), nullptr, key.out(),
                        nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    return RegistryKey(state_, hive, std::move(*normalised), RegistryAccess::ReadWrite, view_);
}

bool RegistryStore::keyExists(RegistryHive hive, std::u16string_view path) const {
    auto normalised = located(hive, path);
    Handle key;
    return normalised && openRaw(key, hive, *normalised, KEY_QUERY_VALUE, view_);
}

bool RegistryStore::deleteKey(RegistryHive hive, std::u16string_view path) {
    auto normalised = located(hive, path);
    if (!normalised || normalised->empty()) return false;
    {
        // RegDeleteTree takes no view: the key is opened in this view, and
        // its subkeys and values go through that handle.
        Handle key;
        if (!openRaw(key, hive, *normalised, KEY_ALL_ACCESS, view_)) return false;
        if (RegDeleteTreeW(key.get(), nullptr) != ERROR_SUCCESS) return false;
    }
    RegDeleteKeyExW(rootOf(hive), wz(*normalised), viewFlag(view_), 0);
    return !keyExists(hive, *normalised);
}

namespace {

// Copies the key at `path` and its subtree into `hive`, for the text form.
void copyTree(regfile::Hive& hive, RegistryHive which, const std::u16string& path,
              const RegistryStore& store) {
    auto key = store.openKey(which, path);
    if (!key) return;
    regfile::Key& copy = regfile::ensureKey(hive, path);
    for (const std::u16string& name : key->valueNames()) {
        if (auto data = key->readData(name)) regfile::setValue(copy, name, *data);
    }
    for (const std::u16string& sub : key->subkeyNames()) {
        copyTree(hive, which, path.empty() ? sub : path + u'\\' + sub, store);
    }
}

}  // namespace

RegistryImportReport RegistryStore::importRegText(std::string_view text) {
    regfile::ParsedText parsed = regfile::parse(text);
    for (const regfile::Operation& op : parsed.operations) {
        bool done = true;
        switch (op.kind) {
            case regfile::Operation::CreateKey:
                done = createKey(op.hive, op.path).has_value();
                break;
            case regfile::Operation::DeleteKey:
                done = !keyExists(op.hive, op.path) || deleteKey(op.hive, op.path);
                break;
            case regfile::Operation::SetValue: {
                auto key = createKey(op.hive, op.path);
                done = key.has_value();
                if (key) key->writeData(op.name, op.data);
                break;
            }
            case regfile::Operation::DeleteValue:
                if (auto key = openKey(op.hive, op.path, RegistryAccess::ReadWrite))
                    key->deleteValue(op.name);
                break;
        }
        if (!done) throw RegistryError(u"Cannot store the imported keys");
    }
    const std::size_t used = parsed.operations.size();
    return {std::move(parsed.skippedLines), used};
}

// The system keeps the registry itself: there is no store file to be damaged.
std::string RegistryStore::damage() const {
    return {};
}

std::string RegistryStore::exportRegText(std::string_view key) const {
    std::string text = std::string(regfile::kHeader) + "\n";
    if (key.empty()) {
        for (RegistryHive hive : kHives) {
            regfile::Hive content;
            copyTree(content, hive, u"", *this);
            text += regfile::formatTree(content, hive, u"");
        }
        return text;
    }
    const auto wide = utf8ToWide(key);
    if (!wide) throw RegistryError(u"Registry key name is not UTF-8 text");
    const std::u16string_view name = *wide;
    const std::size_t slash = name.find(u'\\');
    const auto hive = regfile::hiveFromName(name.substr(0, slash));
    if (!hive) throw RegistryError(quotedName(u"Unknown registry hive in ", name));
    const auto path = regfile::normalisePath(
        slash == std::u16string_view::npos ? std::u16string_view() : name.substr(slash + 1));
    if (!path || !keyExists(*hive, *path))
        throw RegistryError(quotedName(u"Registry key not found: ", name));
    regfile::Hive content;
    copyTree(content, *hive, *path, *this);
    return text + regfile::formatTree(content, *hive, regfile::fold(*path));
}

RegistryStore registry() {
    static const RegistryStore store{std::string()};
    return store;
}

}  // namespace zirok::platform
