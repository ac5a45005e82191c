/*
 * Drives the marking-code command 0x79, whose first parameter selects the request: validation,
 * decision, state, adding a code, or a number given by the caller. Requests that return data copy
 * the answer into the caller's buffer only on Ok, mostly through copiedExchange. Validation
 * instead copies a trimmed, zero-padded prefix of the answer. Each command function checks the
 * transport before building its request, and AddMarkCode copies no answer out.
 */
#include "protocol/commands/mark_codes.hpp"

#include <algorithm>

#include "protocol/commands/command_support.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kMarkCode = 0x79;
// Request numbers, sent as the first field of 0x79.
constexpr int kValidation = 1;
constexpr int kDecision = 2;
constexpr int kState = 6;
constexpr int kAddMarkCode = 15;

// Shared tail for requests whose answer is returned; on any non-Ok outcome `answer` keeps its old
// content.
Result copiedExchange(RegisterSession& session, FrameBuffer& answer,
                      const ExchangeOptions& options = {}) {
    const Result outcome = session.exchange(kMarkCode, options);
    if (outcome == result::Ok) detail::copyAnswer(session, answer);
    return outcome;
}

}  // namespace

Result MarkCodeRequest(RegisterSession& session, int request, const std::string& text,
                       FrameBuffer& answer) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(request);
    params.appendText(text, TextKind::MarkCode);
    return copiedExchange(session, answer);
}

Result MarkCodeValidation(RegisterSession& session, const std::string& markCode, int itemState,
                          const std::string& quantity, int quantityMode, int workMode,
                          FrameBuffer& answer) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(kValidation);
    detail::appendTextOrEmpty(params, markCode, TextKind::MarkCode);
    // Fixed zero field between the code and the item state.
    params.appendInt(0);
    params.appendInt(itemState);
    detail::appendTextOrEmpty(params, quantity);
    params.appendInt(quantityMode);
    params.appendInt(workMode);
    // The link's default time-out plus the OISM server's, so the server's reply is awaited within
    // this one exchange.
    const Result outcome = session.exchange(
        kMarkCode,
        {.timeoutMs = session.link().defaultTimeout() + session.link().oismServerTimeout()});
    if (outcome != result::Ok) return outcome;
    const FrameBuffer& received = session.answer();
    const std::size_t etx = detail::answerEtxOffset(received);
    // Example: an ETX at offset 40 keeps bytes 0..38, dropping the separator at 39; with etx 0
    // nothing is copied and `answer` stays all zeros.
    const std::size_t kept = etx > 0 ? etx - 1 : 0;
    // Zero-filling first means no stale bytes from an earlier answer follow the kept part.
    answer.fill(0);
    std::copy_n(received.begin(), kept, answer.begin());
    return outcome;
}

Result MarkCodeDecision(RegisterSession& session, int decision, FrameBuffer& answer) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(kDecision);
    params.appendInt(decision);
    return copiedExchange(session, answer);
}

Result ReadMarkCodeState(RegisterSession& session, FrameBuffer& answer) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session).appendInt(kState);
    return copiedExchange(session, answer);
}

Result AddMarkCode(RegisterSession& session, const std::string& markCode, int itemState,
                   int validationState, int quantityMode) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(kAddMarkCode);
    detail::appendTextOrEmpty(params, markCode, TextKind::MarkCode);
    params.appendInt(itemState);
    // Fixed zero field after the item state; in validation the zero comes before the item state
    // instead.
    params.appendInt(0);
    params.appendInt(validationState);
    params.appendInt(quantityMode);
    // Only the result is returned; no answer is copied out.
    return session.exchange(kMarkCode);
}

}  // namespace zirok::protocol
