// The tester's tables of OPOS names and its Cyrillic code-page conversions.
#include <gtest/gtest.h>

#include <string>

#include "tester/code_pages.hpp"
#include "tester/connect_report.hpp"
#include "tester/opos_names.hpp"

namespace zirok::tester {
namespace {

TEST(OposNames, ResultsStatesAndPowerShareOneTable) {
    // One lookup serves result codes, open-result codes and power states. Any code between or
    // beyond the listed ranges, such as 5, 115, 2005 or -1, falls back to OPOS_E_UNKNOWN_ERROR.
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {0, "OPOS_SUCCESS"},
        {1, "OPOS_S_CLOSED"},
        {4, "OPOS_S_ERROR"},
        {100, "OPOSERR"},
        {107, "OPOS_E_NOHARDWARE"},
        {114, "OPOS_E_EXTENDED"},
        {200, "OPOSERREXT"},
        {301, "OPOS_OR_ALREADYOPEN"},
        {307, "OPOS_OR_BADVERSION"},
        {401, "OPOS_ORS_NOPORT"},
        {450, "OPOS_ORS_SPECIFIC"},
        {2000, "OPOS_PS_UNKNOWN"},
        {2004, "OPOS_PS_OFF_OFFLINE"},
        {5, "OPOS_E_UNKNOWN_ERROR"},
        {-1, "OPOS_E_UNKNOWN_ERROR"},
        {115, "OPOS_E_UNKNOWN_ERROR"},
        {2005, "OPOS_E_UNKNOWN_ERROR"},
    };
    for (const auto& c : cases) EXPECT_EQ(OposResultName(c.code), c.name) << c.code;
}

TEST(OposNames, PrinterStates) {
    EXPECT_EQ(FptrStateName(1), "FPTR_PS_MONITOR");
    EXPECT_EQ(FptrStateName(4), "FPTR_PS_FISCAL_RECEIPT_ENDING");
    EXPECT_EQ(FptrStateName(9), "FPTR_PS_NONFISCAL");
    EXPECT_EQ(FptrStateName(10), "FPTR_PS_REPORT");
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit in an int
    // literal.
    for (int other : {0, 11, -1, -2147483647 - 1}) {
        EXPECT_EQ(FptrStateName(other), "FPTR_PS_UNKNOWN") << other;
    }
}

std::string bytes(std::initializer_list<int> values) {
    // Each value is narrowed to char; values above 127 keep their bit pattern even where char is
    // signed.
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

TEST(CodePages, LettersAndNumberSignMoveEverythingElseStays) {
    // А Я а п р я № Ё ё in 1251, and in 866.
    const std::string win = bytes({0xC0, 0xDF, 0xE0, 0xEF, 0xF0, 0xFF, 0xB9, 0xA8, 0xB8});
    const std::string dos = bytes({0x80, 0x9F, 0xA0, 0xAF, 0xE0, 0xEF, 0xFC, 0xF0, 0xF1});
    // Conversion runs both ways and each table must undo the other.
    EXPECT_EQ(Cp1251ToCp866(win), dos);
    EXPECT_EQ(Cp866ToCp1251(dos), win);

    // ASCII, signs and pseudo-graphics stay.
    const std::string win1251Kept = bytes({'A', 'z', '0', 0xB0, 0x7F});
    EXPECT_EQ(Cp1251ToCp866(win1251Kept), win1251Kept);
    const std::string cp866Kept = bytes({'A', 0xB0, 0xDB, 0xFD});
    EXPECT_EQ(Cp866ToCp1251(cp866Kept), cp866Kept);
}

TEST(CodePages, EveryLetterRoundTrips) {
    std::string all;
    // These are all 64 letters from 0xC0 to 0xFF plus the three extra signs listed above. Each
    // byte maps to one byte, so the size is kept.
    for (int c = 0xC0; c <= 0xFF; ++c) all += static_cast<char>(c);
    for (int c : {0xB9, 0xA8, 0xB8}) all += static_cast<char>(c);
    const std::string there = Cp1251ToCp866(all);
    EXPECT_EQ(there.size(), all.size());
    EXPECT_EQ(Cp866ToCp1251(there), all);
}

TEST(CodePages, WideTextGoesThroughTheAnsiCodePage) {
    const QString text = QStringLiteral("ФП №5 ёлка");
    // The QString overloads convert text the same way, so the converted text differs but has the
    // same length and converts back exactly.
    const QString dos = Cp1251ToCp866(text);
    EXPECT_NE(dos, text);
    EXPECT_EQ(dos.size(), text.size());
    EXPECT_EQ(Cp866ToCp1251(dos), text);
}

TEST(DrawerVersion, ReadsAsMajorMinorBuild) {
    // The value splits as major = v / 1000000, minor = v / 1000 % 1000 and build = v % 1000. For
    // example, 1012005 gives 1.12.5 and 1000 gives 0.1.0, while 0 gives just "0".
    EXPECT_EQ(drawerVersionText(1007000), QStringLiteral("1.7.0"));
    EXPECT_EQ(drawerVersionText(1010000), QStringLiteral("1.10.0"));
    EXPECT_EQ(drawerVersionText(1011001), QStringLiteral("1.11.1"));
    EXPECT_EQ(drawerVersionText(1012005), QStringLiteral("1.12.5"));
    EXPECT_EQ(drawerVersionText(1000), QStringLiteral("0.1.0"));
    EXPECT_EQ(drawerVersionText(0), QStringLiteral("0"));
}

}  // namespace
}  // namespace zirok::tester
