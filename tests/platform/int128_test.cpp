// The 128-bit class that 32-bit builds use, checked against the compiler's
// own __int128 on values around every carry and sign boundary.
#include "platform/int128.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace zirok {
namespace {

using Signed = wide_detail::Wide<true>;
using Unsigned = wide_detail::Wide<false>;

// Rebuilds the native value from the two 64-bit words: the high word is shifted up 64 and OR-ed
// with the low word, and the result is read as signed.
__int128 native(Signed value) {
    return static_cast<__int128>(static_cast<unsigned __int128>(value.highWord()) << 64 |
                                 value.lowWord());
}

// Splits the native value's bit pattern into high and low words, so negative values keep their
// two's-complement form in both.
Signed fromNative(__int128 v) {
    const auto bits = static_cast<unsigned __int128>(v);
    return Signed::fromWords(static_cast<std::uint64_t>(bits >> 64),
                             static_cast<std::uint64_t>(bits));
}

// The values straddle the 64-bit carry and sign edges. uint64 max plus one moves a bit into the
// high word. 922337203685477 × 10000 + 5807 equals int64 max. The last two need more than 64 bits.
const std::vector<__int128> kValues = {
    0,
    1,
    -1,
    7,
    -7,
    1000,
    -500,
    std::numeric_limits<std::int64_t>::max(),
    std::numeric_limits<std::int64_t>::min(),
    static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()),
    static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()) + 1,
    -static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()),
    static_cast<__int128>(922337203685477) * 10000 + 5807,
    static_cast<__int128>(123456789012345678) * 1000,
    -static_cast<__int128>(98765432109876543) * 100000,
};

TEST(Int128, ArithmeticAndOrderMatchTheNativeType) {
    for (__int128 a : kValues) {
        for (__int128 b : kValues) {
            // gtest cannot print __int128, so each pair is shown as long double.
            SCOPED_TRACE(testing::Message()
                         << static_cast<long double>(a) << " and " << static_cast<long double>(b));
            const Signed x = fromNative(a);
            const Signed y = fromNative(b);
            EXPECT_EQ(native(x), a);
            EXPECT_EQ(native(x + y), a + b);
            EXPECT_EQ(native(x - y), a - b);
            // Products wrap modulo 2^128 in both.
            EXPECT_EQ(native(x * y), static_cast<__int128>(static_cast<unsigned __int128>(a) *
                                                           static_cast<unsigned __int128>(b)));
            // Division and remainder truncate toward zero, so -7 / 1000 is 0 and -7 % 1000 is -7.
            // Zero divisors are skipped because the native type has no result for them.
            if (b != 0) {
                EXPECT_EQ(native(x / y), a / b);
                EXPECT_EQ(native(x % y), a % b);
            }
            EXPECT_EQ(x < y, a < b);
            EXPECT_EQ(x == y, a == b);
            EXPECT_EQ(native(-x), -a);
        }
    }
}

TEST(Int128, ConvertsLikeTheNativeType) {
    EXPECT_EQ(static_cast<std::int64_t>(Signed(-5) * 3), -15);
    // Casting to 64 bits keeps only the low word, so 2^64 becomes 0, while the comparison below
    // still sees the full value.
    EXPECT_EQ(static_cast<std::uint64_t>(Unsigned(std::numeric_limits<std::uint64_t>::max()) + 1),
              0u);
    EXPECT_TRUE(Unsigned(std::numeric_limits<std::uint64_t>::max()) + 1 >
                std::numeric_limits<std::int64_t>::max());
    // An unsigned magnitude negated through the signed type, as the parsers do.
    const Unsigned magnitude = Unsigned(std::uint64_t{1} << 63);
    // 2^63 negated as Signed is -2^63, which fits int64 exactly as its minimum.
    EXPECT_EQ(static_cast<std::int64_t>(-static_cast<Signed>(magnitude)),
              std::numeric_limits<std::int64_t>::min());
    // The class gives division by zero a defined result of 0.
    EXPECT_EQ(static_cast<std::int64_t>(Signed(7) / 0), 0);
}

}  // namespace
}  // namespace zirok
