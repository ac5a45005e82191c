// Stored blocks turned into text: the value classes, the labels and their
// suffixes, the indents of containers, and blocks that cannot be trusted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ansi_text.hpp"
#include "protocol/stored_documents.hpp"
#include "protocol/text_helpers.hpp"

namespace zirok::protocol::tlv {
namespace {

std::string win(std::u16string_view text) {
    return platform::wideToAnsi(text);
}

// Writes the low width bytes of value least significant first, two hex digits each, dropping any
// higher bytes; 1038 at width 2 is 0x040E and becomes 0E04.
std::string littleEndianHex(std::uint64_t value, int width) {
    std::string hex;
    for (int i = 0; i < width; ++i) hex += byteToHex(static_cast<std::uint8_t>(value >> (8 * i)));
    return hex;
}

// One TLV as the register writes it into a block.
std::string tlv(unsigned tag, const std::string& valueHex) {
    // Tag and length take two little-endian bytes each, and the length counts bytes, half the hex
    // digits, so tlv(1038, "07") gives 0E040100 followed by 07.
    return littleEndianHex(tag, 2) + littleEndianHex(valueHex.size() / 2, 2) + valueHex;
}
// Width defaults to one byte, so a larger value must name its width or lose its upper bytes.
std::string number(unsigned tag, std::uint64_t value, int width = 1) {
    return tlv(tag, littleEndianHex(value, width));
}
// Bytes go in unchanged, only hex-encoded, so the code-page case exercises the formatter's own
// conversion.
std::string text(unsigned tag, std::string_view bytes) {
    std::string hex;
    for (char c : bytes) hex += byteToHex(static_cast<std::uint8_t>(c));
    return tlv(tag, hex);
}

// Collects every line the formatter logs, so a case can require silence or exactly one fault line.
class Traces final : public TrafficLog {
  public:
    void write(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

struct Case {
    const char* what;
    std::string block;
    bool showTags;
    std::string expected;
};

// Expected texts pass through win so the wide literals become the single-byte text the formatter
// returns; showTags puts the tag number and a comma before the label. A quantity's first byte is
// its decimal places: 03 then 1500 gives 1.500, and 03 then 5 gives 0.005. A fiscal sign skips two
// bytes and reads the rest big-endian, 499602D2 being 1234567890, while a two-byte one is read
// whole, 0102 as 258. Values that fit no number print as # and their hex.
TEST(BlockFormatter, ValuesByTheirClass) {
    const std::string name866 = "\x8C\xAE\xAB\xAE\xAA\xAE";  // Молоко in code page 866
    const Case cases[] = {
        {"an unlisted tag gives no line", "2A04010005", true, ""},
        {"tax system with its suffix", number(1055, 4), true,
         win(u"1055,СНО:4 (УСН доход - расход)\r\n")},
        {"format version with its suffix", number(1209, 2), true,
         win(u"1209,ВЕРСИЯ ФФД:2 (1.05)\r\n")},
        {"a value without a suffix of its own", number(1055, 3), false, win(u"СНО:3\r\n")},
        {"the other tax system tag has none", number(1062, 4), false, win(u"СНО:4\r\n")},
        {"money in kopecks", number(1020, 12345, 2), false, win(u"ИТОГ:123.45\r\n")},
        {"money below a rouble", number(1031, 5), false, win(u"НАЛИЧНЫМИ:0.05\r\n")},
        {"quantity with its decimal places", tlv(1023, "03" + littleEndianHex(1500, 2)), false,
         win(u"КОЛ-ВО ПРЕДМ. РАСЧЕТА:1.500\r\n")},
        {"quantity smaller than its decimals", tlv(1023, "0305"), false,
         win(u"КОЛ-ВО ПРЕДМ. РАСЧЕТА:0.005\r\n")},
        {"whole quantity", tlv(1023, "0002"), false, win(u"КОЛ-ВО ПРЕДМ. РАСЧЕТА:2\r\n")},
        {"empty label", number(1126, 7), true, "1126,:7\r\n"},
        {"text converted once from code page 866", text(1030, name866), false,
         win(u"НАИМЕН. ПРЕДМ. РАСЧЕТА:Молоко\r\n")},
        {"time without a time zone", number(1012, 1704103200, 4), false,
         win(u"ДАТА, ВРЕМЯ:01.01.2024 10:00:00\r\n")},
        {"fiscal sign after its two leading bytes", tlv(1077, "0000499602D2"), false,
         win(u"ФП:1234567890\r\n")},
        {"short fiscal sign read whole", tlv(1077, "0102"), false, win(u"ФП:258\r\n")},
        {"raw value as its hexadecimal text", tlv(1162, "0a1B"), false,
         win(u"КОД ТОВАРА:0a1B\r\n")},
        {"four-byte number at the top of the range", number(1040, 0xFFFFFFFF, 4), false,
         win(u"ФД:4294967295\r\n")},
        {"only the block's one value is read", number(1038, 9) + "ZZ", false, win(u"СМЕНА:9\r\n")},
        {"integer wider than any number shows its bytes", tlv(1038, "010203040506070809"), false,
         win(u"СМЕНА:#010203040506070809\r\n")},
        {"time past any calendar shows its bytes", number(1012, 0xFFFFFFFFFFFFFFFF, 8), true,
         win(u"1012,ДАТА, ВРЕМЯ:#FFFFFFFFFFFFFFFF\r\n")},
        {"quantity without its decimal places", tlv(1023, ""), false,
         win(u"КОЛ-ВО ПРЕДМ. РАСЧЕТА:#\r\n")},
        {"fiscal sign wider than any number shows its bytes",
         tlv(1078, "0000" + std::string(32, 'A')), false, ":#0000" + std::string(32, 'A') + "\r\n"},
    };
    // Well-formed blocks never trace, even when a tag is unlisted or a value falls back to its hex
    // bytes.
    for (const Case& c : cases) {
        Traces traces;
        EXPECT_EQ(formatBlock(c.block, c.showTags, &traces), c.expected) << c.what;
        EXPECT_TRUE(traces.lines.empty()) << c.what;
    }
}

// Each container level indents its members two more spaces; tag 2106, having no table entry,
// prints nothing while the tags after it still do.
TEST(BlockFormatter, ContainerMembersAreIndented) {
    const std::string agent = tlv(1223, text(1005, "A") + number(1222, 2));
    const std::string item = tlv(1059, text(1030, "Tea") + number(1079, 9990, 2) + agent +
                                           number(1199, 1) + number(2106, 15) + number(1214, 4));
    EXPECT_EQ(formatBlock(item, true), win(u"1059,ПРЕДМ. РАСЧЕТА:\r\n"
                                           u"  1030,НАИМЕН. ПРЕДМ. РАСЧЕТА:Tea\r\n"
                                           u"  1079,ЦЕНА ЗА ЕД. ПРЕДМ. РАСЧ.:99.90\r\n"
                                           u"  1223,ДАННЫЕ АГЕНТА:\r\n"
                                           u"    1005,АДР. ОП. ПЕРЕВОДА:A\r\n"
                                           u"    1222,:2\r\n"
                                           u"  1199,СТАВКА НДС:1\r\n"
                                           u"  1214,ПРИЗН. СПОСОБА РАСЧ.:4\r\n"));
    // An empty container still yields its own line; with no label and no tag shown, only the colon
    // remains.
    EXPECT_EQ(formatBlock(tlv(1084, ""), false), ":\r\n") << "an empty container";

    // A shift report's counters: the correction counters within them hold
    // a container of their own, and what follows each still reads.
    const std::string corrections =
        tlv(1133, number(1144, 1) + tlv(1145, number(1135, 1) + number(1136, 10050, 2)) +
                      tlv(1146, number(1135, 0)));
    // After the nested 1133 group ends, 1118 prints back at the first indent, so each container's
    // length bounds its members exactly.
    EXPECT_EQ(formatBlock(tlv(1194, number(1134, 2) + corrections + number(1118, 3)), true),
              win(u"1194,:\r\n"
                  u"  1134,ВСЕГО ЧЕКОВ:2\r\n"
                  u"  1133,:\r\n"
                  u"    1144,ЧЕКОВ КОРРЕКЦИИ:1\r\n"
                  u"    1145,:\r\n"
                  u"      1135,:1\r\n"
                  u"      1136,:100.50\r\n"
                  u"    1146,:\r\n"
                  u"      1135,:0\r\n"
                  u"  1118,ЧЕКОВ ЗА СМЕНУ:3\r\n"));
}

// Containers nested `levels` deep around one text, and the lines of the
// first `shown` of them.
std::pair<std::string, std::string> nested(int levels, int shown) {
    // Each pass wraps the block in one more 1084 container; the expected lines are the colon-only
    // headers of the outer shown levels, indented two spaces per depth.
    std::string block = text(1030, "Tea");
    for (int i = 0; i < levels; ++i) block = tlv(1084, block);
    std::string lines;
    for (int i = 0; i < shown; ++i) lines += std::string(2 * i, ' ') + ":\r\n";
    return {block, lines};
}

// The appending overload returns false on a malformed block, keeps the earlier text and the lines
// made before the fault, and reports one trace. Nine nested containers print eight headers, so the
// ninth level is refused; a member whose header promises more than its container holds fails after
// the container's own line.
TEST(BlockFormatter, HostileBlocksEndWithTheTraceAndKeepWhatWasMade) {
    const std::string goodMember = text(1030, "Tea");
    const Case cases[] = {
        {"empty block", "", false, ""},
        {"odd length", number(1038, 9) + "0", false, ""},
        {"non-hex in the header", "1G0E0100", false, ""},
        {"non-hex in a value", "0E0402000G", false, ""},
        {"length past the block", "0E04FF0001", false, ""},
        {"header cut short", "0E04", false, ""},
        {"container longer than the block", "2304FF00" + goodMember, false, ""},
        {"member overruns its container",
         littleEndianHex(1059, 2) + littleEndianHex(4, 2) + goodMember, false,
         win(u"ПРЕДМ. РАСЧЕТА:\r\n")},
        {"member overruns the inner container",
         tlv(1059, littleEndianHex(1223, 2) + littleEndianHex(2, 2) + goodMember), false,
         win(u"ПРЕДМ. РАСЧЕТА:\r\n  ДАННЫЕ АГЕНТА:\r\n")},
        {"nested deeper than any document", nested(9, 8).first, false, nested(9, 8).second},
    };
    // Starting with text already in out shows the formatter appends rather than replacing.
    for (const Case& c : cases) {
        Traces traces;
        std::string out = "before\r\n";
        EXPECT_FALSE(formatBlock(c.block, c.showTags, out, &traces)) << c.what;
        EXPECT_EQ(out, "before\r\n" + c.expected) << c.what;
        ASSERT_EQ(traces.lines.size(), 1u) << c.what;
        EXPECT_EQ(traces.lines[0].rfind("PARSE STLV - ", 0), 0u) << traces.lines[0];
        // Thirteen is the length of the PARSE STLV - prefix, so a reason must follow it.
        EXPECT_GT(traces.lines[0].size(), 13u) << c.what << ": the fault says why";
    }
}

// findTag yields nothing for tags outside the table, here 1066, 2106 and 0; suffixes exist only
// for listed values of 1055, and an unknown document type names as empty.
TEST(TagTable, LabelsSuffixesAndDocumentNames) {
    EXPECT_EQ(findTag(1021)->label, win(u"КАССИР"));
    EXPECT_EQ(findTag(1059)->valueClass, ValueClass::Container);
    EXPECT_FALSE(findTag(1066));
    EXPECT_FALSE(findTag(2106));
    EXPECT_FALSE(findTag(0));
    EXPECT_EQ(valueSuffix(1055, 32), win(u" (Патент)"));
    EXPECT_EQ(valueSuffix(1055, 3), "");
    EXPECT_EQ(valueSuffix(1062, 1), "");
    EXPECT_EQ(documentTypeName(31), win(u"ЧЕК КОРРЕКЦИИ"));
    EXPECT_EQ(documentTypeName(8), "");
    // Every table entry is reachable by its own tag through findTag.
    for (const TagInfo& info : tagTable()) EXPECT_EQ(findTag(info.tag)->tag, info.tag);
}

TEST(MarkLabel, LaterRulesWin) {
    struct Row {
        std::uint8_t bits;
        const char* label;
    };
    // 0x0B and 0x0E contain the bits of the [M-] rows 0x09 and 0x06 yet read [M+], the precedence
    // the test name describes.
    const Row rows[] = {{0x00, "[M]"},  {0x0A, "[M+]"}, {0x0F, "[M+]"}, {0x01, "[M-]"},
                        {0x04, "[M-]"}, {0x0B, "[M+]"}, {0x0E, "[M+]"}, {0x06, "[M-]"},
                        {0x09, "[M-]"}, {0x03, "[M]"},  {0x08, "[M]"}};
    for (const Row& row : rows) EXPECT_EQ(MarkLabel(row.bits), row.label) << int(row.bits);
}

}  // namespace
}  // namespace zirok::protocol::tlv
