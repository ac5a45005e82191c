/*
 * Decodes a TLV block kept as hexadecimal text, reading bytes on demand instead of converting the
 * whole block. `position_` counts bytes, so the hex offset is always twice it. Every read first
 * passes `take`, which checks the length against what is left and refuses once a fault is
 * recorded, so the first fault stops all later reads.
 */
#include "protocol/tlv/block_reader.hpp"

#include <array>

namespace zirok::protocol::tlv {

namespace {

// Built at compile time: every character maps to its digit value, or -1 when it is not a
// hexadecimal digit. Upper and lower case need no separate branches.
constexpr auto kDigitValue = [] {
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'A' + 10);
        table[static_cast<std::size_t>(c - 'A' + 'a')] = static_cast<signed char>(c - 'A' + 10);
    }
    return table;
}();

int digit(char c) {
    return kDigitValue[static_cast<unsigned char>(c)];
}

}  // namespace

// `bytes_` rounds down: 7 characters give 3 bytes. The odd-length fault then makes every `take`
// refuse.
BlockReader::BlockReader(std::string_view hexBlock) : hex_(hexBlock), bytes_(hexBlock.size() / 2) {
    // Half a byte means the text was cut or damaged somewhere; nothing in
    // it can be trusted to line up.
    if (hexBlock.size() % 2 != 0) {
        fail("odd length of the hexadecimal text: " + std::to_string(hexBlock.size()));
    }
}

// Only the first fault is kept; later ones, the formatter's included, never overwrite it. An empty
// message becomes a generic one, so the stored fault text is never empty.
void BlockReader::fail(std::string_view message) {
    if (fault_.empty())
        fault_ = message.empty() ? std::string("unreadable block") : std::string(message);
}

// No bounds check here: callers reach this only after `take` has confirmed the index lies within
// `bytes_`.
int BlockReader::byteAt(std::size_t index) const noexcept {
    const int high = digit(hex_[2 * index]);
    const int low = digit(hex_[2 * index + 1]);
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

// Checks but does not advance; callers move `position_` only after the bytes prove valid.
bool BlockReader::take(std::size_t length) {
    if (failed()) return false;
    if (length > remaining()) {
        fail(std::to_string(length) + " bytes at byte " + std::to_string(position_) +
             " run past the block of " + std::to_string(bytes_));
        return false;
    }
    return true;
}

bool BlockReader::readHeader(TlvHeader& header) {
    std::uint8_t raw[4];
    if (!take(4)) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const int byte = byteAt(position_ + i);
        if (byte < 0) {
            fail("not hexadecimal at byte " + std::to_string(position_ + i));
            return false;
        }
        raw[i] = static_cast<std::uint8_t>(byte);
    }
    position_ += 4;
    // Tag and length are two bytes each, low byte first: "01100400" gives tag 0x1001 = 4097 and
    // length 4.
    header.tag = static_cast<std::uint16_t>(raw[0] | raw[1] << 8);
    header.length = static_cast<std::uint16_t>(raw[2] | raw[3] << 8);
    return true;
}

bool BlockReader::readValue(std::size_t length, std::string& value) {
    // Cleared before `take`, so `value` is empty after any failure.
    value.clear();
    if (!take(length)) return false;
    value.resize(length);
    for (std::size_t i = 0; i < length; ++i) {
        const int byte = byteAt(position_ + i);
        if (byte < 0) {
            fail("not hexadecimal at byte " + std::to_string(position_ + i));
            value.clear();
            return false;
        }
        value[i] = static_cast<char>(byte);
    }
    position_ += length;
    return true;
}

bool BlockReader::readHexValue(std::size_t length, std::string_view& hex) {
    if (!take(length)) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (byteAt(position_ + i) < 0) {
            fail("not hexadecimal at byte " + std::to_string(position_ + i));
            return false;
        }
    }
    // A view into the caller's text, not a copy; every digit was checked above.
    hex = hex_.substr(2 * position_, 2 * length);
    position_ += length;
    return true;
}

bool BlockReader::skip(std::size_t length) {
    // Skipped bytes are not checked as hexadecimal digits.
    if (!take(length)) return false;
    position_ += length;
    return true;
}

std::uint64_t littleEndian(std::string_view bytes) noexcept {
    std::uint64_t value = 0;
    const std::size_t count = bytes.size() < 8 ? bytes.size() : 8;
    // The first byte is the least significant, and bytes past the eighth are ignored: 10 27 gives
    // 0x2710 = 10000, and an empty text gives 0.
    for (std::size_t i = count; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace zirok::protocol::tlv
