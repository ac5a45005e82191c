/*
 * Converts between UTF-8 and UTF-16 through the system's converters, each with one call to measure
 * the result and one to fill it.
 */
#include "platform/unicode_text.hpp"

#include <windows.h>

namespace zirok::platform {

std::optional<std::u16string> utf8ToWide(std::string_view text) {
    // An empty text returns at once, because the measuring call would give 0, which reads as
    // failure.
    if (text.empty()) return std::u16string();
    const int length = static_cast<int>(text.size());
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    // With MB_ERR_INVALID_CHARS, malformed UTF-8 gives 0 instead of replacement characters, and
    // this is reported as no value.
    if (size <= 0) return std::nullopt;
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length,
                        reinterpret_cast<wchar_t*>(out.data()), size);
    return out;
}

// The system turns an unpaired surrogate into U+FFFD, as the interface asks.
std::string wideToUtf8(std::u16string_view text) {
    if (text.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace zirok::platform
