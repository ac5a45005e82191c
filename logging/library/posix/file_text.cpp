// The texts are Windows-1251, the ANSI code page the package's POSIX
// platform gives them; the files are UTF-8, which POSIX tools show as text.
#include "logging/library/file_text.hpp"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace zirok::quillog {

namespace {

// "�": a byte the code page leaves without a character (0x98) is marked
// visibly rather than passed on as a byte no tool can show.
constexpr std::string_view kNoCharacter = "\xEF\xBF\xBD";

// The UTF-8 form of each byte from 0x80 up, taken once from the C library's
// tables; a line then costs one table look-up per such byte.
class HighHalf {
  public:
    struct Utf8 {
        char bytes[3];
        std::uint8_t length;
    };

    HighHalf() {
        iconv_t cd = iconv_open("UTF-8", "CP1251");
        const bool usable = cd != reinterpret_cast<iconv_t>(-1);
        for (int b = 0x80; b < 0x100; ++b) {
            Utf8& utf8 = table_[static_cast<std::size_t>(b - 0x80)];
            char in = static_cast<char>(b);
            char* inPtr = &in;
            char* outPtr = utf8.bytes;
            std::size_t inLeft = 1, outLeft = sizeof utf8.bytes;
            if (usable &&
                iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
                utf8.length = static_cast<std::uint8_t>(outPtr - utf8.bytes);
            } else {
                kNoCharacter.copy(utf8.bytes, sizeof utf8.bytes);
                utf8.length = sizeof utf8.bytes;
            }
        }
        if (usable) iconv_close(cd);
    }

    const Utf8& operator[](unsigned char byte) const { return table_[byte - 0x80u]; }

  private:
    std::array<Utf8, 0x80> table_{};
};

const HighHalf& highHalf() {
    static const HighHalf table;
    return table;
}

}  // namespace

// Most lines (traffic, names, numbers) are ASCII and go out as they are; the
// rest is written in place, as no character of the code page needs more than
// three bytes.
void appendFileText(std::string& out, std::string_view text) {
    const auto high = std::find_if(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const auto plain = static_cast<std::size_t>(high - text.begin());
    out.append(text.substr(0, plain));
    if (plain == text.size()) return;
    text.remove_prefix(plain);
    const HighHalf& table = highHalf();
    const std::size_t start = out.size();
    out.resize(start + 3 * text.size());
    char* to = out.data() + start;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            *to++ = c;
        } else {
            const HighHalf::Utf8& utf8 = table[byte];
            std::memcpy(to, utf8.bytes, sizeof utf8.bytes);
            to += utf8.length;
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace zirok::quillog
