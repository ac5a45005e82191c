/*
 * Holds automation values in a Variant, which is empty or an integer, boolean, text, currency or
 * dispatch reference, or a reference to another Variant. Every accessor looks through a reference
 * to its target first. The typed accessors return only an exact type and raise a type mismatch
 * otherwise. coerce converts between the types: text is parsed digit by digit, rounding is half to
 * even, and a value out of range raises an overflow. namesEqual compares names with ASCII case
 * folded.
 */
#include "platform/automation.hpp"

#include <limits>

#include "platform/int128.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::platform {

namespace {

// A currency holds its value times 10000, which gives four decimal places: 1.5 is stored as 15000.
constexpr std::int64_t kCurrencyScale = 10000;

// The names appear only in error messages; a value outside the enumerators reads "unknown".
const char* typeName(VarType t) {
    switch (t) {
        case VarType::Empty:
            return "empty";
        case VarType::I4:
            return "integer";
        case VarType::Cy:
            return "currency";
        case VarType::BStr:
            return "text";
        case VarType::Dispatch:
            return "dispatch reference";
        case VarType::Bool:
            return "boolean";
    }
    return "unknown";
}

// For example: "type mismatch: text where integer is expected", raised with kTypeMismatch.
[[noreturn]] void mismatch(VarType from, VarType to) {
    throw AutomationError(hresult::kTypeMismatch, std::string("type mismatch: ") + typeName(from) +
                                                      " where " + typeName(to) + " is expected");
}

[[noreturn]] void overflow(VarType to) {
    throw AutomationError(hresult::kOverflow, std::string("value does not fit in ") + typeName(to));
}

// Only for messages: a text as UTF-8, cut to a readable length (at the
// first character that reaches 60 bytes).
std::string forMessage(std::u16string_view text) {
    constexpr std::size_t kReadable = 60;
    // Every unit gives at least one byte: a few more than the length are
    // enough to reach it without cutting a surrogate pair.
    std::string out = wideToUtf8(text.substr(0, kReadable + 4));
    // The cut moves forward past UTF-8 continuation bytes (10xxxxxx), so a character that starts
    // before byte 60 stays whole. With 58 ASCII bytes followed by a 3-byte character, the result
    // has 61 bytes.
    std::size_t cut = kReadable;
    while (cut < out.size() && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) ++cut;
    if (cut < out.size()) out.resize(cut);
    return out;
}

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Only spaces and tabs are trimmed; other whitespace makes the text fail to parse.
std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A number written as text, kept as its digits so that no precision is lost
// before it is scaled to its target.
struct DecimalText {
    bool negative = false;
    // The views point into the caller's text and must not outlive it.
    std::u16string_view whole;
    std::u16string_view fraction;
};

bool allDigits(std::u16string_view s) {
    for (char16_t c : s) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// An optional sign, digits, and an optional dot with digits. "5." and ".5" pass, while "", "-",
// ".", "1.2.3", "+-5", exponents and group separators give nothing.
std::optional<DecimalText> parseDecimal(std::u16string_view text) {
    text = trimmed(text);
    DecimalText d;
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        d.negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    const auto dot = text.find(u'.');
    d.whole = text.substr(0, dot);
    if (dot != std::u16string_view::npos) d.fraction = text.substr(dot + 1);
    if (d.whole.empty() && d.fraction.empty()) return std::nullopt;
    if (!allDigits(d.whole) || !allDigits(d.fraction)) return std::nullopt;
    return d;
}

// Any spelling of zero, such as "-0.000", counts as zero.
bool isZero(const DecimalText& d) {
    for (char16_t c : d.whole) {
        if (c != u'0') return false;
    }
    for (char16_t c : d.fraction) {
        if (c != u'0') return false;
    }
    return true;
}

// The number times 10^scale, rounded half to even, or nothing when it falls
// outside [min, max].
std::optional<std::int64_t> scaled(const DecimalText& d, int scale, std::int64_t min,
                                   std::int64_t max) {
    // The bound on the magnitude. A negative number may reach |min|, which is computed as
    // -(min+1)+1 so that negating the minimum never overflows. For int32 that is 2147483648
    // against a positive bound of 2147483647.
    const UInt128 limit = d.negative ? static_cast<UInt128>(-(min + 1)) + 1 : max;
    UInt128 magnitude = 0;
    // The check runs after every digit. Since limit is below 2^64, magnitude*10+9 always fits in
    // 128 bits, so no digit can wrap before it is rejected.
    auto push = [&](char16_t digit) {
        magnitude = magnitude * 10 + static_cast<unsigned>(digit - u'0');
        return magnitude <= limit;
    };
    for (char16_t c : d.whole) {
        if (!push(c)) return std::nullopt;
    }
    // The fraction is padded with zeros to scale digits: "1.5" at scale 4 pushes 1,5,0,0 and gives
    // 15000.
    for (int i = 0; i < scale; ++i) {
        const char16_t c = i < static_cast<int>(d.fraction.size()) ? d.fraction[i] : u'0';
        if (!push(c)) return std::nullopt;
    }
    if (static_cast<int>(d.fraction.size()) > scale) {
        const auto rest = d.fraction.substr(scale);
        // The first dropped digit decides; beyondHalf is true when any later dropped digit is
        // nonzero. At scale 0, "2.5" stays 2, "3.5" becomes 4, and "2.51" becomes 3.
        const bool beyondHalf = rest.find_first_not_of(u'0', 1) != std::u16string_view::npos;
        const char16_t first = rest.front();
        if (first > u'5' || (first == u'5' && (beyondHalf || magnitude % 2 == 1))) {
            if (++magnitude > limit) return std::nullopt;
        }
    }
    // The negation is done in 128 bits, so a magnitude of 2^63 becomes the int64 minimum without
    // overflow.
    return d.negative ? static_cast<std::int64_t>(-static_cast<Int128>(magnitude))
                      : static_cast<std::int64_t>(magnitude);
}

// Text that is not a number raises kTypeMismatch, quoting the text; a number outside [min, max]
// raises kOverflow for `to`.
std::int64_t parseScaled(std::u16string_view text, int scale, VarType to, std::int64_t min,
                         std::int64_t max) {
    const auto d = parseDecimal(text);
    if (!d) {
        throw AutomationError(hresult::kTypeMismatch,
                              "type mismatch: \"" + forMessage(text) + "\" is not a number");
    }
    const auto value = scaled(*d, scale, min, max);
    if (!value) overflow(to);
    return *value;
}

// "true" and "false" match in any ASCII case. Any other number is true unless it is zero, so "0.0"
// is false and "abc" raises a mismatch.
bool textToBool(std::u16string_view text) {
    const auto t = trimmed(text);
    if (namesEqual(t, std::string_view("true"))) return true;
    if (namesEqual(t, std::string_view("false"))) return false;
    const auto d = parseDecimal(t);
    if (!d) {
        throw AutomationError(hresult::kTypeMismatch,
                              "type mismatch: \"" + forMessage(text) + "\" is not a boolean");
    }
    return !isZero(*d);
}

// Rounds half to even. 25000 (2.5) gives 2, 35000 gives 4, -25000 gives -2 and -35000 gives -4.
// Only then is the result checked against the int32 range.
std::int32_t currencyToInt(Currency c) {
    std::int64_t q = c.value / kCurrencyScale;
    const std::int64_t r = c.value % kCurrencyScale;  // same sign as the value
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > kCurrencyScale || (twice == kCurrencyScale && q % 2 != 0)) q += r < 0 ? -1 : 1;
    if (q < std::numeric_limits<std::int32_t>::min() ||
        q > std::numeric_limits<std::int32_t>::max()) {
        overflow(VarType::I4);
    }
    return static_cast<std::int32_t>(q);
}

// The do-while loop makes 0 give "0" rather than an empty text.
std::u16string decimalText(std::uint64_t magnitude, bool negative) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude);
    if (negative) digits.insert(digits.begin(), u'-');
    return digits;
}

std::u16string currencyText(Currency c) {
    const bool negative = c.value < 0;
    // Subtracting in unsigned arithmetic gives the magnitude of the int64 minimum without
    // overflow.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(c.value) : static_cast<std::uint64_t>(c.value);
    std::u16string text = decimalText(magnitude / kCurrencyScale, negative);
    std::uint64_t fraction = magnitude % kCurrencyScale;
    if (fraction) {
        // Adding 10000 and dropping the leading '1' pads the fraction to four digits. Then
        // trailing zeros go: 10050 gives "1.005", and 15000 gives "1.5".
        std::u16string digits = decimalText(fraction + kCurrencyScale, false).substr(1);
        while (digits.back() == u'0') digits.pop_back();
        text += u'.';
        text += digits;
    }
    return text;
}

// Only ASCII letters fold; every other unit compares as it is.
char16_t foldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c;
}

}  // namespace

// A reference to a reference points at the final target, so chains never form. The result does not
// own its target, which must outlive it.
Variant Variant::byRef(Variant& target) {
    Variant v;
    v.value_ = target.isByRef() ? std::get<Variant*>(target.value_) : &target;
    return v;
}

// The word is kept as given. asBool treats any word other than kVariantFalse as true.
Variant Variant::fromBoolWord(std::int16_t word) {
    Variant v;
    v.value_ = Boolean{word};
    return v;
}

const Variant& Variant::value() const {
    return isByRef() ? *std::get<Variant*>(value_) : *this;
}

// Raises a mismatch unless this Variant is a reference.
Variant& Variant::target() const {
    if (!isByRef()) {
        throw AutomationError(hresult::kTypeMismatch, std::string("type mismatch: ") +
                                                          typeName(type()) +
                                                          " passed where a reference is expected");
    }
    return *std::get<Variant*>(value_);
}

// An empty target takes the value as it is. Otherwise the value is converted to the target's
// current type, so a referenced integer stays an integer. coerce runs before the assignment, so a
// failed conversion leaves the target unchanged.
void Variant::store(const Variant& v) const {
    Variant& t = target();
    t = t.type() == VarType::Empty ? v.value() : coerce(v, t.type());
}

// The type of the target when this is a reference.
VarType Variant::type() const {
    switch (value().value_.index()) {
        case 1:
            return VarType::I4;
        case 2:
            return VarType::Bool;
        case 3:
            return VarType::BStr;
        case 4:
            return VarType::Cy;
        case 5:
            return VarType::Dispatch;
        default:
            return VarType::Empty;
    }
}

// The type code, with the kVtByRef flag added for a reference.
std::uint16_t Variant::vt() const {
    return static_cast<std::uint16_t>(type()) | (isByRef() ? kVtByRef : 0);
}

// The accessors never convert; any other type raises a mismatch.
std::int32_t Variant::asInt() const {
    if (type() != VarType::I4) mismatch(type(), VarType::I4);
    return std::get<std::int32_t>(value().value_);
}

bool Variant::asBool() const {
    return asVariantBool() != kVariantFalse;
}

std::int16_t Variant::asVariantBool() const {
    if (type() != VarType::Bool) mismatch(type(), VarType::Bool);
    return std::get<Boolean>(value().value_).value;
}

// The returned reference points into this Variant, or into its target, and is valid only while
// that value is unchanged.
const std::u16string& Variant::asString() const {
    if (type() != VarType::BStr) mismatch(type(), VarType::BStr);
    return std::get<std::u16string>(value().value_);
}

Currency Variant::asCurrency() const {
    if (type() != VarType::Cy) mismatch(type(), VarType::Cy);
    return std::get<Currency>(value().value_);
}

const std::shared_ptr<Dispatch>& Variant::asDispatch() const {
    if (type() != VarType::Dispatch) mismatch(type(), VarType::Dispatch);
    return std::get<std::shared_ptr<Dispatch>>(value().value_);
}

// Compares the stored alternative and its value. A reference therefore compares by address, and a
// dispatch reference by the object it points to.
bool operator==(const Variant& a, const Variant& b) {
    return a.value_ == b.value_;
}

Variant coerce(const Variant& v, VarType to) {
    const Variant& from = v.value();
    const VarType type = from.type();
    // The same type gives the dereferenced value. Conversion to empty always succeeds. A dispatch
    // reference converts to or from no other type.
    if (type == to) return from;
    if (to == VarType::Empty) return {};
    if (type == VarType::Dispatch || to == VarType::Dispatch) mismatch(type, to);
    constexpr auto i32min = std::numeric_limits<std::int32_t>::min();
    constexpr auto i32max = std::numeric_limits<std::int32_t>::max();
    switch (to) {
        case VarType::I4:
            switch (type) {
                case VarType::Empty:
                    return Variant(0);
                case VarType::Bool:
                    // The boolean's 16-bit word becomes the number, not 1 for true.
                    return Variant(static_cast<std::int32_t>(from.asVariantBool()));
                case VarType::Cy:
                    return Variant(currencyToInt(from.asCurrency()));
                case VarType::BStr:
                    return Variant(static_cast<std::int32_t>(
                        parseScaled(from.asString(), 0, to, i32min, i32max)));
                default:
                    break;
            }
            break;
        case VarType::Bool:
            switch (type) {
                case VarType::Empty:
                    return Variant(false);
                case VarType::I4:
                    return Variant(from.asInt() != 0);
                case VarType::Cy:
                    return Variant(from.asCurrency().value != 0);
                case VarType::BStr:
                    return Variant(textToBool(from.asString()));
                default:
                    break;
            }
            break;
        case VarType::Cy:
            switch (type) {
                case VarType::Empty:
                    return Variant(Currency{0});
                case VarType::I4:
                    // The multiplication is done in 64 bits, so no int32 value overflows here.
                    return Variant(Currency{from.asInt() * kCurrencyScale});
                case VarType::Bool:
                    return Variant(Currency{from.asVariantBool() * kCurrencyScale});
                case VarType::BStr:
                    // Scale 4 parses text straight into currency units across the full int64
                    // range.
                    return Variant(Currency{parseScaled(from.asString(), 4, to,
                                                        std::numeric_limits<std::int64_t>::min(),
                                                        std::numeric_limits<std::int64_t>::max())});
                default:
                    break;
            }
            break;
        case VarType::BStr:
            switch (type) {
                case VarType::Empty:
                    return Variant(std::u16string());
                case VarType::I4: {
                    // Widened to 64 bits first so that the int32 minimum can be negated.
                    const std::int64_t i = from.asInt();
                    return Variant(decimalText(static_cast<std::uint64_t>(i < 0 ? -i : i), i < 0));
                }
                case VarType::Bool:
                    // True is written as "-1" whatever its word holds.
                    return Variant(std::u16string(from.asBool() ? u"-1" : u"0"));
                case VarType::Cy:
                    return Variant(currencyText(from.asCurrency()));
                default:
                    break;
            }
            break;
        default:
            break;
    }
    // Any pair not handled above is a mismatch.
    mismatch(type, to);
}

// The texts must have the same length, and only ASCII letters are compared without case.
bool namesEqual(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    }
    return true;
}

bool namesEqual(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A narrow name is ASCII; a byte above 0x7F never matches.
        const auto c = static_cast<unsigned char>(b[i]);
        if (c > 0x7F || foldAscii(a[i]) != foldAscii(c)) return false;
    }
    return true;
}

}  // namespace zirok::platform
