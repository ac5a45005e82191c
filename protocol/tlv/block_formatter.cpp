#include "protocol/tlv/block_formatter.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/system.hpp"
#include "protocol/codepage.hpp"
#include "protocol/tlv/block_reader.hpp"

namespace zirok::protocol::tlv {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
// Two spaces a level of containers around a line.
constexpr std::size_t kIndentStep = 2;
// Stored documents nest containers three deep (the correction counters
// within the counters of a shift or storage report); the bound stops a
// hostile block from nesting without end.
constexpr std::size_t kMaxDepth = 8;
constexpr std::string_view kTrace = "PARSE STLV - ";
constexpr std::size_t kHeaderBytes = 4;
// Marks a value shown as its stored bytes because its class cannot hold it.
constexpr std::string_view kUnreadable = "#";
// Numbers wider than this cannot be held; the storage writes at most 4 bytes.
constexpr std::size_t kMaxNumberBytes = 8;
// 31.12.9999 23:59:59: later seconds are no date a register could store.
constexpr std::uint64_t kLastSecond = 253402300799ULL;

void appendDecimal(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// The digits of `value` with "." before the last `places` of them, padded
// with zeros so there is always a digit before the point.
void appendFixed(std::string& out, std::uint64_t value, std::size_t places) {
    char digits[24];
    const auto length =
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    if (places == 0) {
        out.append(digits, length);
        return;
    }
    if (length <= places) {
        out += "0.";
        out.append(places - length, '0');
        out.append(digits, length);
        return;
    }
    out.append(digits, length - places);
    out += '.';
    out.append(digits + length - places, places);
}

// Days since 1970-01-01 to a calendar date (proleptic Gregorian).
platform::LocalDateTime civilTime(std::uint64_t seconds) {
    const auto days = static_cast<std::int64_t>(seconds / 86400);
    const auto ofDay = static_cast<int>(seconds % 86400);
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const auto year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day, ofDay / 3600, ofDay / 60 % 60, ofDay % 60, 0};
}

class Formatter {
  public:
    Formatter(std::string_view hexBlock, bool showTagNumbers, std::string& out)
        : reader_(hexBlock), showTagNumbers_(showTagNumbers), out_(out), start_(out.size()) {}

    bool run();
    std::string_view fault() const { return reader_.fault(); }

  private:
    bool step();
    void emit(std::size_t depth, const TagInfo& info);

    BlockReader reader_;
    bool showTagNumbers_;
    std::string& out_;
    std::size_t start_;
    // The containers around the next value, outermost first, each with its
    // bytes still to come; every value read counts all of them down.
    std::array<std::size_t, kMaxDepth> left_{};
    std::size_t depth_ = 0;
    std::string bytes_;
    std::string value_;
};

bool Formatter::run() {
    do {
        if (!step()) {
            // The lines made so far stay whole, so the next block starts on
            // a line of its own.
            if (out_.size() > start_ && !out_.ends_with(kLineBreak)) out_ += kLineBreak;
            return false;
        }
        if (out_.size() > start_ && depth_ == 0) out_ += kLineBreak;
    } while (depth_ > 0);
    return true;
}

bool Formatter::step() {
    TlvHeader header;
    const std::size_t depth = depth_;
    if (!reader_.readHeader(header)) return false;
    const std::size_t whole = header.length + kHeaderBytes;
    // An inner container never has more bytes left than those around it,
    // so the innermost decides whether the value fits.
    if (depth > 0 && whole > left_[depth - 1]) {
        reader_.fail("tag " + std::to_string(header.tag) + " of " + std::to_string(whole) +
                     " bytes overruns its container");
        return false;
    }
    for (std::size_t i = 0; i < depth; ++i) left_[i] -= whole;

    const std::optional<TagInfo> info = findTag(header.tag);
    value_.clear();
    if (!info) {
        if (!reader_.skip(header.length)) return false;
    } else if (info->valueClass == ValueClass::Container) {
        if (depth == kMaxDepth) {
            reader_.fail("container " + std::to_string(header.tag) + " nested too deep");
            return false;
        }
        if (header.length > reader_.remaining()) {
            reader_.fail("container " + std::to_string(header.tag) + " of " +
                         std::to_string(header.length) + " bytes runs past the block");
            return false;
        }
        // Its members are still to come, inside every container around it.
        for (std::size_t i = 0; i < depth; ++i) left_[i] += header.length;
        left_[depth_++] = header.length;
    } else if (info->valueClass == ValueClass::Raw) {
        std::string_view hex;
        if (!reader_.readHexValue(header.length, hex)) return false;
        value_.assign(hex);
    } else {
        if (!reader_.readValue(header.length, bytes_)) return false;
        if (!formatValue(info->valueClass, bytes_, value_)) {
            // Wider than its class holds (a number past 8 bytes, a time past
            // the year 9999): its line still shows, with the stored bytes.
            value_ = kUnreadable;
            formatValue(ValueClass::Raw, bytes_, value_);
        } else if (info->valueClass == ValueClass::Integer) {
            value_ += valueSuffix(header.tag, littleEndian(bytes_));
        }
    }
    if (info) emit(depth, *info);
    while (depth_ > 0 && left_[depth_ - 1] == 0) --depth_;
    return true;
}

void Formatter::emit(std::size_t depth, const TagInfo& info) {
    if (out_.size() > start_) {
        out_ += kLineBreak;
        out_.append(kIndentStep * std::max<std::size_t>(depth, 1), ' ');
    }
    if (showTagNumbers_) {
        appendDecimal(out_, info.tag);
        out_ += ',';
    }
    out_ += info.label;
    out_ += ':';
    out_ += value_;
}

}  // namespace

bool formatValue(ValueClass valueClass, std::string_view bytes, std::string& out) {
    switch (valueClass) {
        case ValueClass::Integer:
            if (bytes.size() > kMaxNumberBytes) return false;
            appendDecimal(out, littleEndian(bytes));
            return true;
        case ValueClass::Money:
            if (bytes.size() > kMaxNumberBytes) return false;
            appendFixed(out, littleEndian(bytes), 2);
            return true;
        case ValueClass::Quantity: {
            if (bytes.empty() || bytes.size() > kMaxNumberBytes + 1) return false;
            appendFixed(out, littleEndian(bytes.substr(1)), static_cast<unsigned char>(bytes[0]));
            return true;
        }
        case ValueClass::Time: {
            if (bytes.size() > kMaxNumberBytes) return false;
            const std::uint64_t seconds = littleEndian(bytes);
            if (seconds > kLastSecond) return false;
            const platform::LocalDateTime when = civilTime(seconds);
            out += platform::formatShortDate(when);
            out += ' ';
            out += platform::formatLongTime(when);
            return true;
        }
        case ValueClass::FiscalSign: {
            if (bytes.size() > 2) bytes.remove_prefix(2);
            if (bytes.size() > kMaxNumberBytes) return false;
            std::uint64_t value = 0;
            for (char c : bytes) value = value << 8 | static_cast<unsigned char>(c);
            appendDecimal(out, value);
            return true;
        }
        case ValueClass::Text: {
            // Once: the stored bytes are code page 866, and converting again
            // would turn the Windows-1251 letters into others.
            std::string text(bytes);
            fromDeviceTextInPlace(text);
            out += text;
            return true;
        }
        case ValueClass::Raw: {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            for (char c : bytes) {
                const auto byte = static_cast<unsigned char>(c);
                out += kDigits[byte >> 4];
                out += kDigits[byte & 0x0F];
            }
            return true;
        }
        case ValueClass::Container:
            return true;
    }
    return false;
}

bool formatBlock(std::string_view hexBlock, bool showTagNumbers, std::string& out,
                 TrafficLog* trace) {
    Formatter formatter(hexBlock, showTagNumbers, out);
    if (formatter.run()) return true;
    if (trace) {
        std::string line(kTrace);
        line += formatter.fault();
        trace->write(line);
    }
    return false;
}

std::string formatBlock(std::string_view hexBlock, bool showTagNumbers, TrafficLog* trace) {
    std::string out;
    formatBlock(hexBlock, showTagNumbers, out, trace);
    return out;
}

}  // namespace zirok::protocol::tlv
