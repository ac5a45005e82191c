#pragma once
// The fields of the next request. Fields are appended as text, each followed
// by FS. An append that would not fit a frame is refused and marks the buffer,
// and the exchange then refuses to send it, so an over-long text can never
// run past the buffer or reach the register cut short.
//
// Every text on its way into a request passes the one guard here, whichever
// command and whichever caller it comes from: a text that would carry a byte
// of the frame itself (STX, ETX), split its field (FS) or bring along another
// control byte its field has no use for is refused the same way, so nothing
// an application hands over can end a frame early, smuggle a second command
// in, or shift the fields that follow it.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/date_time.hpp"
#include "protocol/frame_limits.hpp"

namespace zirok::protocol {

// What a text field may hold besides printable bytes (0x20 and up). STX and
// ETX are refused in every kind: they end a frame wherever they stand.
enum class TextKind : std::uint8_t {
    // Names, articles, cashier, requisites, table values, registration data:
    // texts the register stores in its documents. No byte below 0x20.
    Plain,
    // A line the register prints as it is (printed text, receipt messages):
    // also HT, LF, CR and ESC, which start the print escapes applications send.
    Printed,
    // A marking code: also GS, which separates a code's application identifiers.
    MarkCode,
    // Barcode and QR code data: also HT, LF, CR (multi-line QR texts), GS and
    // RS (the separators of GS1 and ISO 15434 data).
    Barcode,
    // A run of fields the caller built itself (raw commands): FS is meant to
    // split it into fields there, and every other byte but STX and ETX is the
    // caller's business.
    Fields,
};

// The first byte of `text` that a field of `kind` may not carry, with its
// position; nothing when the text may be sent.
struct RefusedByte {
    std::size_t offset = 0;
    unsigned char byte = 0;
};
std::optional<RefusedByte> refusedByte(std::string_view text, TextKind kind);

class ParamBuffer {
  public:
    ParamBuffer() { clear(); }

    void clear();

    void appendInt(std::int64_t value);
    // An empty text appends nothing at all: no field, no separator. A text
    // holding a byte its kind does not allow is refused and marks the buffer;
    // the exchange then sends nothing.
    void appendText(std::string_view text, TextKind kind = TextKind::Plain);
    void appendEmpty();
    // `value` holds the number times 10^valueDecimals (OPOS currency is
    // valueDecimals = 4); it is written with exactly `decimals` digits after a
    // "." (rounded half away from zero when fewer), and 0 is written as "0".
    void appendDecimal(std::int64_t value, int valueDecimals, int decimals);
    void appendDate(const ZirokDate& date);  // DDMMYY
    void appendTime(const ZirokTime& time);  // HHMMSS

    std::string_view data() const { return {bytes_.data(), length_}; }
    std::size_t length() const { return length_; }
    bool overflowed() const { return overflowed_; }
    // The first refused text since the buffer was cleared: which field of
    // the request (from 1) and the byte.
    struct TextRefusal {
        std::size_t field = 0;
        unsigned char byte = 0;
    };
    const std::optional<TextRefusal>& textRefusal() const { return textRefusal_; }

  private:
    // Appends `text` and FS when both fit; otherwise marks the buffer.
    void appendField(std::string_view text);

    std::array<char, kFrameBufferSize> bytes_;
    std::size_t length_ = 0;
    bool overflowed_ = false;
    std::optional<TextRefusal> textRefusal_;
};

}  // namespace zirok::protocol
