/*
 * Sends any register command with a text payload and returns the register's raw answer in the same
 * string. Print-type codes go through the print exchange, which in package mode returns without
 * reading an answer, so only a read answer is copied out.
 */
#include "protocol/commands/raw_commands.hpp"

#include <algorithm>

#include "protocol/commands/command_support.hpp"

namespace zirok::protocol {

namespace {

constexpr std::size_t kDataOffset = 6;
constexpr std::size_t kChecksumDigits = 2;

bool isPrintCode(std::uint8_t code) {
    return (code >= 0x40 && code <= 0x49) || code == 0x52;
}

}  // namespace

Result SendTextCommand(RegisterSession& session, std::uint8_t code, std::string& text) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session).appendText(detail::deviceText(session, text), TextKind::Fields);
    const bool packaged = isPrintCode(code);
    const Result outcome = session.printExchange(code, packaged);
    if (outcome != result::Ok) return outcome;
    if (packaged && session.link().packageMode()) {
        text.clear();
        return outcome;
    }
    // An answer is STX, packet id, two command digits, two error digits, then data from offset 6.
    // With the ETX at offset 20 the end is 23 (clamped to the answer size), so offsets 6 to 22 are
    // copied.
    const FrameBuffer& answer = session.answer();
    const std::size_t end =
        std::min(detail::answerEtxOffset(answer) + 1 + kChecksumDigits, answer.size());
    text.assign(answer.data() + kDataOffset, end - kDataOffset);
    return outcome;
}

}  // namespace zirok::protocol
