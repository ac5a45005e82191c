/*
 * Reads fiscal storage information through command 0x78, either as text taken from the answer's
 * data part or as a copy of the whole answer frame.
 */
#include "protocol/commands/fn_info.hpp"

#include <algorithm>

#include "protocol/commands/command_support.hpp"
#include "protocol/text_helpers.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kGetFnInfo = 0x78;
// The data part starts six bytes into the answer frame and is capped at 1022 bytes, so the copy
// ends at the ETX or at offset 1028, whichever comes first.
constexpr std::size_t kDataOffset = 6;
constexpr std::size_t kMaxData = 1022;

// Only these request numbers carry the second argument; for all others it is not appended.
bool takesArgument(int request) {
    return request == 10 || request == 11 || request == 12 || request == 15;
}

}  // namespace

Result GetFnInfo(RegisterSession& session, int request, std::int64_t argument, std::string& data) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(request);
    if (takesArgument(request)) params.appendInt(argument);
    const Result outcome = session.exchange(kGetFnInfo);
    if (outcome != result::Ok) return outcome;
    const FrameBuffer& answer = session.answer();
    const std::size_t end = std::min(detail::answerEtxOffset(answer), kDataOffset + kMaxData);
    data.assign(answer.data() + kDataOffset, end - kDataOffset);
    // Field separators become ';', so the text reads as a ';'-separated list.
    std::replace(data.begin(), data.end(), FS, ';');
    return outcome;
}

Result GetFnInfoAnswer(RegisterSession& session, int request, FrameBuffer& answer) {
    if (!session.transportLoaded()) return result::NotConnected;
    // Unlike GetFnInfo, no argument is sent, even for requests that take one.
    detail::startRequest(session).appendInt(request);
    const Result outcome = session.exchange(kGetFnInfo);
    if (outcome == result::Ok) detail::copyAnswer(session, answer);
    return outcome;
}

}  // namespace zirok::protocol
