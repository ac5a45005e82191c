/*
 * Sends the fiscal storage registration, serial-number and 0x9C commands. The first two are
 * stamped with the computer's local date and time, read once just before the request is built.
 * Each returns NotConnected without sending when the transport is not loaded. The serial-number
 * and 0x9C commands pass longer time-outs to the exchange.
 */
#include "protocol/commands/fn_registration.hpp"

#include "protocol/commands/command_support.hpp"
#include "protocol/text_helpers.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kRegisterFn = 0x60;
constexpr std::uint8_t kWriteSerialNumber = 0x90;
constexpr std::uint8_t kCommand9C = 0x9C;
constexpr int kSerialNumberTimeoutMs = 30000;
constexpr int kCommand9CTimeoutMs = 15000;
constexpr std::size_t kSerialNumberWidth = 14;

}  // namespace

Result RegisterFn(RegisterSession& session, FnOperation operation, const std::string& text2,
                  const std::string& text3, std::int64_t number4, std::int64_t number5,
                  const std::string& cashier) {
    if (!session.transportLoaded()) return result::NotConnected;
    // The clock is read once so the date and time fields come from the same instant; two separate
    // reads across midnight could pair one day's date with the next day's time.
    const auto now = platform::localNow();
    auto& params = detail::startRequest(session);
    // The enum's underlying value is sent as the first field.
    params.appendInt(static_cast<int>(operation));
    // An empty registration text must still take its place, or every field
    // after it would reach the register one position early.
    detail::appendTextOrEmpty(params, text2);
    detail::appendTextOrEmpty(params, text3);
    params.appendInt(number4);
    params.appendInt(number5);
    // The cashier is sent as given, without code page conversion, and as an empty field when
    // empty.
    detail::appendTextOrEmpty(params, cashier);
    params.appendDate(detail::dateOf(now));
    params.appendTime(detail::timeOf(now));
    return session.exchange(kRegisterFn);
}

Result WriteSerialNumber(RegisterSession& session, const std::string& serial) {
    if (!session.transportLoaded()) return result::NotConnected;
    const auto now = platform::localNow();
    auto& params = detail::startRequest(session);
    params.appendDate(detail::dateOf(now));
    params.appendTime(detail::timeOf(now));
    // Example: serial "12345" becomes nine spaces followed by "12345".
    params.appendText(padLeft(serial, ' ', kSerialNumberWidth));
    return session.exchange(kWriteSerialNumber, {.timeoutMs = kSerialNumberTimeoutMs});
}

Result Command9C(RegisterSession& session) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session);
    return session.exchange(kCommand9C, {.timeoutMs = kCommand9CTimeoutMs});
}

}  // namespace zirok::protocol
