/*
 * Provides local wall-clock time, a microsecond counter and sleeping through the Windows clock
 * calls; the performance-counter frequency is read once and kept.
 */
#include "platform/clock.hpp"

#include <windows.h>

namespace zirok::platform {

LocalDateTime localNow() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

std::uint64_t monotonicMicros() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<std::uint64_t>(now.QuadPart);
    const auto perSecond = static_cast<std::uint64_t>(frequency);
    // Splitting into whole seconds and a remainder keeps ticks * 1000000 from overflowing: at 10
    // MHz, 25,000,000 ticks give 2 * 1000000 + 5000000 * 1000000 / 10000000 = 2,500,000.
    return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}

void sleepMillis(unsigned ms) {
    Sleep(ms);
}

}  // namespace zirok::platform
