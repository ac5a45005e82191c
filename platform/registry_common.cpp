// The parts of the registry every backend shares: its failure, the hive
// names, and the byte-text forms of the calls, which are the wide calls with
// Windows-1251 names and texts.
#include "platform/ansi_text.hpp"
#include "platform/reg_file.hpp"
#include "platform/registry.hpp"
#include "platform/registry_failures.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::platform {

RegistryError::RegistryError(const std::u16string& message)
    : std::runtime_error(wideToUtf8(message)), message_(message) {}

const char* hiveName(RegistryHive hive) {
    return hive == RegistryHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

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
void RegistryKey::writeString(std::string_view name, std::string_view text) {
    writeString(ansiToWide(name), ansiToWide(text));
}
void RegistryKey::writeInteger(std::string_view name, std::int32_t value) {
    writeInteger(ansiToWide(name), value);
}
void RegistryKey::writeBinary(std::string_view name, std::string_view bytes) {
    writeBinary(ansiToWide(name), bytes);
}
void RegistryKey::writeData(std::string_view name, const RegistryData& data) {
    writeData(ansiToWide(name), data);
}
bool RegistryKey::deleteValue(std::string_view name) {
    return deleteValue(ansiToWide(name));
}

RegistryStore RegistryStore::inView(RegistryView view) const {
    RegistryStore other = *this;
    other.view_ = view;
    return other;
}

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

// The typed writes are the same over every backend's raw write.
void RegistryKey::writeString(std::u16string_view name, std::u16string_view text) {
    write(name, regfile::stringData(text));
}

void RegistryKey::writeInteger(std::u16string_view name, std::int32_t value) {
    write(name, regfile::integerData(static_cast<std::uint32_t>(value)));
}

void RegistryKey::writeBinary(std::u16string_view name, std::string_view bytes) {
    write(name, {kRegBinary, std::string(bytes)});
}

void RegistryKey::writeData(std::u16string_view name, const RegistryData& data) {
    write(name, data);
}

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

}  // namespace zirok::platform
