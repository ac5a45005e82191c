// Windows-1251 through the system's conversion tables, whatever the
// machine's own ANSI code page: the service object's texts are 1251.
#include "platform/ansi_text.hpp"

#include <windows.h>

namespace zirok::platform {

namespace {
// A fixed code page rather than CP_ACP, so the bytes are the same whatever the machine's locale.
constexpr UINT kCodePage = 1251;
}

int ansiCodePage() {
    return static_cast<int>(kCodePage);
}

std::string wideToAnsi(std::u16string_view text) {
    // Empty input returns at once, because a length of zero makes the conversion call fail.
    if (text.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    // The first call, with no buffer, only measures the output; the second fills a string of
    // exactly that size. Characters that 1251 lacks become '?'.
    const int size = WideCharToMultiByte(kCodePage, 0, wide, length, nullptr, 0, "?", nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(kCodePage, 0, wide, length, out.data(), size, "?", nullptr);
    return out;
}

std::u16string ansiToWide(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    // The same measure-then-fill pair of calls, in the other direction.
    const int size = MultiByteToWideChar(kCodePage, 0, text.data(), length, nullptr, 0);
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    MultiByteToWideChar(kCodePage, 0, text.data(), length, reinterpret_cast<wchar_t*>(out.data()),
                        size);
    return out;
}

}  // namespace zirok::platform
