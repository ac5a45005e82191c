/*
 * Prepares texts for requests and hands answers back for the command functions. A text is
 * converted to code page 866 only when the link's active conversion flag is set, and any
 * substitutions are written to the traffic log when one is attached. Text fields are appended so
 * that later fields keep their positions.
 */
#include "protocol/commands/command_support.hpp"

#include <algorithm>

#include "platform/ansi_text.hpp"
#include "protocol/codepage.hpp"

namespace zirok::protocol::detail {

namespace {
constexpr std::size_t kAnswerDataOffset = 6;
}

std::string deviceText(const RegisterSession& session, std::string_view text) {
    std::string converted(text);
    if (!session.link().activeConversion()) return converted;
    // The technician sees why a printed sign differs from the one sent.
    const std::size_t substituted = toDeviceTextInPlace(converted);
    if (substituted > 0) {
        if (TrafficLog* log = session.link().trafficLog())
            log->write("Code page 866 has no place for " + std::to_string(substituted) +
                       " character(s) of '" + std::string(text) +
                       "': they are sent as plain substitutes");
    }
    return converted;
}

std::string deviceText(const RegisterSession& session, std::string_view text, std::size_t limit) {
    std::string converted = deviceText(session, text);
    // The conversion never changes length, so cutting after it keeps exactly the first `limit`
    // characters.
    if (converted.size() > limit) converted.resize(limit);
    return converted;
}

std::string narrow(std::u16string_view text) {
    return platform::wideToAnsi(text);
}

void appendTextOrEmpty(ParamBuffer& params, std::string_view text, TextKind kind) {
    if (text.empty()) {
        params.appendEmpty();
    } else {
        params.appendText(text, kind);
    }
}

void appendTrailingTexts(ParamBuffer& params, std::initializer_list<std::string_view> texts) {
    // The first pass finds the last non-empty text and the second appends everything up to it:
    // "a", "", "b", "" sends a, then an empty field, then b, and nothing for the last one.
    std::size_t sent = 0;  // texts up to the last non-empty one
    std::size_t i = 0;
    for (std::string_view text : texts) {
        ++i;
        if (!text.empty()) sent = i;
    }
    i = 0;
    for (std::string_view text : texts) {
        if (++i > sent) break;
        appendTextOrEmpty(params, text);
    }
}

ParamBuffer& startRequest(RegisterSession& session) {
    session.params().clear();
    return session.params();
}

void copyAnswer(const RegisterSession& session, FrameBuffer& out) {
    out = session.answer();
}

std::size_t answerEtxOffset(const FrameBuffer& answer) {
    const auto from = answer.begin() + kAnswerDataOffset;
    // Bytes before offset 6 are never searched; without an ETX the result is end() minus begin(),
    // the frame size.
    return static_cast<std::size_t>(std::find(from, answer.end(), ETX) - answer.begin());
}

ZirokDate dateOf(const platform::LocalDateTime& now) {
    // Only the last two digits of the year are kept.
    return {static_cast<std::uint8_t>(now.year % 100), static_cast<std::uint8_t>(now.month),
            static_cast<std::uint8_t>(now.day)};
}

ZirokTime timeOf(const platform::LocalDateTime& now) {
    return {static_cast<std::uint8_t>(now.hour), static_cast<std::uint8_t>(now.minute),
            static_cast<std::uint8_t>(now.second)};
}

}  // namespace zirok::protocol::detail
