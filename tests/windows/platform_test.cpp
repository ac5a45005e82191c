// The Windows backend of the platform layer on the system's own services:
// the registry through advapi32 (types, failures, order, text form), the
// 1251 and UTF-8 conversions, port names and library names.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/ansi_text.hpp"
#include "platform/library.hpp"
#include "platform/registry.hpp"
#include "platform/serial_ports.hpp"
#include "platform/unicode_text.hpp"
#include "tests/windows/wine_checks.hpp"

namespace {

using namespace zirok::platform;

// Runs f and returns the message of a RegistryError it throws, or "no failure" when it returns
// normally, so checks can compare exact error texts; an exception of any other type is not caught
// here and ends the test.
template <class F>
std::string failure(F&& f) {
    try {
        f();
    } catch (const RegistryError& e) {
        return e.what();
    }
    return "no failure";
}

// Every step works on the state left by the steps before it, so the scratch key is deleted first:
// values or subkeys left under it by an earlier run would change the listed names and subkeys.
void registryBackend(zirok::wine::Checks& checks) {
    RegistryStore store = registry();
    const std::u16string root = u"Software\\ZirokPlatformTest";
    store.deleteKey(RegistryHive::CurrentUser, root);
    auto key = store.createKey(RegistryHive::CurrentUser, root + u"\\A\\B");
    // Every later step dereferences the optional, so the function stops here when creation failed.
    if (!checks.check(key.has_value(), "createKey makes every level")) return;
    key->writeString(u"S", u"текст");
    key->writeInteger(u"I", 5);
    key->writeBinary(u"Bin", std::string("\x01\x02", 2));
    // The narrow overload stores byte text; the check below expects it to come back through the
    // Windows-1251 conversion as wide text.
    key->writeString(std::string_view("R"), std::string_view("\xcf\xf0\xe8\xe2\xe5\xf2"));
    checks.check(key->valueType(u"S") == RegistryType::String &&
                     key->valueType(u"I") == RegistryType::Integer &&
                     key->valueType(u"Bin") == RegistryType::Binary &&
                     key->valueType(u"none") == RegistryType::Absent,
                 "value types");
    // The integer is written as "I" and read as "i", which checks that value names are looked up
    // without regard to case.
    checks.check(key->readString(u"S") == u"текст" && key->readInteger(u"i") == 5 &&
                     key->readBinary(u"Bin") == std::string("\x01\x02", 2),
                 "values read back, names without regard to case");
    checks.check(key->readString(u"R") == u"Привет", "byte texts are Windows-1251");
    checks.check(key->readString(u"none").empty(), "a missing text reads empty");
    // The exact RegistryError texts are compared, so rewording them breaks these two checks.
    checks.check(failure([&] { key->readInteger(u"S"); }) == "Invalid data type for 'S'",
                 "an integer read of a text fails as the original's class library does");
    checks.check(failure([&] { key->readInteger(u"none"); }) == "Failed to get data for 'none'",
                 "a missing integer fails");
    // The system keeps its own order (Wine sorts by name).
    auto valueNames = key->valueNames();
    // Sorting first keeps the check independent of the order in which the registry lists values.
    std::sort(valueNames.begin(), valueNames.end());
    checks.check(valueNames == std::vector<std::u16string>{u"Bin", u"I", u"R", u"S"},
                 "every value listed");
    // The second delete of the same name must report false, since nothing is left to remove.
    checks.check(key->deleteValue(u"Bin") && !key->deleteValue(u"Bin"), "deleteValue");
    // Unlike createKey, openKey gives a key that this test expects to refuse writes with a
    // RegistryError.
    auto readOnly = store.openKey(RegistryHive::CurrentUser, root + u"\\A\\B");
    checks.check(readOnly && failure([&] { readOnly->writeInteger(u"I", 1); }) ==
                                 "Failed to set data for 'I'",
                 "a read-only key refuses writes");
    // C is made beside A so that the parent lists exactly two subkeys, expected in sorted order.
    store.createKey(RegistryHive::CurrentUser, root + u"\\C");
    auto parent = store.openKey(RegistryHive::CurrentUser, root);
    checks.check(parent && parent->subkeyNames() == std::vector<std::u16string>{u"A", u"C"},
                 "subkeys sorted");

    // The request uses the short hive name, but the section headers must spell the full one, and
    // rfind at position 0 is a prefix test for the header line; a dword is written as eight hex
    // digits, so 5 becomes 00000005.
    const std::string text = store.exportRegText("HKCU\\Software\\ZirokPlatformTest");
    checks.check(text.rfind("Windows Registry Editor Version 5.00\n", 0) == 0 &&
                     text.find("[HKEY_CURRENT_USER\\Software\\ZirokPlatformTest\\A\\B]") !=
                         std::string::npos &&
                     text.find("\"I\"=dword:00000005") != std::string::npos,
                 "export in the registry editor's text form");
    // A minus before a section name removes that key with its subtree, here A together with A\B;
    // the plain section creates D and sets N to 7.
    store.importRegText(
        "Windows Registry Editor Version 5.00\n\n"
        "[-HKEY_CURRENT_USER\\Software\\ZirokPlatformTest\\A]\n\n"
        "[HKEY_CURRENT_USER\\Software\\ZirokPlatformTest\\D]\n\"N\"=dword:00000007\n");
    checks.check(
        !store.keyExists(RegistryHive::CurrentUser, root + u"\\A") &&
            store.openKey(RegistryHive::CurrentUser, root + u"\\D")->readInteger(u"N") == 7,
        "import deletes and creates");
    // key was obtained before the import removed A\B, so exists() has to consult the registry at
    // the time of the call.
    checks.check(!key->exists(), "a key object sees its key deleted");
    // The first delete of the subtree reports true; the second finds nothing and reports false.
    checks.check(store.deleteKey(RegistryHive::CurrentUser, root) &&
                     !store.keyExists(RegistryHive::CurrentUser, root) &&
                     !store.deleteKey(RegistryHive::CurrentUser, root),
                 "deleteKey takes the subtree, once");
    // An empty path names the hive itself, which deleteKey must refuse to remove.
    checks.check(!store.deleteKey(RegistryHive::CurrentUser, u""), "a hive's root stays");
}

void texts(zirok::wine::Checks& checks) {
    checks.check(wideToAnsi(u"Привет €") == "\xcf\xf0\xe8\xe2\xe5\xf2 \x88",
                 "wide to Windows-1251");
    // A character that code page 1251 cannot represent becomes a single '?'.
    checks.check(wideToAnsi(u"漢") == "?", "what 1251 cannot hold becomes ?");
    checks.check(ansiToWide("\xd0\xee\xe7\xe0") == u"Роза", "Windows-1251 to wide");
    checks.check(utf8ToWide("\xd0\x9c\xd0\xb8\xd1\x80") == u"Мир" && !utf8ToWide("\xc3\x28"),
                 "UTF-8 to wide, invalid bytes refused");
    checks.check(wideToUtf8(std::u16string(1, char16_t(0xD800))) == "\xef\xbf\xbd",
                 "an unpaired surrogate becomes U+FFFD");
}

void names(zirok::wine::Checks& checks) {
    // The lookup ignores case and prefixes the device namespace, so "com7" gives \\.\COM7; COM0
    // and names that are not COM ports give an empty string.
    checks.check(serialPortDevice("com7") == "\\\\.\\COM7" && serialPortDevice("COM0").empty() &&
                     serialPortDevice("LPT1").empty(),
                 "port names lead to devices");
    // Two known names get their own fixed spelling and case; any other name is kept as it is, with
    // ".dll" appended.
    checks.check(libraryFileName("comdll") == "COMDLL.DLL" &&
                     libraryFileName("quillog") == "Quillog.dll" &&
                     libraryFileName("other") == "other.dll",
                 "library file names");
    std::string error;
    // The failure must come with a non-empty reason in the error out-parameter.
    checks.check(!Library::load("NoSuchLibrary.dll", &error) && !error.empty(),
                 "a missing library fails with a reason");
}

}  // namespace

// All three groups report to one Checks object, whose finish() gives the process exit code.
int main() {
    zirok::wine::Checks checks("platform_test");
    registryBackend(checks);
    texts(checks);
    names(checks);
    return checks.finish();
}
