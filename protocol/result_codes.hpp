#pragma once
#include <cstdint>
#include <string>

namespace zirok::protocol {

// Result of every exchange and command function: 0, a device error code
// 1..255 taken from the register's answer, or one of the local codes below.
// Device and local codes share one number space. A type of its own, so that
// neither a plain number nor an OPOS result can pass for one by accident:
// a code is made with `Result{n}` and read with `value()`.
class Result {
  public:
    constexpr Result() = default;
    constexpr explicit Result(std::uint16_t code) : code_(code) {}
    constexpr std::uint16_t value() const { return code_; }
    friend constexpr bool operator==(Result, Result) = default;
    friend constexpr auto operator<=>(Result, Result) = default;

  private:
    std::uint16_t code_ = 0;
};

inline std::string to_string(Result code) {
    return std::to_string(code.value());
}

namespace result {
inline constexpr Result Ok{0};
inline constexpr Result NotConnected{32};    // transport not loaded; nothing sent
inline constexpr Result SendFailed{240};     // the transport wrote less than the frame
inline constexpr Result NoAnswer{241};       // time-out, line error or an endless answer
inline constexpr Result WrongPacketId{242};  // the answer echoes another packet id
inline constexpr Result WrongCommand{243};   // the answer echoes another command code
inline constexpr Result BadChecksum{244};
inline constexpr Result BadDateTime{245};  // the register's clock could not be read
// The request's fields do not fit one frame; refused before anything was sent.
inline constexpr Result RequestTooLong{247};
// A text of the request holds a byte its field may not carry (the parameter
// buffer's guard); refused before anything was sent.
inline constexpr Result TextRefused{248};
// A stored document still had blocks past the most a document can hold; what
// was read is handed back, cut.
inline constexpr Result DocumentCut{252};
// A stored receipt holds an item that cannot be read as it was stored; it is
// not issued again.
inline constexpr Result DocumentDamaged{249};
}  // namespace result

}  // namespace zirok::protocol
