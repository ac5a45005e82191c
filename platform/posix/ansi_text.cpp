/*
 * Converts between UTF-16 and the fixed Windows-1251 code page, which ansiCodePage reports, using
 * two tables that iconv fills on first use. ansiToWide indexes the byte table directly. wideToAnsi
 * binary-searches the reverse table for characters from 0x80 up.
 */
#include "platform/ansi_text.hpp"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace zirok::platform {

namespace {

// The code page's 256 characters, taken once from the C library's tables,
// and the reverse map sorted for binary search.
struct CodePageTables {
    // Indexed by byte value: the UTF-16 unit each byte stands for.
    std::array<char16_t, 256> toWide{};
    // (character, byte) pairs sorted by character for lower_bound.
    std::vector<std::pair<char16_t, unsigned char>> fromWide;

    CodePageTables() {
        // If the converter cannot be opened, every byte falls back to mapping to itself.
        iconv_t cd = iconv_open("UTF-16LE", "CP1251");
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            unsigned char out[4] = {};
            char* inPtr = &in;
            char* outPtr = reinterpret_cast<char*>(out);
            // Each byte is converted on its own; a single Windows-1251 byte yields one UTF-16
            // unit, read little-endian from out[0] and out[1].
            size_t inLeft = 1, outLeft = sizeof out;
            const bool ok =
                cd != reinterpret_cast<iconv_t>(-1) &&
                iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
            // 0x98 is the one byte Windows-1251 leaves undefined; keep it as itself.
            toWide[b] = ok ? static_cast<char16_t>(out[0] | out[1] << 8) : static_cast<char16_t>(b);
            fromWide.emplace_back(toWide[b], static_cast<unsigned char>(b));
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        std::sort(fromWide.begin(), fromWide.end());
    }
};

// Built once on first call; C++ makes the initialisation of a function-local static thread-safe.
const CodePageTables& tables() {
    static const CodePageTables instance;
    return instance;
}

}  // namespace

int ansiCodePage() {
    return 1251;
}

std::string wideToAnsi(std::u16string_view text) {
    const auto& map = tables().fromWide;
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // Characters below 0x80 are copied as they are, taking ASCII as shared by both encodings.
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Searching with byte 0 finds the first pair for `c`. A character outside the code page
        // becomes '?', and since each UTF-16 unit is looked up alone, a surrogate pair becomes
        // two.
        auto it = std::lower_bound(map.begin(), map.end(),
                                   std::make_pair(c, static_cast<unsigned char>(0)));
        out += it != map.end() && it->first == c ? static_cast<char>(it->second) : '?';
    }
    return out;
}

std::u16string ansiToWide(std::string_view text) {
    const auto& map = tables().toWide;
    std::u16string out;
    out.reserve(text.size());
    // Each byte gives exactly one unit, so the output is as long as the input.
    for (char c : text) out += map[static_cast<unsigned char>(c)];
    return out;
}

}  // namespace zirok::platform
