/*
 * Writes and removes the class-store keys of the two OPOS control objects, and maps a class id
 * back to its device class. kEntries holds one row per class. registerControls writes nine keys
 * for each row under HKLM\SOFTWARE\Classes, and each key gets only a default value.
 * unregisterControls deletes the three top keys of each row. classOfId compares ids through
 * sameId.
 */
#include "control-objects/control_registration.hpp"

#include <string>

#include "control-objects/opos_control.hpp"
#include "platform/ascii_case.hpp"

namespace zirok::controls {

namespace {

using platform::RegistryError;
using platform::RegistryHive;

constexpr std::u16string_view kClasses = u"SOFTWARE\\Classes\\";

struct Entry {
    DeviceClass deviceClass;
    std::u16string_view classId;
    std::u16string_view progId;
    std::u16string_view versionedProgId;
    std::u16string_view description;
};

constexpr Entry kEntries[] = {
    {DeviceClass::FiscalPrinter, kFiscalPrinterClassId, kFiscalPrinterProgId,
     kFiscalPrinterProgId111, u"OPOS FiscalPrinter Control"},
    {DeviceClass::CashDrawer, kCashDrawerClassId, kCashDrawerProgId, kCashDrawerProgId111,
     u"OPOS CashDrawer Control"},
};

// Drops one leading '{' and one trailing '}' from each side, each brace on its own, then compares
// ASCII letters without regard to case. For example, "ccb90042-b81e-11d2-ab74-0040054c3719}"
// matches the cash drawer's braced id.
bool sameId(std::string_view a, std::u16string_view b) {
    auto strip = [](auto s) {
        if (!s.empty() && s.front() == '{') s.remove_prefix(1);
        if (!s.empty() && s.back() == '}') s.remove_suffix(1);
        return s;
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Going through unsigned char keeps a byte of 0x80 or above at its value instead of
        // sign-extending it.
        const auto byte = static_cast<char16_t>(static_cast<unsigned char>(a[i]));
        if (platform::upperAscii(byte) != platform::upperAscii(b[i])) return false;
    }
    return true;
}

// The path is relative to SOFTWARE\Classes. RegistryError names the full key that could not be
// created.
void keyWithDefault(platform::RegistryStore& store, std::u16string_view path,
                    std::u16string_view value) {
    const std::u16string full = std::u16string(kClasses) + std::u16string(path);
    auto key = store.createKey(RegistryHive::LocalMachine, full);
    if (!key) throw RegistryError(u"Failed to create key '" + full + u"'");
    // An empty value name addresses the key's default value.
    key->writeString(std::u16string_view(), value);
}

}  // namespace

std::optional<DeviceClass> classOfId(std::string_view classId) {
    for (const Entry& e : kEntries) {
        if (sameId(classId, e.classId)) return e.deviceClass;
    }
    return std::nullopt;
}

// Nothing is rolled back: keys written before a throw stay in place.
void registerControls(platform::RegistryStore& store, std::u16string_view libraryPath) {
    for (const Entry& e : kEntries) {
        const std::u16string progId(e.progId), versioned(e.versionedProgId), id(e.classId);
        keyWithDefault(store, progId, e.description);
        keyWithDefault(store, progId + u"\\CLSID", id);
        // CurVer sends the version-independent ProgID on to the versioned one.
        keyWithDefault(store, progId + u"\\CurVer", versioned);
        keyWithDefault(store, versioned, e.description);
        keyWithDefault(store, versioned + u"\\CLSID", id);
        const std::u16string clsid = u"CLSID\\" + id;
        keyWithDefault(store, clsid, e.description);
        keyWithDefault(store, clsid + u"\\ProgID", versioned);
        keyWithDefault(store, clsid + u"\\VersionIndependentProgID", progId);
        // The library path the caller gives becomes the in-process server of the class id.
        keyWithDefault(store, clsid + u"\\InprocServer32", libraryPath);
    }
}

void unregisterControls(platform::RegistryStore& store) {
    for (const Entry& e : kEntries) {
        for (const std::u16string& path :
             {std::u16string(e.progId), std::u16string(e.versionedProgId),
              u"CLSID\\" + std::u16string(e.classId)}) {
            const std::u16string full = std::u16string(kClasses) + path;
            // A key that does not exist is skipped. Only a failed delete of an existing key
            // throws.
            if (store.keyExists(RegistryHive::LocalMachine, full) &&
                !store.deleteKey(RegistryHive::LocalMachine, full)) {
                throw RegistryError(u"Failed to delete key '" + full + u"'");
            }
        }
    }
}

}  // namespace zirok::controls
