/*
 * Checks how ParamBuffer encodes request data. Every appended field ends in FS, and numbers,
 * amounts, dates and times each have a fixed text form. An append that would pass the frame's data
 * capacity is refused, and the buffer stays refused until clear. A text guard drops any text
 * carrying a control byte that its TextKind does not allow, and it keeps the first refusal's field
 * number and byte.
 */
#include "protocol/param_buffer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zirok::protocol {
namespace {

// appendDecimal takes a value in units of ten to the minus second argument and prints it with the
// third argument's count of digits, rounding half away from zero. For example, -12345 at scale 4
// is -1.2345, printed to three places as -1.235, and 1234567 is 123.4567, printed whole as 123.
// Zero prints as a bare 0, and empty text adds no field at all, unlike appendEmpty.
TEST(ParamBuffer, FieldEncodings) {
    struct Case {
        const char* name;
        std::function<void(ParamBuffer&)> append;
        std::string data;
    } cases[] = {
        {"integer", [](ParamBuffer& p) { p.appendInt(42); }, "42\x1C"},
        {"negative integer", [](ParamBuffer& p) { p.appendInt(-7); }, "-7\x1C"},
        {"text", [](ParamBuffer& p) { p.appendText("abc"); }, "abc\x1C"},
        {"empty text adds nothing",
         [](ParamBuffer& p) {
             p.appendText("");
             p.appendInt(1);
         },
         "1\x1C"},
        {"empty field is a lone FS", [](ParamBuffer& p) { p.appendEmpty(); }, "\x1C"},
        {"a caller's run of fields holding FS becomes two fields",
         [](ParamBuffer& p) {
             p.appendText(
                 "a\x1C"
                 "b",
                 TextKind::Fields);
         },
         "a\x1C"
         "b\x1C"},
        {"zero amount", [](ParamBuffer& p) { p.appendDecimal(0, 4, 2); }, "0\x1C"},
        {"12.5 with 2 decimals", [](ParamBuffer& p) { p.appendDecimal(125000, 4, 2); },
         "12.50\x1C"},
        {"-3 with 3 decimals", [](ParamBuffer& p) { p.appendDecimal(-30000, 4, 3); }, "-3.000\x1C"},
        {"rounds half away from zero", [](ParamBuffer& p) { p.appendDecimal(-12345, 4, 3); },
         "-1.235\x1C"},
        {"no decimals", [](ParamBuffer& p) { p.appendDecimal(1234567, 4, 0); }, "123\x1C"},
        {"small fraction", [](ParamBuffer& p) { p.appendDecimal(5, 4, 4); }, "0.0005\x1C"},
        {"quantity in thousandths", [](ParamBuffer& p) { p.appendDecimal(1500, 3, 3); },
         "1.500\x1C"},
        {"int64 extremes", [](ParamBuffer& p) { p.appendDecimal(INT64_MIN, 4, 4); },
         "-922337203685477.5808\x1C"},
        {"date DDMMYY",
         [](ParamBuffer& p) {
             p.appendDate({24, 3, 5});
         },
         "050324\x1C"},
        {"time HHMMSS",
         [](ParamBuffer& p) {
             p.appendTime({9, 5, 0});
         },
         "090500\x1C"},
    };
    for (const auto& c : cases) {
        ParamBuffer p;
        c.append(p);
        EXPECT_EQ(p.data(), c.data) << c.name;
        EXPECT_FALSE(p.overflowed()) << c.name;
    }
}

// The data capacity is 1018 bytes: 1000 bytes plus FS, then 16 plus FS, fill it exactly, so even a
// lone FS is one byte too many and sets the overflow flag.
TEST(ParamBuffer, AnAppendPastTheFrameIsRefusedAndKeepsWhatFits) {
    ParamBuffer p;
    p.appendText(std::string(1000, 'a'));
    ASSERT_EQ(p.length(), 1001u);
    p.appendText(std::string(16, 'b'));  // 1001 + 17 = 1018 fits exactly
    ASSERT_EQ(p.length(), 1018u);
    EXPECT_FALSE(p.overflowed());
    p.appendEmpty();
    EXPECT_TRUE(p.overflowed());
    EXPECT_EQ(p.length(), 1018u);
    p.appendInt(1);  // later fields stay out too: the request must not go out short
    EXPECT_EQ(p.length(), 1018u);
    p.clear();
    EXPECT_FALSE(p.overflowed());
    EXPECT_EQ(p.length(), 0u);
}

// Every control byte against every kind: the frame bytes never pass, FS
// only where a run of fields is meant to be split, and the rest only where
// the kind says so. Printable bytes, Cyrillic included, always pass.
TEST(ParamBuffer, TheGuardLetsEachKindCarryOnlyTheControlBytesItAllows) {
    // Each text sits between two integer fields, so a refusal shows both its field number, 2, and
    // that the fields around it still go in. The Fields kind takes every control byte except STX
    // and ETX, with FS splitting the text into more fields.
    struct Kind {
        const char* name;
        TextKind kind;
        std::string allowed;
    } kinds[] = {
        {"plain", TextKind::Plain, ""},
        {"printed", TextKind::Printed, "\x09\x0A\x0D\x1B"},
        {"marking code", TextKind::MarkCode, "\x1D"},
        {"barcode", TextKind::Barcode, "\x09\x0A\x0D\x1D\x1E"},
        {"fields", TextKind::Fields, ""},
    };
    for (const auto& k : kinds) {
        for (int byte = 0; byte < 0x20; ++byte) {
            const char c = static_cast<char>(byte);
            const bool frame = c == STX || c == ETX;
            const bool expected =
                !frame && (k.kind == TextKind::Fields || k.allowed.find(c) != std::string::npos);
            ParamBuffer p;
            p.appendInt(7);
            p.appendText(std::string("ab") + c + "cd", k.kind);
            p.appendInt(8);
            const std::string label = std::string(k.name) + " byte " + std::to_string(byte);
            if (expected) {
                EXPECT_FALSE(p.textRefusal()) << label;
                EXPECT_EQ(p.data(), std::string("7\x1C"
                                                "ab") +
                                        c +
                                        "cd\x1C"
                                        "8\x1C")
                    << label;
                continue;
            }
            // A refused text adds nothing, not even its FS, while the field after it is still
            // appended.
            ASSERT_TRUE(p.textRefusal()) << label;
            EXPECT_EQ(p.textRefusal()->field, 2u) << label;
            EXPECT_EQ(p.textRefusal()->byte, byte) << label;
            EXPECT_EQ(p.data(),
                      "7\x1C"
                      "8\x1C")
                << label;
        }
        ParamBuffer p;
        // Bytes from 0x80 up and printable ASCII pass for every kind.
        p.appendText("\x80\xC0\xFF \x7E", k.kind);
        EXPECT_FALSE(p.textRefusal()) << k.name;
    }
}

// Field numbers count from 1 and include empty fields and each field inside a caller's run: 1, the
// empty field, a, b, then c with ETX as field 5.
TEST(ParamBuffer, ARefusalNamesTheFieldItWouldHaveBeenAndLastsUntilCleared) {
    ParamBuffer p;
    p.appendInt(1);
    p.appendEmpty();
    // Inside a caller's run the fields before the refused byte count too.
    p.appendText(
        "a\x1C"
        "b\x1C"
        "c\x03",
        TextKind::Fields);
    ASSERT_TRUE(p.textRefusal());
    EXPECT_EQ(p.textRefusal()->field, 5u);
    EXPECT_EQ(p.textRefusal()->byte, 0x03);
    // The first refusal is the one reported.
    p.appendText("\x02");
    EXPECT_EQ(p.textRefusal()->field, 5u);
    p.clear();
    EXPECT_FALSE(p.textRefusal());
    p.appendText("ok");
    EXPECT_FALSE(p.textRefusal());
}

}  // namespace
}  // namespace zirok::protocol
