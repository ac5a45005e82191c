#pragma once
// Upper case for the ASCII letters only, as port names, value texts and
// interface names compare here; every other byte (Cyrillic in Windows-1251
// or UTF-8 included) stays as it is.
#include <string>
#include <string_view>

namespace zirok::platform {

constexpr char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char16_t upperAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

inline std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperAscii(c);
    return out;
}

}  // namespace zirok::platform
