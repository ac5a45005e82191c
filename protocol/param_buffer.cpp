/*
 * Encodes request fields as text into one frame-sized buffer. Each append formats its value and
 * hands it to appendField, which copies it with a trailing FS or, when it would not fit, sets the
 * overflow mark that the exchange checks before sending. Texts first pass refusedByte, which
 * checks each byte below 0x20 against the set its TextKind allows; a refused text is not appended,
 * and only the first refusal is remembered, with its field number. clear() resets bytes, length
 * and both marks, and must run before a new request is built.
 */
#include "protocol/param_buffer.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/int128.hpp"
#include "protocol/text_helpers.hpp"

namespace zirok::protocol {

namespace {

// Exact powers of ten from 10^0 to 10^18, the largest that fits int64; they are indexed by decimal
// counts, so kMaxDecimals must stay at 18 or below.
constexpr std::int64_t kPowersOfTen[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000,
                                         100000000000000000,
                                         1000000000000000000};
constexpr int kMaxDecimals = 18;

constexpr char HT = 0x09;
constexpr char LF = 0x0A;
constexpr char CR = 0x0D;
constexpr char GS = 0x1D;
constexpr char RS = 0x1E;

// The control bytes (below 0x20) a kind lets through.
std::string_view allowedControls(TextKind kind) {
    // STX and ETX are in none of these lists, and refusedByte also tests them on their own, so no
    // kind lets them through.
    static constexpr char kPrinted[] = {HT, LF, CR, ESC};
    static constexpr char kMarkCode[] = {GS};
    static constexpr char kBarcode[] = {HT, LF, CR, GS, RS};
    switch (kind) {
        case TextKind::Plain:
            return {};
        case TextKind::Printed:
            return {kPrinted, sizeof kPrinted};
        case TextKind::MarkCode:
            return {kMarkCode, sizeof kMarkCode};
        case TextKind::Barcode:
            return {kBarcode, sizeof kBarcode};
        // Fields lets every control byte but STX and ETX through; refusedByte handles that kind
        // itself, so its list stays empty.
        case TextKind::Fields:
            break;
    }
    return {};
}

// Writes only the last two decimal digits, so 2024 becomes "24" and 7 becomes "07"; returns the
// position after them.
char* twoDigits(char* out, unsigned value) {
    *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

}  // namespace

std::optional<RefusedByte> refusedByte(std::string_view text, TextKind kind) {
    const std::string_view allowed = allowedControls(kind);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Bytes from 0x20 up, including those from 0x80 read as unsigned, always pass.
        if (static_cast<unsigned char>(c) >= 0x20) continue;
        const bool frameByte = c == STX || c == ETX;
        // FS is below 0x20 and only the Fields kind accepts it, so in any other kind a text cannot
        // split its own field.
        if (!frameByte && (kind == TextKind::Fields || allowed.find(c) != std::string_view::npos))
            continue;
        return RefusedByte{i, static_cast<unsigned char>(c)};
    }
    return std::nullopt;
}

void ParamBuffer::clear() {
    bytes_.fill(' ');
    length_ = 0;
    overflowed_ = false;
    textRefusal_.reset();
}

void ParamBuffer::appendField(std::string_view text) {
    // The FS counts too: with length_ 10 and a limit of 12, a 2-byte text needs 3 bytes and is
    // refused. The subtraction keeps the sum from wrapping, and once the buffer has overflowed
    // every later append is dropped as well.
    if (overflowed_ || text.size() + 1 > kMaxRequestData - length_) {
        overflowed_ = true;
        return;
    }
    // The guard keeps memcpy from being called with an empty view's data pointer.
    if (!text.empty()) std::memcpy(bytes_.data() + length_, text.data(), text.size());
    length_ += text.size();
    bytes_[length_++] = FS;
}

void ParamBuffer::appendInt(std::int64_t value) {
    char text[24];
    // 24 bytes hold any int64 with its sign (at most 20 characters), so the conversion cannot run
    // out of room.
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    appendField({text, static_cast<std::size_t>(end - text)});
}

void ParamBuffer::appendText(std::string_view text, TextKind kind) {
    if (text.empty()) return;
    if (const auto refused = refusedByte(text, kind)) {
        // The fields of a caller-built run count from where it starts.
        const std::string_view before = text.substr(0, refused->offset);
        const std::string_view sent = data();
        // The field number counts FS bytes already sent plus those in the text before the refused
        // byte: with two fields sent and one FS ahead of the byte, it is 1 + 2 + 1 = 4.
        const auto field = static_cast<std::size_t>(1 + std::count(sent.begin(), sent.end(), FS) +
                                                    std::count(before.begin(), before.end(), FS));
        if (!textRefusal_) textRefusal_ = TextRefusal{field, refused->byte};
        return;
    }
    appendField(text);
}

void ParamBuffer::appendEmpty() {
    appendField({});
}

void ParamBuffer::appendDecimal(std::int64_t value, int valueDecimals, int decimals) {
    // Zero is written as "0" whatever the decimal counts, before they are even checked.
    if (value == 0) {
        appendField("0");
        return;
    }
    if (valueDecimals < 0 || valueDecimals > kMaxDecimals || decimals < 0 ||
        decimals > kMaxDecimals) {
        overflowed_ = true;  // a caller's mistake; nothing sensible can be sent
        return;
    }
    // Work on the magnitude in unsigned arithmetic so INT64_MIN cannot overflow.
    const bool negative = value < 0;
    // Negating in 128 bits gives INT64_MIN its magnitude 2^63 without overflow.
    UInt128 magnitude = negative ? -static_cast<UInt128>(value) : value;
    if (decimals > valueDecimals) {
        // Scaling up, 12345 held with 4 decimals and asked for at 6 becomes 1234500; even 2^63
        // times 10^18 stays well inside 128 bits.
        magnitude *= static_cast<std::uint64_t>(kPowersOfTen[decimals - valueDecimals]);
    } else if (decimals < valueDecimals) {
        const auto divisor = static_cast<std::uint64_t>(kPowersOfTen[valueDecimals - decimals]);
        // Half away from zero on the magnitude: 12345 at 4 decimals to 2 gives (12345 + 50) / 100
        // = 123, that is 1.23, while 12350 gives 124; the sign is added back afterwards.
        magnitude = (magnitude + divisor / 2) / divisor;
    }
    const auto scale = static_cast<std::uint64_t>(kPowersOfTen[decimals]);
    const auto whole = static_cast<std::uint64_t>(magnitude / scale);
    auto fraction = static_cast<std::uint64_t>(magnitude % scale);

    // Room for a sign, up to 20 whole digits, the point and 18 fraction digits.
    char text[48];
    char* out = text;
    if (negative) *out++ = '-';
    out = std::to_chars(out, text + sizeof text, whole).ptr;
    if (decimals > 0) {
        *out++ = '.';
        // The fraction is filled from its last digit backwards, so it is zero-padded: fraction 5
        // with 3 decimals writes "005".
        for (int i = decimals - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        out += decimals;
    }
    appendField({text, static_cast<std::size_t>(out - text)});
}

void ParamBuffer::appendDate(const ZirokDate& date) {
    char text[6];
    // DDMMYY, each part cut to its last two digits.
    char* out = twoDigits(text, date.Day);
    out = twoDigits(out, date.Month);
    twoDigits(out, date.Year);
    appendField({text, sizeof text});
}

void ParamBuffer::appendTime(const ZirokTime& time) {
    char text[6];
    char* out = twoDigits(text, time.Hour);
    out = twoDigits(out, time.Min);
    twoDigits(out, time.Sec);
    appendField({text, sizeof text});
}

}  // namespace zirok::protocol
