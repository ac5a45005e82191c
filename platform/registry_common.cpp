// The registry over any backend: its failures, the hive names, the typed
// reads and writes, keys by path, the registry-editor text, and the
// byte-text forms of the calls, which are the wide calls with Windows-1251
// names and texts. The backend only moves keys and raw values.
#include <algorithm>
#include <array>

#include "platform/ansi_text.hpp"
#include "platform/reg_file.hpp"
#include "platform/registry.hpp"
#include "platform/registry_backend.hpp"
#include "platform/registry_failures.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::platform {

RegistryError::RegistryError(const std::u16string& message)
    : std::runtime_error(wideToUtf8(message)), message_(message) {}

const char* hiveName(RegistryHive hive) {
    return hive == RegistryHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// The byte-name overloads convert the Windows-1251 name to the wide form and call the wide
// overload. Only readString converts its result back, because integers, raw bytes and RegistryData
// carry no text encoding.
RegistryType RegistryKey::valueType(std::string_view name) const {
    return valueType(ansiToWide(name));
}
bool RegistryKey::valueExists(std::string_view name) const {
    return valueExists(ansiToWide(name));
}
std::string RegistryKey::readString(std::string_view name) const {
    return wideToAnsi(readString(ansiToWide(name)));
}
std::int32_t RegistryKey::readInteger(std::string_view name) const {
    return readInteger(ansiToWide(name));
}
std::string RegistryKey::readBinary(std::string_view name) const {
    return readBinary(ansiToWide(name));
}
std::optional<RegistryData> RegistryKey::readData(std::string_view name) const {
    return readData(ansiToWide(name));
}
// Both the name and the text are converted, so the stored value is the wide string of the
// Windows-1251 text.
void RegistryKey::writeString(std::string_view name, std::string_view text) {
    writeString(ansiToWide(name), ansiToWide(text));
}
void RegistryKey::writeInteger(std::string_view name, std::int32_t value) {
    writeInteger(ansiToWide(name), value);
}
// The bytes pass through unchanged; only the name is converted.
void RegistryKey::writeBinary(std::string_view name, std::string_view bytes) {
    writeBinary(ansiToWide(name), bytes);
}
void RegistryKey::writeData(std::string_view name, const RegistryData& data) {
    writeData(ansiToWide(name), data);
}
bool RegistryKey::deleteValue(std::string_view name) {
    return deleteValue(ansiToWide(name));
}

// The copy shares state_ with this store, so both see the same backend. Only the view on which
// later calls are located differs.
RegistryStore RegistryStore::inView(RegistryView view) const {
    RegistryStore other = *this;
    other.view_ = view;
    return other;
}

// Native resolves to this build's own word size: sizeof(void*) is 8 on a 64-bit build, giving 64.
int RegistryStore::viewBits() const {
    switch (view_) {
        case RegistryView::Bits32:
            return 32;
        case RegistryView::Bits64:
            return 64;
        case RegistryView::Native:
            break;
    }
    return sizeof(void*) == 8 ? 64 : 32;
}

std::optional<RegistryKey> RegistryStore::openKey(RegistryHive hive, std::string_view path,
                                                  RegistryAccess access) const {
    return openKey(hive, ansiToWide(path), access);
}
std::optional<RegistryKey> RegistryStore::createKey(RegistryHive hive, std::string_view path) {
    return createKey(hive, ansiToWide(path));
}
bool RegistryStore::keyExists(RegistryHive hive, std::string_view path) const {
    return keyExists(hive, ansiToWide(path));
}
bool RegistryStore::deleteKey(RegistryHive hive, std::string_view path) {
    return deleteKey(hive, ansiToWide(path));
}

// stringData builds the stored string form that dataText reads back.
void RegistryKey::writeString(std::u16string_view name, std::u16string_view text) {
    write(name, regfile::stringData(text));
}

// The signed value is reinterpreted as unsigned, so -1 is stored as 0xFFFFFFFF and readInteger
// turns it back into -1.
void RegistryKey::writeInteger(std::u16string_view name, std::int32_t value) {
    write(name, regfile::integerData(static_cast<std::uint32_t>(value)));
}

void RegistryKey::writeBinary(std::u16string_view name, std::string_view bytes) {
    write(name, {kRegBinary, std::string(bytes)});
}

void RegistryKey::writeData(std::u16string_view name, const RegistryData& data) {
    write(name, data);
}

// This gives messages such as "Invalid data type for 'AutoZ'", with the name quoted as given.
std::u16string quotedName(const char16_t* what, std::u16string_view name) {
    return std::u16string(what) + u"'" + std::u16string(name) + u"'";
}

[[noreturn]] void invalidType(std::u16string_view name) {
    throw RegistryError(quotedName(u"Invalid data type for ", name));
}
[[noreturn]] void noData(std::u16string_view name) {
    throw RegistryError(quotedName(u"Failed to get data for ", name));
}
[[noreturn]] void cannotSet(std::u16string_view name) {
    throw RegistryError(quotedName(u"Failed to set data for ", name));
}

// ---- the backend's defaults

std::u16string RegistryStoreState::locate(RegistryHive, std::u16string path, RegistryView) {
    // The default leaves the path unchanged, for a backend whose system places the views itself.
    return path;
}

namespace {

// Copies the key at `path` and its subtree into `hive`, for the text form.
void copyTree(RegistryStoreState& store, regfile::Hive& hive, RegistryHive which,
              const std::u16string& path, RegistryView view) {
    // A key that does not open for reading is left out together with its subtree; the copy goes on
    // without it.
    if (!store.canOpen(which, path, RegistryAccess::ReadOnly, view)) return;
    // ensureKey also adds the missing parent levels, which Hive requires of every key.
    regfile::Key& copy = regfile::ensureKey(hive, path);
    for (const std::u16string& name : store.valueNames(which, path, view)) {
        // A listed name whose read gives nothing is left out of the copy.
        if (auto data = store.readValue(which, path, name, view))
            regfile::setValue(copy, name, *data);
    }
    // Under the root, whose path is empty, no separator is added: "" and "SOFTWARE" give
    // "SOFTWARE", and then "SOFTWARE\Classes".
    for (const std::u16string& sub : store.subkeyNames(which, path, view))
        copyTree(store, hive, which, path.empty() ? sub : path + u'\\' + sub, view);
}

}  // namespace

std::shared_ptr<const regfile::Hive> RegistryStoreState::snapshot(RegistryHive hive,
                                                                  const std::u16string& path,
                                                                  RegistryView view) {
    // A fresh Hive already holds its root, so the copy of a key below the root still has every
    // level above it.
    auto content = std::make_shared<regfile::Hive>();
    copyTree(*this, *content, hive, path, view);
    return content;
}

// Returning false makes importRegText apply the operations one by one through the public calls.
bool RegistryStoreState::applyAtOnce(const std::vector<regfile::Operation>&) {
    return false;
}

std::string RegistryStoreState::damage(RegistryHive) {
    return {};
}

// ---- RegistryKey

bool RegistryKey::exists() const {
    // The backend is asked on every call, so a deletion by another process shows at once.
    return store_->keyExists(hive_, path_, view_);
}

RegistryType RegistryKey::valueType(std::u16string_view name) const {
    const auto data = store_->readValue(hive_, path_, name, view_);
    return data ? regfile::typeOf(*data) : RegistryType::Absent;
}

bool RegistryKey::valueExists(std::u16string_view name) const {
    return store_->readValue(hive_, path_, name, view_).has_value();
}

std::u16string RegistryKey::readString(std::u16string_view name) const {
    const auto data = store_->readValue(hive_, path_, name, view_);
    // A missing value reads as empty, but a present value of the wrong type raises. Expandable
    // strings read like plain ones.
    if (!data) return {};
    if (data->type != kRegSz && data->type != kRegExpandSz) invalidType(name);
    return regfile::dataText(*data);
}

std::int32_t RegistryKey::readInteger(std::u16string_view name) const {
    const auto data = store_->readValue(hive_, path_, name, view_);
    if (!data) noData(name);
    // Integer is the type only for data of exactly four bytes, so the indices 0 to 3 below are in
    // range.
    if (regfile::typeOf(*data) != RegistryType::Integer) invalidType(name);
    std::uint32_t value = 0;
    // The bytes are assembled little-endian from the last one down: 78 56 34 12 gives 0x12345678.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(data->bytes[i]);
    // Values above 0x7FFFFFFF come back negative.
    return static_cast<std::int32_t>(value);
}

std::string RegistryKey::readBinary(std::u16string_view name) const {
    auto data = store_->readValue(hive_, path_, name, view_);
    if (!data) noData(name);
    const RegistryType type = regfile::typeOf(*data);
    // REG_EXPAND_SZ is refused explicitly because typeOf reports it as Other, yet it reads as a
    // string.
    if (data->type == kRegExpandSz || (type != RegistryType::Binary && type != RegistryType::Other))
        invalidType(name);
    return std::move(data->bytes);
}

std::optional<RegistryData> RegistryKey::readData(std::u16string_view name) const {
    return store_->readValue(hive_, path_, name, view_);
}

void RegistryKey::write(std::u16string_view name, RegistryData data) {
    // Both checks come before the backend is touched. A name the text form could not carry back
    // raises the same "Failed to set data" as a read-only key.
    if (!writable() || !regfile::validName(name)) cannotSet(name);
    if (!store_->writeValue(hive_, path_, name, data, view_)) cannotSet(name);
}

bool RegistryKey::deleteValue(std::u16string_view name) {
    // A read-only key returns false without asking the store.
    return writable() && store_->deleteValue(hive_, path_, name, view_);
}

std::vector<std::u16string> RegistryKey::valueNames() const {
    return store_->valueNames(hive_, path_, view_);
}

std::vector<std::u16string> RegistryKey::subkeyNames() const {
    std::vector<std::u16string> names = store_->subkeyNames(hive_, path_, view_);
    // Comparing folded names gives a case-insensitive order, whatever order the backend returned.
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return regfile::fold(a) < regfile::fold(b); });
    return names;
}

// ---- RegistryStore

namespace {

// LocalMachine comes first, so exports and damage reports list it before CurrentUser.
constexpr std::array<RegistryHive, 2> kHives = {RegistryHive::LocalMachine,
                                                RegistryHive::CurrentUser};

}  // namespace

RegistryStore::RegistryStore(std::string location)
    : state_(makeRegistryBackend(std::move(location))) {}

const std::string& RegistryStore::folder() const {
    return state_->location();
}

std::optional<std::u16string> RegistryStore::located(RegistryHive hive,
                                                     std::u16string_view path) const {
    // An invalid path stops here, before the backend locates anything.
    auto normalised = regfile::normalisePath(path);
    if (!normalised) return std::nullopt;
    return state_->locate(hive, std::move(*normalised), view_);
}

std::optional<RegistryKey> RegistryStore::openKey(RegistryHive hive, std::u16string_view path,
                                                  RegistryAccess access) const {
    auto normalised = located(hive, path);
    // canOpen rejects missing keys and, for ReadWrite, a store that cannot be written.
    if (!normalised || !state_->canOpen(hive, *normalised, access, view_)) return std::nullopt;
    return RegistryKey(state_, hive, std::move(*normalised), access, view_);
}

std::optional<RegistryKey> RegistryStore::createKey(RegistryHive hive, std::u16string_view path) {
    auto normalised = located(hive, path);
    if (!normalised || !state_->createKey(hive, *normalised, view_)) return std::nullopt;
    return RegistryKey(state_, hive, std::move(*normalised), RegistryAccess::ReadWrite, view_);
}

bool RegistryStore::keyExists(RegistryHive hive, std::u16string_view path) const {
    auto normalised = located(hive, path);
    return normalised && state_->keyExists(hive, *normalised, view_);
}

bool RegistryStore::deleteKey(RegistryHive hive, std::u16string_view path) {
    auto normalised = located(hive, path);
    // The empty normalised path is the hive's root, which is never deleted.
    if (!normalised || normalised->empty()) return false;
    return state_->deleteKey(hive, *normalised, view_);
}

RegistryImportReport RegistryStore::importRegText(std::string_view text) {
    regfile::ParsedText parsed = regfile::parse(text);
    // On false the backend has done nothing, so each operation is replayed through the public
    // calls below.
    if (!state_->applyAtOnce(parsed.operations)) {
        for (const regfile::Operation& op : parsed.operations) {
            bool done = true;
            switch (op.kind) {
                case regfile::Operation::CreateKey:
                    done = createKey(op.hive, op.path).has_value();
                    break;
                case regfile::Operation::DeleteKey:
                    // Deleting a key that is already missing counts as done, so "[-KEY]" for an
                    // absent key does not fail the import.
                    done = !keyExists(op.hive, op.path) || deleteKey(op.hive, op.path);
                    break;
                case regfile::Operation::SetValue: {
                    // A value line creates its key first, as its section would.
                    auto key = createKey(op.hive, op.path);
                    done = key.has_value();
                    // writeData raises RegistryError itself when the value cannot be stored.
                    if (key) key->writeData(op.name, op.data);
                    break;
                }
                // A missing key or value is not a failure here; done stays true.
                case regfile::Operation::DeleteValue:
                    if (auto key = openKey(op.hive, op.path, RegistryAccess::ReadWrite))
                        key->deleteValue(op.name);
                    break;
            }
            // The first failure stops the import; operations applied before it remain in the
            // store.
            if (!done) throw RegistryError(u"Cannot store the imported keys");
        }
    }
    // Each operation is one section or value line taken from the text, so their count is the
    // used-line count.
    const std::size_t used = parsed.operations.size();
    return {std::move(parsed.skippedLines), used};
}

std::string RegistryStore::exportRegText(std::string_view key) const {
    // The header line is followed by a blank line before the first section.
    std::string text = std::string(regfile::kHeader) + "\n";
    if (key.empty()) {
        for (RegistryHive hive : kHives)
            text += regfile::formatTree(*state_->snapshot(hive, u"", view_), hive, u"");
        return text;
    }
    const auto wide = utf8ToWide(key);
    if (!wide) throw RegistryError(u"Registry key name is not UTF-8 text");
    const std::u16string_view name = *wide;
    // The hive name runs to the first separator. Without one, the whole text names the hive and
    // the path is its root: "HKLM\SOFTWARE\X" gives "HKLM" and "SOFTWARE\X".
    const std::size_t slash = name.find(u'\\');
    const auto hive = regfile::hiveFromName(name.substr(0, slash));
    if (!hive) throw RegistryError(quotedName(u"Unknown registry hive in ", name));
    const auto path = regfile::normalisePath(
        slash == std::u16string_view::npos ? std::u16string_view() : name.substr(slash + 1));
    // Existence is checked first because a snapshot of a missing key would export nothing instead
    // of raising.
    if (!path || !state_->keyExists(*hive, *path, view_))
        throw RegistryError(quotedName(u"Registry key not found: ", name));
    const auto content = state_->snapshot(*hive, *path, view_);
    // formatTree takes the folded path because Hive keys are folded paths.
    return text + regfile::formatTree(*content, *hive, regfile::fold(*path));
}

std::string RegistryStore::damage() const {
    std::string text;
    for (RegistryHive hive : kHives) {
        const std::string found = state_->damage(hive);
        if (found.empty()) continue;
        // Reports of both hives are joined with "; ".
        if (!text.empty()) text += "; ";
        text += found;
    }
    return text;
}

}  // namespace zirok::platform
