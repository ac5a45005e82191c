/*
 * Reads local wall-clock time and a monotonic microsecond counter, and sleeps, using POSIX
 * clock_gettime, localtime_r and nanosleep.
 */
#include "platform/clock.hpp"

#include <cerrno>
#include <ctime>

namespace zirok::platform {

LocalDateTime localNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // tm counts years from 1900 and months from 0; milliseconds are the nanoseconds truncated, so
    // 999999999 ns gives 999.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(ts.tv_nsec / 1000000)};
}

std::uint64_t monotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

void sleepMillis(unsigned ms) {
    // Example: 1500 ms gives {1 s, 500000000 ns}. When a signal interrupts the sleep, nanosleep
    // writes the time still left back into `left`, so the loop sleeps only the rest.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace zirok::platform
