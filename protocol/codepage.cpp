/*
 * Builds two 256-byte tables while compiling, one from Windows-1251 to code page 866 and one back,
 * and rewrites texts byte by byte through them. The outgoing table moves the letters, then applies
 * the shared signs, and finally applies the substitutes, which override earlier entries in
 * 0x80..0xBF. The table back only undoes the moves and the shared signs, so a substituted byte
 * does not return to its original.
 */
#include "protocol/codepage.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace zirok::protocol {

namespace {

using Table = std::array<std::uint8_t, 256>;

// Windows-1251 signs that code page 866 has too, and where it keeps them.
constexpr std::pair<std::uint8_t, std::uint8_t> kSameSign[] = {
    {0xA0, 0xFF}, {0xA1, 0xF6}, {0xA2, 0xF7}, {0xA4, 0xFD}, {0xAA, 0xF2},
    {0xAF, 0xF4}, {0xB0, 0xF8}, {0xB7, 0xFA}, {0xBA, 0xF3}, {0xBF, 0xF5}};

// For Windows-1251 0x80..0xBF: the substitute of a sign code page 866 lacks,
// 0 where the sign is kept or converted otherwise. Two Cyrillic letters
// without a place of their own (Ґ ґ) become the nearest ones, Г г.
constexpr char kSubstitute[64] = {
    'D', 'G',  ',',  'g', '"',    '.',    '+', '+', 'E', '%', 'L', '<', 'N', 'K', 'C', 'D',
    'd', '\'', '\'', '"', '"',    '*',    '-', '-', '?', 'T', 'l', '>', 'n', 'k', 'c', 'd',
    0,   0,    0,    'J', 0,      '\x83', '|', 'S', 0,   'C', 0,   '"', '-', '-', 'R', 0,
    0,   '+',  'I',  'i', '\xA3', 'u',    'P', 0,   0,   0,   0,   '"', 'j', 'S', 's', 0};

constexpr Table makeToDevice() {
    Table t{};
    for (int b = 0; b < 256; ++b) t[b] = static_cast<std::uint8_t>(b);
    // Bytes 0xC0..0xEF move 0x40 lower and bytes 0xF0..0xFF move 0x10 lower: 0xC0 becomes 0x80,
    // and 0xF0 becomes 0xE0.
    for (int b = 0xC0; b <= 0xEF; ++b) t[b] = static_cast<std::uint8_t>(b - 0x40);
    for (int b = 0xF0; b <= 0xFF; ++b) t[b] = static_cast<std::uint8_t>(b - 0x10);
    t[0xA8] = 0xF0;  // Ё
    t[0xB8] = 0xF1;  // ё
    t[0xB9] = 0xFC;  // №
    for (const auto& [from, to] : kSameSign) t[from] = to;
    for (int b = 0x80; b <= 0xBF; ++b) {
        if (kSubstitute[b - 0x80] != 0) t[b] = static_cast<std::uint8_t>(kSubstitute[b - 0x80]);
    }
    return t;
}

constexpr Table makeFromDevice() {
    Table t{};
    for (int b = 0; b < 256; ++b) t[b] = static_cast<std::uint8_t>(b);
    // Reverses the letter moves: 0x80 goes back to 0xC0, and 0xE0 goes back to 0xF0.
    for (int b = 0x80; b <= 0xAF; ++b) t[b] = static_cast<std::uint8_t>(b + 0x40);
    for (int b = 0xE0; b <= 0xEF; ++b) t[b] = static_cast<std::uint8_t>(b + 0x10);
    t[0xF0] = 0xA8;
    t[0xF1] = 0xB8;
    t[0xFC] = 0xB9;
    for (const auto& [from, to] : kSameSign) t[to] = from;
    return t;
}

constexpr Table kToDevice = makeToDevice();
constexpr Table kFromDevice = makeFromDevice();

void mapInPlace(std::string& text, const Table& table) {
    // The cast to uint8_t keeps a negative char from indexing below the table.
    for (char& c : text) c = static_cast<char>(table[static_cast<std::uint8_t>(c)]);
}

}  // namespace

std::size_t toDeviceTextInPlace(std::string& text) {
    std::size_t substituted = 0;
    for (char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        // The count is taken before mapping, because afterwards a substitute can no longer be told
        // from a byte that was sent unchanged.
        substituted += b >= 0x80 && b <= 0xBF && kSubstitute[b - 0x80] != 0;
    }
    mapInPlace(text, kToDevice);
    return substituted;
}
void fromDeviceTextInPlace(std::string& text) {
    mapInPlace(text, kFromDevice);
}

std::string toDeviceText(std::string_view windows1251) {
    std::string out(windows1251);
    toDeviceTextInPlace(out);
    return out;
}

std::string fromDeviceText(std::string_view cp866) {
    std::string out(cp866);
    fromDeviceTextInPlace(out);
    return out;
}

}  // namespace zirok::protocol
