// The registry-editor text form: hand-edited hive files, import and export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "tests/registry/scratch_home.hpp"

namespace zirok::platform::testing {
namespace {

using ::testing::ElementsAre;

class RegistryText : public ScratchHome {};

TEST_F(RegistryText, ADamagedStoreFileIsNamedWithItsFirstBadLine) {
    const std::string head =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok]\n";
    // Each case pairs a hive file's whole contents with the report expected for it. An empty
    // damage means the file is sound, and damage() must then return an empty string.
    const struct {
        const char* what;
        std::string text;
        std::string damage;  // after the file's path and ", "
    } cases[] = {
        {"sound", head + "\"Port\"=\"COM7\"\n\n", ""},
        {"cut to nothing", "", "the file is empty"},
        {"cut inside the header", "Windows Registry Ed",
         "line 1: not the header \"Windows Registry Editor Version 5.00\""},
        {"garbage",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\n",
                     9),
         "line 1: not the header \"Windows Registry Editor Version 5.00\""},
        {"cut inside a value", head + "\"Port\"=\"CO",
         "line 4: cut short, the file ends inside it"},
        // A cut that still reads as a value: only the missing line end tells.
        {"cut inside a number", head + "\"Debug\"=dword:0000",
         "line 4: cut short, the file ends inside it"},
        {"a bad line in the middle", head + "\"Port\"=\"COM7\"\n#\xd0\n\"Debug\"=dword:1\n",
         "line 5: cannot be read"},
    };
    // Every case overwrites the same file, and store() builds a new store object each time, so
    // each report comes only from that case's text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(hiveFile(), c.text);
        EXPECT_EQ(store().damage(), c.damage.empty() ? "" : hiveFile() + ", " + c.damage);
    }

    // Each hive names its own file; a rewrite by the store mends the damage.
    writeFile(hiveFile(HKCU), "x\n");
    EXPECT_EQ(store().damage(),
              hiveFile() + ", line 5: cannot be read; " + hiveFile(HKCU) +
                  ", line 1: not the header \"Windows Registry Editor Version 5.00\"");
    // A key is created in each hive so that both damaged files get rewritten before damage() is
    // checked again.
    ASSERT_TRUE(store().createKey(HKLM, u"SOFTWARE\\New"));
    ASSERT_TRUE(store().createKey(HKCU, u"SOFTWARE\\New"));
    EXPECT_EQ(store().damage(), "");
}

// Reading a hand-edited hive keeps each line it understands and drops the rest without failing.
// The numbered comments mark each line of the text so the skipped list can be checked against
// them.
TEST_F(RegistryText, HandEditedFileKeepsWhatItCanReadAndSkipsTheRest) {
    // Dropped lines: 3 comes before any section; 6 and 8 hold digits that are not hex; 7 has nine
    // hex digits, more than a dword's eight; 9 never closes its quote; 10 is no entry at all; 11
    // never closes hex(; 12 never closes its bracket, so 13 has no section; 14 names another hive
    // and takes 15 with it; 16 has an empty level and takes 17; 23 is not text; 24 has no equals
    // sign.
    const std::string text =
        "Windows Registry Editor Version 5.00\n"    // 1
        "\n"                                        // 2
        "\"Orphan\"=\"before any section\"\n"       // 3
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Good]\n"    // 4
        "\"A\"=\"1\"\n"                             // 5
        "\"B\"=dword:xyz\n"                         // 6
        "\"C\"=dword:123456789\n"                   // 7
        "\"D\"=hex:01,zz\n"                         // 8
        "\"E\"=\"unterminated\n"                    // 9
        "garbage line\n"                            // 10
        "\"F\"=hex(7:00\n"                          // 11
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Good\n"     // 12
        "\"G\"=\"after a broken section\"\n"        // 13
        "[HKEY_CLASSES_ROOT\\Other]\n"              // 14
        "\"H\"=\"another hive\"\n"                  // 15
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\Bad]\n"   // 16
        "\"I\"=\"empty level\"\n"                   // 17
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Good]\r\n"  // 18
        "; a comment\n"                             // 19
        "  \"J\" = dword:0000000A  \n"              // 20
        "\"K\"=hex:01,02,\\\n"                      // 21
        "  03\n"                                    // 22
        "\xFF\xFE not text\n"                       // 23
        "\"L\" \"no equals\"\n"                     // 24
        "@=\"default\"";                            // 25, no line end
    // The text goes straight into the local-machine hive file, as a hand edit would, with no
    // import step.
    writeFile(hiveFile(), text);

    // Kept despite their form: the CRLF ending of 18, the comment on 19, the spaces around name,
    // equals and data on 20, the backslash continuation joining 21 and 22, and 25 with no final
    // line end.
    auto good = store().openKey(HKLM, u"SOFTWARE\\Good");
    ASSERT_TRUE(good);
    // Value order follows the file, and the default value @ is listed under the empty name.
    EXPECT_THAT(good->valueNames(), ElementsAre(u"A", u"J", u"K", u""));
    EXPECT_EQ(good->readString(u"A"), u"1");
    // dword:0000000A is hex, so J reads as 10.
    EXPECT_EQ(good->readInteger(u"J"), 10);
    EXPECT_EQ(good->readBinary(u"K"), "\x01\x02\x03");
    EXPECT_EQ(good->readString(u""), u"default");
    // Neither the broken section nor the empty-level one adds a key beside Good.
    EXPECT_THAT(store().openKey(HKLM, u"SOFTWARE")->subkeyNames(), ElementsAre(u"Good"));

    const std::vector<std::size_t> skipped = {3,  6,  7,  8,  9,  10, 11, 12,
                                              13, 14, 15, 16, 17, 23, 24};
    // This separate store under home_/other takes the import, so the hive file being tested stays
    // as written.
    RegistryStore other(home_ + "/other");
    EXPECT_EQ(other.importRegText(text).skippedLines, skipped);

    // The first change rewrites the file without the unreadable lines and
    // keeps the hand-edited one beside it.
    good = store().openKey(HKLM, u"SOFTWARE\\Good", RegistryAccess::ReadWrite);
    // J becomes 11, which the rewritten file shows as dword:0000000b.
    good->writeInteger(u"J", 11);
    // The .bak file holds the hand-edited text byte for byte, unreadable lines and all.
    EXPECT_EQ(readFile(hiveFile() + ".bak"), text);
    // The rewritten hive file is exactly the store's own export of that hive.
    EXPECT_EQ(readFile(hiveFile()), store().exportRegText("HKEY_LOCAL_MACHINE"));
    // The implied parent SOFTWARE gets its own empty section. The continuation and the extra
    // spaces are gone, and the default value stays last, where it was in the file.
    EXPECT_EQ(readFile(hiveFile()),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Good]\n"
              "\"A\"=\"1\"\n\"J\"=dword:0000000b\n\"K\"=hex:01,02,03\n@=\"default\"\n\n");
}

// A hive file that is absent, empty, only blank lines or only the header reads as a hive with a
// root and no keys.
TEST_F(RegistryText, MissingOrEmptyFilesAreEmptyHives) {
    EXPECT_FALSE(store().keyExists(HKLM, u"SOFTWARE"));
    // The empty path names the hive's root, which exists even before any file does.
    EXPECT_TRUE(store().keyExists(HKLM, u""));
    EXPECT_TRUE(store().openKey(HKCU, u"")->subkeyNames().empty());
    for (const char* content : {"", "\n\n", "Windows Registry Editor Version 5.00\n"}) {
        writeFile(hiveFile(HKCU), content);
        EXPECT_TRUE(store().openKey(HKCU, u"")->subkeyNames().empty());
    }
    // With no keys stored, the export is just the header and its blank line.
    EXPECT_EQ(store().exportRegText(), "Windows Registry Editor Version 5.00\n\n");
}

// Import accepts the older REGEDIT4 header and short or lower-case hive names. Export always
// writes the long names under the version 5.00 header.
TEST_F(RegistryText, ExportIsDepthFirstAndLimitedToTheKeyAsked) {
    const auto report = store().importRegText(
        "REGEDIT4\n"
        "[HKEY_LOCAL_MACHINE\\A\\B]\n\"x\"=\"1\"\n"
        "[HKLM\\A B]\n"
        "[hkcu\\C]\n@=dword:2\n");
    EXPECT_TRUE(report.skippedLines.empty());
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    // Creating A\B also made A, which exports as an empty section before its child.
    const std::string a = "[HKEY_LOCAL_MACHINE\\A]\n\n[HKEY_LOCAL_MACHINE\\A\\B]\n\"x\"=\"1\"\n\n";
    const std::string aSpaceB = "[HKEY_LOCAL_MACHINE\\A B]\n\n";
    const std::string c = "[HKEY_CURRENT_USER\\C]\n@=dword:00000002\n\n";

    // Depth-first order puts A\B before "A B". A flat sort of full paths would swap them, because
    // a space sorts before a backslash. The local-machine hive comes before the current-user hive.
    EXPECT_EQ(store().exportRegText(), header + a + aSpaceB + c);
    // The key asked for is matched without regard to case and brings its subtree, but not its
    // sibling "A B".
    EXPECT_EQ(store().exportRegText("HKEY_LOCAL_MACHINE\\a"), header + a);
    // A short hive name and a trailing backslash are both accepted.
    EXPECT_EQ(store().exportRegText("HKLM\\A\\"), header + a);
    EXPECT_EQ(store().exportRegText("HKLM"), header + a + aSpaceB);
    EXPECT_EQ(store().exportRegText("hkcu"), header + c);
    // A key that was never stored, an empty path level or a path with no hive each throws rather
    // than giving an empty export.
    for (const char* bad : {"HKEY_USERS\\A", "HKLM\\Missing", "HKLM\\A\\\\B", "\\A"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(store().exportRegText(bad), RegistryError);
    }
}

// The input has a byte order mark, CRLF endings, Cyrillic text, a character beyond the basic
// plane, escaped backslashes and a 300-byte binary. It imports cleanly, and its export imports
// back to the same export.
TEST_F(RegistryText, ImportThenExportRoundTrips) {
    std::string logo;
    // Builds 300 comma-separated bytes: "0f" where i % 16 is below 10 and "1f" otherwise. For
    // example, i = 0 gives 0f, i = 10 gives 1f, and i = 16 gives 0f again.
    for (int i = 0; i < 300; ++i)
        logo += (i ? "," : "") + std::string(i % 16 < 10 ? "0" : "1") + "f";
    const std::string text =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok]\r\n"
        "@=\"Zirok.SOZirok\"\r\n"
        "\"Description\"=\"Фискальный регистратор ZIROK\"\r\n"
        "\"Service\"=\"C:\\\\Program Files\\\\Zirok\\\\Zirok.dll\"\r\n"
        "\"Smile\"=\"\xF0\x9F\x98\x80\"\r\n"
        "\"Debug\"=dword:00000001\r\n"
        "\"Logo\"=hex:" +
        logo +
        "\r\n"
        "\"Text\"=hex(1):61,00,0a,00,00,00\r\n"
        "\r\n"
        "[HKEY_LOCAL_"
        "MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok\\Discounts\\0]\r\n"
        "\"Name\"=\"Скидка\"\r\n"
        "[HKEY_CURRENT_USER\\Software\\Brightfold\\PosProbe]\r\n"
        "\"Left\"=dword:00000064\r\n";
    EXPECT_TRUE(store().importRegText(text).skippedLines.empty());
    auto zirok =
        store().openKey(HKLM, u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok");
    ASSERT_TRUE(zirok);
    // Each doubled backslash in the file stands for one backslash in the value.
    EXPECT_EQ(zirok->readString(u"Service"), u"C:\\Program Files\\Zirok\\Zirok.dll");
    EXPECT_EQ(zirok->readString(u"Smile"), u"\U0001F600");
    // hex(1) data is taken as a string value, so readString decodes it rather than failing on its
    // type.
    EXPECT_EQ(zirok->readString(u"Text"), u"a\n");
    EXPECT_EQ(zirok->readBinary(u"Logo").size(), 300u);

    const std::string exported = store().exportRegText();
    // Long data is wrapped as the registry editor does it.
    std::istringstream lines(exported);
    // Section lines are left out because a key path alone may exceed 80 characters. Every other
    // line, the wrapped Logo included, must fit.
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with('[')) {
            EXPECT_LE(line.size(), 80u) << line;
        }
    }

    // A fresh store in its own folder shows that the export carries everything: importing it and
    // exporting again gives identical text.
    RegistryStore copy(home_ + "/copy");
    EXPECT_TRUE(copy.importRegText(exported).skippedLines.empty());
    EXPECT_EQ(copy.exportRegText(), exported);
    // Besides the text, the raw type and bytes of the long value match the first store's.
    EXPECT_EQ(copy.openKey(HKLM, u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok")
                  ->readData(u"Logo"),
              zirok->readData(u"Logo"));
}

// A leading minus on a section deletes that key with its subtree, and =- after a value name
// deletes that value.
TEST_F(RegistryText, ImportDeletesKeysAndValues) {
    // This setup text has no header line, yet its values are read, since the checks below rely on
    // Port and PosProbe.
    store().importRegText(
        "[HKLM\\SOFTWARE\\Zirok\\Discounts\\0]\n\"Name\"=\"x\"\n"
        "[HKLM\\SOFTWARE\\Zirok]\n\"Debug\"=dword:1\n\"Port\"=\"USB\"\n"
        "[HKCU\\Software\\PosProbe]\n\"Left\"=dword:1\n");
    const auto report = store().importRegText(
        "Windows Registry Editor Version 5.00\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Zirok\\Discounts]\n"
        "\"Ignored\"=\"under a deleted key\"\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zirok]\n"
        "\"Debug\"=-\n"
        "\"Missing\"=-\n"
        "[-HKEY_LOCAL_MACHINE\\Nothing\\There]\n"
        "[-HKEY_CURRENT_USER]\n");
    EXPECT_THAT(report.skippedLines, ElementsAre(3, 8));
    auto zirok = store().openKey(HKLM, u"SOFTWARE\\Zirok");
    EXPECT_THAT(zirok->valueNames(), ElementsAre(u"Port"));
    EXPECT_TRUE(zirok->subkeyNames().empty());
    EXPECT_FALSE(store().keyExists(HKLM, u"Nothing"));
    // The refused root deletion leaves the current-user hive intact.
    EXPECT_TRUE(store().keyExists(HKCU, u"Software\\PosProbe"));
}

// The registry editor's UTF-16 export, byte order mark included, imports just as UTF-8 text does.
TEST_F(RegistryText, ImportsUtf16FilesOfTheRegistryEditor) {
    const std::u16string wide =
        u"\uFEFFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Тест]\r\n"
        u"\"Имя\"=\"Значение\"\r\n";
    std::string bytes;
    // Lays out each code unit low byte first, so the leading mark becomes FF FE, as in a
    // little-endian file.
    for (char16_t c : wide) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    EXPECT_TRUE(store().importRegText(bytes).skippedLines.empty());
    EXPECT_EQ(store().openKey(HKCU, u"Software\\Тест")->readString(u"Имя"), u"Значение");
}

}  // namespace
}  // namespace zirok::platform::testing
