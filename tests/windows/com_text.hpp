#pragma once
// Small helpers of the Wine test programs: wide texts and GUIDs from the
// interface tables.
#include <ole2.h>
#include <windows.h>

#include <string>
#include <string_view>

namespace zirok::wine {

inline std::wstring widen(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

inline std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

inline GUID guidOf(std::string_view text) {
    GUID guid{};
    IIDFromString(widen(text).c_str(), &guid);
    return guid;
}

inline std::string hex(long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
    return text;
}

}  // namespace zirok::wine
