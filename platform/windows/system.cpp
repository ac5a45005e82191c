/*
 * Reports the kernel's major version and reads the user's short date and long time patterns from
 * the locale. Each falls back to a fixed value when the system gives nothing.
 */
#include "platform/system.hpp"

#include <windows.h>

namespace zirok::platform {

namespace {

std::string localeText(LCTYPE what, const char* fallback) {
    char text[80] = {};
    const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, what, text, sizeof text);
    // GetLocaleInfoA counts the terminating zero, so a length of 1 or less means no usable text
    // came back.
    return length > 1 ? std::string(text, static_cast<std::size_t>(length - 1)) : fallback;
}

}  // namespace

// GetVersionEx lies to programs without a manifest; the kernel's own record
// does not.
int osMajorVersion() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        auto get = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        if (get && get(&info) == 0) return static_cast<int>(info.dwMajorVersion);
    }
    return 6;
}

std::string shortDateFormat() {
    return localeText(LOCALE_SSHORTDATE, "dd.MM.yyyy");
}

std::string longTimeFormat() {
    return localeText(LOCALE_STIMEFORMAT, "HH:mm:ss");
}

}  // namespace zirok::platform
