#include "protocol/commands/clock_commands.hpp"

#include <string_view>

#include "protocol/answer_fields.hpp"
#include "protocol/commands/command_support.hpp"
#include "protocol/text_helpers.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kStartWork = 0x10;
constexpr std::uint8_t kGetDateTime = 0x13;
constexpr std::uint8_t kSetDateTime = 0x14;
constexpr Result kDateRefused{10};
constexpr unsigned kPauseMs = 20;

}  // namespace

Result StartWork(RegisterSession& session) {
    if (!session.transportLoaded()) return result::NotConnected;
    const auto now = platform::localNow();
    auto& params = detail::startRequest(session);
    params.appendDate(detail::dateOf(now));
    params.appendTime(detail::timeOf(now));
    return session.exchange(kStartWork, {.pauseMs = kPauseMs});
}

Result GetDateTime(RegisterSession& session, ZirokDate& date, ZirokTime& time) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session);
    const Result outcome = session.exchange(kGetDateTime);
    if (outcome != result::Ok) return outcome;
    const auto readDate = answerDate(session.answer(), 0);
    const auto readTime = answerTime(session.answer(), 1);
    if (!readDate || !readTime) return result::BadDateTime;
    date = *readDate;
    time = *readTime;
    return result::Ok;
}

Result SetDateTime(RegisterSession& session, const ZirokDate& date, const ZirokTime& time) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendDate(date);
    params.appendTime(time);
    const Result outcome = session.exchange(kSetDateTime);
    if (outcome != kDateRefused) return outcome;

    // A refused setting is followed at once by a second frame whose data is
    // what the request buffer held once the refusal came in: the refusal's
    // own bytes up to its last field separator. Its answer is not read; the
    // input clear of the next request drops it. Those bytes begin with the
    // refusal's STX, which the request guard never lets into a frame: then
    // no second frame goes out and the register's refusal stands.
    const FrameBuffer& refusal = session.answer();
    const std::string_view received(refusal.data(), detail::answerEtxOffset(refusal));
    const std::size_t lastFs = received.rfind(FS);
    session.params().clear();
    if (lastFs != std::string_view::npos)
        session.params().appendText(received.substr(0, lastFs), TextKind::Fields);
    const Result repeated = session.sendFrame(kSetDateTime);
    return repeated == result::Ok || repeated == result::TextRefused ? kDateRefused : repeated;
}

Result SetDateTimeFromComputer(RegisterSession& session) {
    const auto now = platform::localNow();
    return SetDateTime(session, detail::dateOf(now), detail::timeOf(now));
}

}  // namespace zirok::protocol
