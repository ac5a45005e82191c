/*
 * Holds a 128-bit integer as two 64-bit two's-complement words, hi_ and lo_. The signed and
 * unsigned forms share the same bits, and both wrap modulo 2^128 under +, - and *. They differ
 * only in ordering, where the high word is compared as signed, and in division. Division turns
 * both operands into unsigned magnitudes, runs bit-by-bit long division, then puts the signs back.
 * Int128 and UInt128 pick __int128 where the compiler has it, and Wide otherwise.
 */
#pragma once
// 128-bit integers for the products of amounts and quantities that can pass
// 64 bits. Where the compiler has __int128 (64-bit targets) they are that;
// 32-bit targets, the system's own i686 Windows among them, get a small
// two's-complement class with the same operators (wide_detail::Wide).
#include <compare>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace zirok {

namespace wide_detail {

template <bool Signed>
class Wide {
  public:
    constexpr Wide() = default;
    // Sign-extends: a negative value fills the high word with ones, so -1 becomes hi_ = lo_ =
    // 0xFFFFFFFFFFFFFFFF.
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    constexpr Wide(T value)
        : hi_(std::is_signed_v<T> && value < 0 ? ~std::uint64_t{0} : 0),
          lo_(static_cast<std::uint64_t>(value)) {}
    // Switching between signed and unsigned copies both words unchanged; only how the bits are
    // read changes.
    template <bool S>
    constexpr explicit Wide(Wide<S> other) : hi_(other.hi_), lo_(other.lo_) {}
    // Narrows by keeping the low word, so 2^64 + 7 converts to 7.
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    constexpr explicit operator T() const {
        return static_cast<T>(lo_);
    }
    // The two's-complement words.
    static constexpr Wide fromWords(std::uint64_t high, std::uint64_t low) {
        Wide r;
        r.hi_ = high;
        r.lo_ = low;
        return r;
    }
    constexpr std::uint64_t highWord() const { return hi_; }
    constexpr std::uint64_t lowWord() const { return lo_; }

    friend constexpr Wide operator+(Wide a, Wide b) {
        Wide r;
        r.lo_ = a.lo_ + b.lo_;
        // The low sum wrapped exactly when it came out smaller than an addend: 0xFFFFFFFFFFFFFFFF
        // + 1 gives 0, so 1 is carried into the high word.
        r.hi_ = a.hi_ + b.hi_ + (r.lo_ < a.lo_ ? 1 : 0);
        return r;
    }
    friend constexpr Wide operator-(Wide a, Wide b) {
        Wide r;
        r.lo_ = a.lo_ - b.lo_;
        // Borrows one from the high word when the low subtraction wraps.
        r.hi_ = a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1 : 0);
        return r;
    }
    // Negation is 0 - x; the most negative signed value negates to itself.
    constexpr Wide operator-() const { return Wide() - *this; }
    // Splits the low words into 32-bit halves so no partial product overflows 64 bits. `middle`
    // gathers bits 32..95 of lo*lo and carries its overflow into the high word. The cross terms
    // hi*lo land wholly in bits 64 and up. hi*hi would only reach bits 128 and up, so it is left
    // out. The result is the product modulo 2^128, which is right for both signed and unsigned.
    friend constexpr Wide operator*(Wide a, Wide b) {
        const std::uint64_t a0 = a.lo_ & 0xFFFFFFFFu, a1 = a.lo_ >> 32;
        const std::uint64_t b0 = b.lo_ & 0xFFFFFFFFu, b1 = b.lo_ >> 32;
        const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
        Wide r;
        r.lo_ = (middle << 32) | (p00 & 0xFFFFFFFFu);
        r.hi_ = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32) + a.hi_ * b.lo_ + a.lo_ * b.hi_;
        return r;
    }
    // Division truncates toward zero; a remainder takes the dividend's sign.
    friend constexpr Wide operator/(Wide a, Wide b) { return divide(a, b).first; }
    friend constexpr Wide operator%(Wide a, Wide b) { return divide(a, b).second; }

    constexpr Wide& operator+=(Wide b) { return *this = *this + b; }
    constexpr Wide& operator-=(Wide b) { return *this = *this - b; }
    constexpr Wide& operator*=(Wide b) { return *this = *this * b; }
    constexpr Wide& operator/=(Wide b) { return *this = *this / b; }
    constexpr Wide& operator%=(Wide b) { return *this = *this % b; }
    constexpr Wide& operator++() { return *this += 1; }
    constexpr Wide operator++(int) {
        Wide before = *this;
        *this += 1;
        return before;
    }

    friend constexpr bool operator==(Wide a, Wide b) { return a.hi_ == b.hi_ && a.lo_ == b.lo_; }
    // Unequal high words decide the order, compared as signed for Signed, so -1 (high word all
    // ones) sorts below 1 (high word 0). Equal high words fall back to the low words, compared
    // unsigned.
    friend constexpr std::strong_ordering operator<=>(Wide a, Wide b) {
        if (a.hi_ != b.hi_) {
            if constexpr (Signed) {
                return static_cast<std::int64_t>(a.hi_) <=> static_cast<std::int64_t>(b.hi_);
            } else {
                return a.hi_ <=> b.hi_;
            }
        }
        return a.lo_ <=> b.lo_;
    }

  private:
    // Lets the converting constructor and divide reach the words of the other signedness.
    template <bool>
    friend class Wide;

    // Only the signed form can be negative; its sign is bit 127.
    constexpr bool negative() const { return Signed && (hi_ >> 63) != 0; }
    // `i` is 0..127; bits 64 and up come from the high word.
    constexpr bool bit(int i) const { return ((i >= 64 ? hi_ >> (i - 64) : lo_ >> i) & 1) != 0; }
    constexpr void setBit(int i) {
        if (i >= 64) {
            hi_ |= std::uint64_t{1} << (i - 64);
        } else {
            lo_ |= std::uint64_t{1} << i;
        }
    }
    // Bit 63 of the low word moves into bit 0 of the high word.
    constexpr Wide shiftedLeft() const {
        Wide r;
        r.hi_ = hi_ << 1 | lo_ >> 63;
        r.lo_ = lo_ << 1;
        return r;
    }

    // Long division on the magnitudes; a zero divisor gives zero.
    static constexpr std::pair<Wide, Wide> divide(Wide a, Wide b) {
        // Taking magnitudes by negation also works for the most negative value: -a is a again, and
        // read as unsigned it is 2^127, the right magnitude. Example: -7 / 2 divides 7 by 2 into q
        // = 3, r = 1, then gives quotient -3 and remainder -1.
        const bool negativeA = a.negative();
        const bool negativeB = b.negative();
        const Wide<false> n(negativeA ? -a : a);
        const Wide<false> d(negativeB ? -b : b);
        Wide<false> q;
        Wide<false> r;
        if (d == Wide<false>()) return {Wide(), Wide()};
        // Restoring division: each step shifts the next dividend bit into r, and subtracts d when
        // r reaches it. This keeps r < d between steps and sets each quotient bit at most once.
        for (int i = 127; i >= 0; --i) {
            r = r.shiftedLeft();
            if (n.bit(i)) r.lo_ |= 1;
            if (r >= d) {
                r -= d;
                q.setBit(i);
            }
        }
        Wide quotient(q);
        Wide remainder(r);
        if (negativeA != negativeB) quotient = -quotient;
        if (negativeA) remainder = -remainder;
        return {quotient, remainder};
    }

    // High and low 64-bit words of the two's-complement value.
    std::uint64_t hi_ = 0;
    std::uint64_t lo_ = 0;
};

}  // namespace wide_detail

// The class is built everywhere, so 64-bit builds test it against __int128.
#if defined(__SIZEOF_INT128__)
using Int128 = __int128;
using UInt128 = unsigned __int128;
#else
using Int128 = wide_detail::Wide<true>;
using UInt128 = wide_detail::Wide<false>;
#endif

}  // namespace zirok
