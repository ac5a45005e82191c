/*
 * Sends the register's numbered query commands and decodes the printer status query. Four of the
 * queries share one helper. It sends the request number, exchanges the command code and copies the
 * answer frame out only when the exchange returns Ok. The printer status query sends no
 * parameters. It reads the first answer integer as a flag word, which printerStatusMessage turns
 * into joined Windows-1251 texts. Each command checks the transport first and returns NotConnected
 * without touching its outputs.
 */
#include "protocol/commands/device_queries.hpp"

#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands/command_support.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kGetCounters = 0x01;
constexpr std::uint8_t kGetDeviceInfo = 0x02;
constexpr std::uint8_t kGetReceiptData = 0x03;
constexpr std::uint8_t kGetPrinterStatus = 0x04;
constexpr std::uint8_t kGetServiceInfo = 0x05;

// Shared by the four request-numbered queries. The caller's request number is the only parameter,
// and `answer` is left untouched on any non-Ok outcome, so a caller must check the result before
// reading it.
Result numberedQuery(RegisterSession& session, std::uint8_t code, int request,
                     FrameBuffer& answer) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session).appendInt(request);
    const Result outcome = session.exchange(code);
    if (outcome == result::Ok) detail::copyAnswer(session, answer);
    return outcome;
}

// Pairs one bit of the printer flag word with its text; the table order in printerStatusMessage
// fixes the order of the joined texts.
struct PrinterFlagText {
    std::int64_t bit;
    std::string_view text;
};

constexpr platform::Windows1251Literal kNotReady{u8"ПРИНТЕР НЕ ГОТОВ"};
constexpr platform::Windows1251Literal kNoPaper{u8"В ПРИНТЕРЕ НЕТ БУМАГИ"};
constexpr platform::Windows1251Literal kCoverOpen{u8"ОТКРЫТА КРЫШКА ПРИНТЕРА"};
constexpr platform::Windows1251Literal kCutterError{u8"ОШИБКА НОЖА В ПРИНТЕРЕ"};
constexpr platform::Windows1251Literal kNoLink{u8"НЕТ СВЯЗИ С ПРИНТЕРОМ"};
constexpr platform::Windows1251Literal kOr{u8" ИЛИ "};

}  // namespace

std::string printerStatusMessage(std::int64_t flags) {
    // Bits 0x10 to 0x40 have no entry, so a word such as 0x10 alone yields an empty message.
    static constexpr PrinterFlagText kTexts[] = {
        {0x01, kNotReady},    {0x02, kNoPaper}, {0x04, kCoverOpen},
        {0x08, kCutterError}, {0x80, kNoLink},
    };
    std::string message;
    // A zero or negative word gives the empty string, even when a negative word has known bits
    // set.
    if (flags <= 0) return message;
    // Example: flags 0x06 matches the no-paper and cover-open entries, giving those two texts in
    // table order with the separator between them.
    for (const auto& [bit, text] : kTexts) {
        if (!(flags & bit)) continue;
        if (!message.empty()) message += kOr.view();
        message += text;
    }
    return message;
}

Result GetCounters(RegisterSession& session, int request, FrameBuffer& answer) {
    return numberedQuery(session, kGetCounters, request, answer);
}

Result GetDeviceInfo(RegisterSession& session, int request, FrameBuffer& answer) {
    return numberedQuery(session, kGetDeviceInfo, request, answer);
}

Result GetReceiptData(RegisterSession& session, int request, FrameBuffer& answer) {
    return numberedQuery(session, kGetReceiptData, request, answer);
}

Result GetServiceInfo(RegisterSession& session, int request, FrameBuffer& answer) {
    return numberedQuery(session, kGetServiceInfo, request, answer);
}

Result GetPrinterStatus(RegisterSession& session, std::int64_t& flags, std::string& message) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session);
    const Result outcome = session.exchange(kGetPrinterStatus);
    if (outcome == result::Ok) {
        // Field 0 of the answer is taken as the flag word; both outputs are written only on Ok.
        flags = answerInteger(session.answer(), 0);
        message = printerStatusMessage(flags);
    }
    return outcome;
}

}  // namespace zirok::protocol
