/*
 * Checks the two-way conversion between Windows-1251 text and the device's CP866 text against
 * iconv's tables. Cyrillic letters and the signs both code pages share map one byte to one byte
 * and back. ASCII and CP866 box drawing pass through unchanged. Signs CP866 lacks are replaced in
 * place, and the number of replacements is returned.
 */
#include "protocol/codepage.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace zirok::protocol {
namespace {

// Converts one byte between two code pages with the C library's tables.
std::string iconvByte(const char* from, const char* to, unsigned char byte) {
    // Returns an empty string when iconv cannot convert the byte. out leaves room for a multibyte
    // result, which the test then rejects by its size.
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    return done == static_cast<size_t>(-1) ? std::string() : std::string(out, outPtr);
}

TEST(CodePage, CyrillicRowsAndSharedSignsAgreeWithTheCLibraryTables) {
    std::string letters;
    for (int b = 0xC0; b <= 0xFF; ++b) letters += static_cast<char>(b);
    letters += "\xA8\xB8\xB9";  // Ё ё №
    // Signs both code pages have: no-break space, Ў ў ¤ Є Ї ° · є ї.
    letters += "\xA0\xA1\xA2\xA4\xAA\xAF\xB0\xB7\xBA\xBF";
    for (unsigned char b : letters) {
        const std::string expected = iconvByte("CP1251", "CP866", b);
        // Stops at the first byte that iconv does not map to exactly one CP866 byte, so each byte
        // checked below has a one-byte counterpart.
        ASSERT_EQ(expected.size(), 1u) << "byte " << int(b);
        const std::string device = toDeviceText(std::string(1, static_cast<char>(b)));
        EXPECT_EQ(device, expected) << "Windows-1251 byte " << std::hex << int(b);
        EXPECT_EQ(fromDeviceText(device), std::string(1, static_cast<char>(b)));
        // Each byte is checked in both directions: the converter must agree with iconv on the way
        // out, and iconv must bring the device byte back to the original.
        EXPECT_EQ(iconvByte("CP866", "CP1251", static_cast<unsigned char>(device[0])),
                  std::string(1, b));
    }
}

TEST(CodePage, EverythingElsePassesUnchanged) {
    std::string others;
    for (int b = 0; b < 0x80; ++b) others += static_cast<char>(b);
    EXPECT_EQ(toDeviceText(others), others);

    std::string deviceOthers;
    for (int b = 0; b < 0x80; ++b) deviceOthers += static_cast<char>(b);
    // Box drawing has no Windows-1251 counterpart, so it comes back as it was.
    for (int b = 0xB0; b < 0xE0; ++b) deviceOthers += static_cast<char>(b);  // box drawing
    EXPECT_EQ(fromDeviceText(deviceOthers), deviceOthers);
}

TEST(CodePage, WordsRoundTrip) {
    const std::string privet = "\xCF\xF0\xE8\xE2\xE5\xF2";  // Привет
    EXPECT_EQ(toDeviceText(privet), "\x8F\xE0\xA8\xA2\xA5\xE2");
    EXPECT_EQ(fromDeviceText(toDeviceText(privet)), privet);
    EXPECT_EQ(toDeviceText("\xB9 12 Ab"), "\xFC 12 Ab");
}

TEST(CodePage, SignsCodePage866LacksGetAPlainSubstitute) {
    struct Case {
        const char* windows1251;
        const char* device;
        std::size_t substituted;
    };
    const Case cases[] = {
        {"\xAB\xCF\xF0\xE8\xE2\xE5\xF2\xBB", "\"\x8F\xE0\xA8\xA2\xA5\xE2\"", 2},  // «Привет»
        {"\x84\x93\x94 \x91\x92\x82", "\"\"\" '',", 6},
        {"\x96\x97\xAC\xAD \x85 \x95", "---- . *", 6},
        {"\x88\x89\x99\xA9\xAE\xA7\xB6\xA6\xB5\xB1\x86\x87", "E%TCRSP|u+++", 12},
        {"\xB2\xB3\xA3\xBC\xBD\xBE\xA5\xB4", "IiJjSs\x83\xA3", 8},
        {"\x80\x81\x8A\x8C\x8D\x8E\x8F\x98", "DGLNKCD?", 8},
        {"\x90\x83\x9A\x9C\x9D\x9E\x9F\x8B\x9B", "dglnkcd<>", 9},
    };
    for (const Case& c : cases) {
        std::string text = c.windows1251;
        // The count covers only substituted signs, not letters converted by the table. The first
        // case has 8 bytes, 6 of them letters, which leaves 2.
        EXPECT_EQ(toDeviceTextInPlace(text), c.substituted) << c.device;
        EXPECT_EQ(text, c.device);
    }
}

}  // namespace
}  // namespace zirok::protocol
