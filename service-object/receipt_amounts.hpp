#pragma once
// Sums as the register keeps them. It holds whole kopecks and rounds what it
// is sent to them, so the driver's view of the open receipt, which it
// compares with the register's, rounds the same way.
#include <cstdint>

#include "protocol/result_codes.hpp"

namespace zirok::so {

// The largest sum the register takes, 10^11 roubles, in 1/10000.
inline constexpr std::int64_t kMaxRegisterSum = 1'000'000'000'000'000;

// Less than this (1/10000) is nothing to the kopeck.
inline constexpr std::int64_t kHalfKopeck = 50;

// The register's answer to a discount that takes a line or the receipt below
// zero; the driver gives it itself where package mode would hold it back.
inline constexpr protocol::Result kNegativeResult{14};

// `value` (1/10000) to a multiple of `step`, half away from zero; |value| is
// at most kMaxRegisterSum.
constexpr std::int64_t roundedTo(std::int64_t value, std::int64_t step) {
    const std::int64_t magnitude = value < 0 ? -value : value;
    const std::int64_t rounded = (magnitude / step + (magnitude % step >= step / 2 ? 1 : 0)) * step;
    return value < 0 ? -rounded : rounded;
}

// A sum sent in a field of two decimals, as the register keeps it.
constexpr std::int64_t registerKopecks(std::int64_t value) {
    return roundedTo(value, 100);
}

// A sum sent in a field of three decimals (an item's adjustment): the field
// rounds it to thousandths, the register then to kopecks.
constexpr std::int64_t registerKopecksFromThousandths(std::int64_t value) {
    return roundedTo(roundedTo(value, 10), 100);
}

}  // namespace zirok::so
