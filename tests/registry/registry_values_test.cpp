// Keys and typed values through the store's files: what one store object
// writes, a fresh one (another process) reads back exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>

#include "tests/registry/scratch_home.hpp"

namespace zirok::platform::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The key path shared by most tests; device() creates it in the local-machine hive.
constexpr char16_t kDevice[] = u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok";

// Packs each int into one char, so 0xFF becomes the byte 255 and raw data can be written as a byte
// list.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

class RegistryValues : public ScratchHome {
  protected:
    // Creates the device key through a fresh store and hands back its key object for writing.
    RegistryKey device() {
        auto key = store().createKey(HKLM, kDevice);
        EXPECT_TRUE(key);
        return *key;
    }
};

// Writes each raw value, including ones the typed readers reject, then reads all of them back
// through a new store object, so every byte must have survived the text file.
TEST_F(RegistryValues, EveryTypeComesBackByteForByteFromTheFile) {
    // name is the value name, data its raw type and bytes, and type the class that valueType
    // should report for them.
    struct Case {
        std::u16string name;
        RegistryData data;
        RegistryType type;
    };
    std::string longBinary;
    for (int i = 0; i < 300; ++i) longBinary += static_cast<char>(i);
    // ShortDword shows that a dword of the wrong length is classed Other, not Integer.
    // Unterminated lacks the closing zero pair, Surrogate holds a lone surrogate unit, and Big
    // uses the largest positive type number.
    const std::vector<Case> cases = {
        {u"", {kRegSz, bytes({'Z', 0, 'i', 0, 0, 0})}, RegistryType::String},
        {u"Description",
         {kRegSz, bytes({0x24, 0x04, 0x38, 0x04, 0x41, 0x04, 0, 0})},
         RegistryType::String},
        {u"Service", {kRegSz, bytes({'C', 0, '\\', 0, '"', 0, 0, 0})}, RegistryType::String},
        {u"Lines", {kRegSz, bytes({'a', 0, '\n', 0, 'b', 0, 0, 0})}, RegistryType::String},
        {u"Empty", {kRegSz, bytes({0, 0})}, RegistryType::String},
        {u"Unterminated", {kRegSz, bytes({'a', 0})}, RegistryType::String},
        {u"Surrogate", {kRegSz, bytes({0x00, 0xD8, 0, 0})}, RegistryType::String},
        {u"Debug", {kRegDword, bytes({0xFF, 0xFF, 0xFF, 0xFF})}, RegistryType::Integer},
        {u"Zero", {kRegDword, bytes({0, 0, 0, 0})}, RegistryType::Integer},
        {u"ShortDword", {kRegDword, bytes({1, 2})}, RegistryType::Other},
        {u"Blob", {kRegBinary, bytes({0, 1, 0, 0xFF})}, RegistryType::Binary},
        {u"NoBytes", {kRegBinary, ""}, RegistryType::Binary},
        {u"Long", {kRegBinary, longBinary}, RegistryType::Binary},
        {u"Multi", {kRegMultiSz, bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})}, RegistryType::Other},
        {u"Expand", {kRegExpandSz, bytes({'%', 0, 0, 0})}, RegistryType::Other},
        {u"Big", {0x7FFFFFFF, bytes({9})}, RegistryType::Other},
        {u"Name \"with\" \\ quotes", {kRegNone, ""}, RegistryType::Other},
    };
    RegistryKey key = device();
    for (const Case& c : cases) key.writeData(c.name, c.data);

    // A fresh store object knows only the file, so these checks test the file form.
    auto again = store().openKey(HKLM, kDevice);
    ASSERT_TRUE(again);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(again->readData(c.name), c.data);
        EXPECT_EQ(again->valueType(c.name), c.type);
    }
    // readString drops the terminating zero pair.
    EXPECT_EQ(again->readString(u"Description"), u"Фис");
    EXPECT_EQ(again->readString(u"Lines"), u"a\nb");
    // All four bytes set read back as -1, so readInteger treats the dword as signed.
    EXPECT_EQ(again->readInteger(u"Debug"), -1);
    EXPECT_EQ(again->readBinary(u"Blob"), bytes({0, 1, 0, 0xFF}));

    // The file reads like a registry editor export, one line per value.
    const std::string file = readFile(hiveFile());
    // In the text, strings drop their terminator and escape backslash and quote. A dword is eight
    // lower-case hex digits, empty binary is hex: with nothing after it, and other types carry
    // their type number in hex inside hex(...).
    for (const char* line :
         {"@=\"Zi\"\n", "\"Description\"=\"Фис\"\n", "\"Service\"=\"C\\\\\\\"\"\n",
          "\"Debug\"=dword:ffffffff\n", "\"Blob\"=hex:00,01,00,ff\n", "\"NoBytes\"=hex:\n",
          "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n", "\"Big\"=hex(7fffffff):09\n",
          "\"Name \\\"with\\\" \\\\ quotes\"=hex(0):\n"})
        EXPECT_THAT(file, HasSubstr(line));
    // rfind at position 0 is a starts-with test: the file opens with the header, a blank line and
    // the implied SOFTWARE section.
    EXPECT_EQ(
        file.rfind("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n", 0),
        0u);
}

// The typed writers produce the byte layouts Windows uses: UTF-16 with a closing zero pair,
// little-endian dwords, and true as dword 1.
TEST_F(RegistryValues, TypedWritersStoreWindowsLayouts) {
    RegistryKey key = device();
    key.writeString(u"Port", u"USB");
    key.writeInteger(u"Timeout", 0x01020304);
    key.writeBool(u"AutoZ", true);
    key.writeBinary(u"Raw", bytes({0, 7}));
    EXPECT_EQ(key.readData(u"Port"), (RegistryData{kRegSz, bytes({'U', 0, 'S', 0, 'B', 0, 0, 0})}));
    // 0x01020304 is stored low byte first, hence 4, 3, 2, 1.
    EXPECT_EQ(key.readData(u"Timeout"), (RegistryData{kRegDword, bytes({4, 3, 2, 1})}));
    EXPECT_EQ(key.readData(u"AutoZ"), (RegistryData{kRegDword, bytes({1, 0, 0, 0})}));
    EXPECT_EQ(key.readData(u"Raw"), (RegistryData{kRegBinary, bytes({0, 7})}));

    // Writing another type replaces the value in place.
    key.writeInteger(u"Port", 3);
    EXPECT_EQ(key.valueType(u"Port"), RegistryType::Integer);
    // Port keeps its first place in the value order after the type change.
    EXPECT_THAT(key.valueNames(), ElementsAre(u"Port", u"Timeout", u"AutoZ", u"Raw"));
}

// Key and value names match without regard to case, Cyrillic included, and each stored name keeps
// the spelling it was first written with.
TEST_F(RegistryValues, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    RegistryKey key = device();
    key.writeInteger(u"AutoZ", 1);
    // This lands on AutoZ and replaces its 1 with 0 instead of adding a second value.
    key.writeInteger(u"autoz", 0);
    auto pays = store().createKey(HKLM, std::u16string(kDevice) + u"\\Pays");
    pays->writeInteger(u"Наличные", 0);
    // ё and Ё lie outside the main Cyrillic letter range, so this checks that case folding covers
    // them too.
    pays->writeInteger(u"ёлка", 1);

    auto other =
        store().openKey(HKLM, u"software\\oleforretail\\serviceopos\\FISCALPRINTER\\zirok");
    ASSERT_TRUE(other);
    EXPECT_THAT(other->valueNames(), ElementsAre(u"AutoZ"));
    EXPECT_EQ(other->readInteger(u"AUTOZ"), 0);
    auto otherPays = store().openKey(HKLM, std::u16string(kDevice) + u"\\PAYS");
    EXPECT_EQ(otherPays->readInteger(u"НАЛИЧНЫЕ"), 0);
    EXPECT_EQ(otherPays->readInteger(u"ЁЛКА"), 1);

    // Creating under OLEFORRETAIL reuses the existing OLEforRetail key, so SOFTWARE still has one
    // subkey, under its first spelling.
    store().createKey(HKLM, u"SOFTWARE\\OLEFORRETAIL\\New");
    EXPECT_THAT(store().openKey(HKLM, u"software")->subkeyNames(), ElementsAre(u"OLEforRetail"));
}

// The typed readers throw RegistryError with these exact messages on a type mismatch or a missing
// value. readString is the exception: it returns empty for a missing value.
TEST_F(RegistryValues, ReadsOfTheWrongTypeOrOfMissingValuesFailAsTheClassLibraryDoes) {
    RegistryKey key = device();
    key.writeString(u"AutoZ", u"1");
    key.writeInteger(u"Port", 3);
    key.writeBinary(u"Blob", "x");
    key.writeData(u"Expand", {kRegExpandSz, bytes({'x', 0, 0, 0})});
    key.writeData(u"Multi", {kRegMultiSz, bytes({0, 0})});

    using Read = std::function<void(const RegistryKey&, std::u16string_view)>;
    // The wrappers give the three readers one signature, so each table row can pick its reader.
    const Read asString = [](const RegistryKey& k, std::u16string_view n) { k.readString(n); };
    const Read asInteger = [](const RegistryKey& k, std::u16string_view n) { k.readInteger(n); };
    const Read asBinary = [](const RegistryKey& k, std::u16string_view n) { k.readBinary(n); };
    struct Case {
        const char* what;
        Read read;
        std::u16string name;
        const char* error;  // null: reads without error
    };
    // readBinary refuses dwords and expandable strings yet accepts a multi-string, and readString
    // accepts expandable strings.
    const Case cases[] = {
        {"string as integer", asInteger, u"AutoZ", "Invalid data type for 'AutoZ'"},
        {"integer as string", asString, u"Port", "Invalid data type for 'Port'"},
        {"binary as string", asString, u"Blob", "Invalid data type for 'Blob'"},
        {"integer as binary", asBinary, u"Port", "Invalid data type for 'Port'"},
        {"expandable as binary", asBinary, u"Expand", "Invalid data type for 'Expand'"},
        {"missing integer", asInteger, u"Missing", "Failed to get data for 'Missing'"},
        {"missing binary", asBinary, u"Missing", "Failed to get data for 'Missing'"},
        {"missing string", asString, u"Missing", nullptr},
        {"expandable as string", asString, u"Expand", nullptr},
        {"other type as binary", asBinary, u"Multi", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.error) {
            EXPECT_NO_THROW(c.read(key, c.name));
            continue;
        }
        try {
            c.read(key, c.name);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {  // RegistryError is one
            // The catch takes the base class so that this cast can check the thrown object really
            // is a RegistryError.
            EXPECT_NE(dynamic_cast<const RegistryError*>(&e), nullptr);
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // A missing value reads as an empty string and is reported as Absent.
    EXPECT_EQ(key.readString(u"Missing"), u"");
    EXPECT_EQ(key.readString(u"Expand"), u"x");
    EXPECT_EQ(key.valueType(u"Missing"), RegistryType::Absent);
    EXPECT_FALSE(key.valueExists(u"Missing"));
}

// The narrow-string overloads take and return Windows-1251 bytes for paths, names and data. The
// file and the wide readers see the same text as Unicode.
TEST_F(RegistryValues, ByteFormsAreWindows1251) {
    const std::string description = "\xD4\xE8\xF1\xEA\xE0\xEB\xFC\xED\xFB\xE9";  // Фискальный
    const std::string pays = "\xCD\xE0\xEB\xE8\xF7\xED\xFB\xE5";                 // Наличные
    auto key = store().createKey(HKLM, "SOFTWARE\\" + pays);
    ASSERT_TRUE(key);
    key->writeString("Description", description);
    key->writeInteger(pays, 2);

    auto again = store().openKey(HKLM, u"SOFTWARE\\Наличные");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->readString(u"Description"), u"Фискальный");
    // The narrow reader hands back the very bytes that were written.
    EXPECT_EQ(again->readString("Description"), description);
    EXPECT_EQ(again->readInteger(u"Наличные"), 2);
    // In the file the name appears as UTF-8, not as the 1251 bytes.
    EXPECT_THAT(readFile(hiveFile()), HasSubstr("\"Наличные\"=dword:00000002"));
    try {
        again->readString(pays);
        ADD_FAILURE() << "no error";
    } catch (const RegistryError& e) {
        // message() gives the wide form and what() the UTF-8 form of the same text, with the name
        // converted from 1251.
        EXPECT_EQ(e.message(), u"Invalid data type for 'Наличные'");
        EXPECT_STREQ(e.what(), "Invalid data type for 'Наличные'");
    }
}

// Subkeys are listed in sorted order. Deleting a key takes its whole subtree but leaves siblings
// that merely share its name as a prefix.
TEST_F(RegistryValues, EnumeratesAndDeletesWholeSubtrees) {
    const std::u16string base = u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\";
    for (const char16_t* path : {u"Zirok\\Discounts\\1", u"Zirok\\Discounts\\0", u"Zirok\\pays",
                                 u"Zirok\\Alpha", u"Zirok2", u"Zirok Other", u"Zirok-\\Deep"})
        ASSERT_TRUE(store().createKey(HKLM, base + path));
    auto zirok = store().openKey(HKLM, base + u"Zirok");
    // Only direct children are listed, so Discounts appears once although it has two subkeys.
    EXPECT_THAT(zirok->subkeyNames(), ElementsAre(u"Alpha", u"Discounts", u"pays"));
    // After the common prefix the shorter name sorts first, then space, hyphen and digit in
    // character order.
    EXPECT_THAT(store().openKey(HKLM, base)->subkeyNames(),
                ElementsAre(u"Zirok", u"Zirok Other", u"Zirok-", u"Zirok2"));

    // The name matches without regard to case, and the deletion reaches the handle opened earlier
    // through another store object.
    EXPECT_TRUE(store().deleteKey(HKLM, base + u"ZIROK"));
    EXPECT_FALSE(zirok->exists());
    EXPECT_FALSE(store().keyExists(HKLM, base + u"Zirok\\Discounts\\0"));
    EXPECT_THAT(store().openKey(HKLM, base)->subkeyNames(),
                ElementsAre(u"Zirok Other", u"Zirok-", u"Zirok2"));
    // Zirok- begins with Zirok but is a different key, so its subtree survives.
    EXPECT_TRUE(store().keyExists(HKLM, base + u"Zirok-\\Deep"));

    EXPECT_FALSE(store().deleteKey(HKLM, base + u"Zirok"));  // already gone
    EXPECT_FALSE(store().deleteKey(HKLM, u""));              // a hive's root stays
    // A lone backslash is refused as well.
    EXPECT_FALSE(store().deleteKey(HKLM, u"\\"));
    // A key deleted under an open handle takes no more writes.
    EXPECT_THROW(zirok->writeString(u"Port", u"COM1"), RegistryError);
    // The failed write did not bring the deleted key back.
    EXPECT_FALSE(store().keyExists(HKLM, base + u"Zirok"));
}

// Leading and trailing backslashes are trimmed and each hive is separate. Paths with empty levels
// or control characters are refused by both createKey and openKey.
TEST_F(RegistryValues, PathsAndHives) {
    ASSERT_TRUE(store().createKey(HKCU, u"\\Software\\Brightfold\\PosProbe\\"));
    EXPECT_TRUE(store().keyExists(HKCU, u"Software\\Brightfold"));
    EXPECT_TRUE(store().keyExists(HKCU, u"\\Software\\Brightfold\\PosProbe"));
    EXPECT_FALSE(store().keyExists(HKLM, u"Software"));
    EXPECT_EQ(store().openKey(HKCU, u"Software\\Brightfold\\")->path(), u"Software\\Brightfold");

    using namespace std::literals;
    // The sv literal keeps the embedded zero; a plain u"" literal would end the view there,
    // leaving the valid name Zero.
    const std::u16string_view bad[] = {u"A\\\\B", u"\\\\A", u"A\\\\", u"Line\nBreak", u"Zero\0x"sv};
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(store().createKey(HKCU, bad[i]));
        EXPECT_FALSE(store().openKey(HKCU, bad[i]));
    }
    // The refused Line\nBreak path left no partial key named Line behind.
    EXPECT_FALSE(store().keyExists(HKCU, u"Line"));

    // The store of the process follows ZIROK_HOME.
    EXPECT_TRUE(registry().keyExists(HKCU, u"Software\\Brightfold"));
    // folder() is the fixture's home plus /registry/, which the process store's folder must match
    // exactly.
    EXPECT_EQ(registry().folder(), folder());
}

// A 64-bit system's 32-bit view, where Windows keeps each of its keys: an
// installer of the 32-bit build writes them there from a 64-bit program.
TEST_F(RegistryValues, TheThirtyTwoBitViewKeepsItsKeysWhereWindowsRedirectsThem) {
    // written is the path given to the 32-bit view; stored is the path where the default store
    // then finds the value.
    struct Case {
        RegistryHive hive;
        std::u16string_view written;  // through the 32-bit view
        std::u16string_view stored;   // as the 64-bit view sees it
    };
    // Redirected: SOFTWARE itself, and CLSID or interface directly under Classes in either hive,
    // with the spelling of each path kept. Left alone: CLSID deeper under Classes, TypeLib, a path
    // already under WOW6432Node, SYSTEM, and current-user Software outside Classes.
    const Case cases[] = {
        {HKLM, kDevice, u"SOFTWARE\\WOW6432Node\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok"},
        {HKLM, u"Software\\Classes\\CLSID\\{1}\\InprocServer32",
         u"Software\\Classes\\WOW6432Node\\CLSID\\{1}\\InprocServer32"},
        {HKLM, u"SOFTWARE\\Classes\\interface\\{2}",
         u"SOFTWARE\\Classes\\WOW6432Node\\interface\\{2}"},
        {HKLM, u"SOFTWARE\\Classes\\Zirok.SOZirok\\CLSID",
         u"SOFTWARE\\Classes\\Zirok.SOZirok\\CLSID"},
        {HKLM, u"SOFTWARE\\Classes\\TypeLib\\{3}\\1.0\\0\\win32",
         u"SOFTWARE\\Classes\\TypeLib\\{3}\\1.0\\0\\win32"},
        {HKLM, u"SOFTWARE\\WOW6432Node\\Vendor", u"SOFTWARE\\WOW6432Node\\Vendor"},
        {HKLM, u"SYSTEM\\Setup", u"SYSTEM\\Setup"},
        {HKCU, u"Software\\Brightfold\\PosProbe", u"Software\\Brightfold\\PosProbe"},
        {HKCU, u"Software\\Classes\\CLSID\\{4}", u"Software\\Classes\\WOW6432Node\\CLSID\\{4}"},
    };
    // The view store works on the same files, since the default store reads what it writes.
    RegistryStore view32 = store().inView(RegistryView::Bits32);
    EXPECT_EQ(view32.viewBits(), 32);
    EXPECT_EQ(store().inView(RegistryView::Bits64).viewBits(), 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.written.begin(), c.written.end()));
        ASSERT_TRUE(view32.createKey(c.hive, c.written));
        // ReadWrite is asked for explicitly because a plain openKey returns a read-only handle, as
        // the failed-write test shows.
        view32.openKey(c.hive, c.written, RegistryAccess::ReadWrite)->writeInteger(u"Mark", 7);
        EXPECT_EQ(store().openKey(c.hive, c.stored)->readInteger(u"Mark"), 7);
        // Deleting through the view removes the redirected key.
        EXPECT_TRUE(view32.deleteKey(c.hive, c.written));
        EXPECT_FALSE(store().keyExists(c.hive, c.stored));
    }
}

// Every failed change either throws or returns false, and leaves both the file and the stored data
// as they were.
TEST_F(RegistryValues, FailedWritesRaiseAndLeaveTheStoreAsItWas) {
    RegistryKey key = device();
    key.writeString(u"Port", u"COM1");

    // openKey without an access argument yields a read-only handle.
    auto readOnly = store().openKey(HKLM, kDevice);
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly->writable());
    try {
        readOnly->writeString(u"Port", u"COM2");
        ADD_FAILURE() << "no error";
    } catch (const RegistryError& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'Port'");
    }
    // Deleting through a read-only handle returns false rather than throwing.
    EXPECT_FALSE(readOnly->deleteValue(u"Port"));
    EXPECT_THROW(key.writeString(u"Bad\nName", u"x"), RegistryError);

    // The temporary file cannot be made: the change fails as a whole.
    std::filesystem::create_directories(hiveFile() + ".tmp" + std::to_string(getpid()));
    const std::string before = readFile(hiveFile());
    EXPECT_THROW(key.writeString(u"Port", u"COM2"), RegistryError);
    // Deletes and creates report this failure as false, while writes throw RegistryError.
    EXPECT_FALSE(key.deleteValue(u"Port"));
    EXPECT_FALSE(store().deleteKey(HKLM, kDevice));
    EXPECT_FALSE(store().createKey(HKLM, u"SOFTWARE\\Other"));
    EXPECT_EQ(readFile(hiveFile()), before);
    EXPECT_EQ(store().openKey(HKLM, kDevice)->readString(u"Port"), u"COM1");

    // A store that cannot be made at all offers no key for writing.
    RegistryStore nowhere("/dev/null/registry");
    EXPECT_FALSE(nowhere.createKey(HKLM, kDevice));
    // The failed creation leaves nothing that keyExists could find.
    EXPECT_FALSE(nowhere.keyExists(HKLM, kDevice));
}

// The default value, named by the empty string, is deleted like any other. deleteValue matches
// names without regard to case and returns false when nothing was there.
TEST_F(RegistryValues, DeletingValues) {
    RegistryKey key = device();
    key.writeString(u"", u"Zirok.SOZirok");
    key.writeString(u"Autosearch", u"0");
    EXPECT_TRUE(key.deleteValue(u"AUTOSEARCH"));
    EXPECT_FALSE(key.deleteValue(u"Autosearch"));
    EXPECT_TRUE(key.deleteValue(u""));
    EXPECT_TRUE(key.valueNames().empty());
    // A fresh store confirms that the deletions reached the file.
    EXPECT_TRUE(store().openKey(HKLM, kDevice)->valueNames().empty());
}

}  // namespace
}  // namespace zirok::platform::testing
