#pragma once
// The register hands a stored document over as blocks of hexadecimal text,
// two characters a byte. The reader decodes such a block as it goes and
// never reads past it: every read is checked against the block, and the
// first one that fails stops the reader with a message saying why (an odd
// length, a character that is not hexadecimal, a length running past the
// block). A block comes from the register's answer, so it may be anything.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zirok::protocol::tlv {

struct TlvHeader {
    std::uint16_t tag = 0;
    std::uint16_t length = 0;  // bytes of the value that follows
};

class BlockReader {
  public:
    explicit BlockReader(std::string_view hexBlock);

    // Whole bytes not read yet.
    std::size_t remaining() const noexcept { return bytes_ - position_; }
    bool failed() const noexcept { return !fault_.empty(); }
    // Why the reader stopped; empty while it has not.
    std::string_view fault() const noexcept { return fault_; }

    // Tag and length, two little-endian bytes each.
    bool readHeader(TlvHeader& header);
    // The next `length` bytes, decoded, in place of `value`'s contents.
    bool readValue(std::size_t length, std::string& value);
    // The next `length` bytes as the block's own hexadecimal text.
    bool readHexValue(std::size_t length, std::string_view& hex);
    bool skip(std::size_t length);

    // Stops the reader with `message` (a fault found by whoever decodes the
    // values). The first fault is kept.
    void fail(std::string_view message);

  private:
    bool take(std::size_t length);
    int byteAt(std::size_t index) const noexcept;  // -1 when not hexadecimal

    std::string_view hex_;
    std::size_t bytes_ = 0;
    std::size_t position_ = 0;
    std::string fault_;
};

// Little-endian unsigned number of up to 8 bytes.
std::uint64_t littleEndian(std::string_view bytes) noexcept;

}  // namespace zirok::protocol::tlv
