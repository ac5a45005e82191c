// What the command functions read back from the register's answers, and
// that a failed command hands nothing back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "commands_fixture.hpp"
#include "platform/ansi_text.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands.hpp"
#include "tests/support/protocol_result_numbers.hpp"

namespace zirok::protocol {
namespace {

using testing::answerTo;
using testing::CommandTest;

// Gives these tests their own suite name over the shared CommandTest fixture.
class CommandAnswers : public CommandTest {};

TEST_F(CommandAnswers, PrinterStatusNamesEachKnownFlagJoinedByOr) {
    // The expected texts go through the C library's code page tables.
    const struct {
        const char* flags;
        std::u16string message;
    } cases[] = {
        {"0", u""},
        {"3", u"ПРИНТЕР НЕ ГОТОВ ИЛИ В ПРИНТЕРЕ НЕТ БУМАГИ"},
        {"129", u"ПРИНТЕР НЕ ГОТОВ ИЛИ НЕТ СВЯЗИ С ПРИНТЕРОМ"},
        {"12", u"ОТКРЫТА КРЫШКА ПРИНТЕРА ИЛИ ОШИБКА НОЖА В ПРИНТЕРЕ"},
        {"143",
         u"ПРИНТЕР НЕ ГОТОВ ИЛИ В ПРИНТЕРЕ НЕТ БУМАГИ ИЛИ ОТКРЫТА КРЫШКА ПРИНТЕРА ИЛИ ОШИБКА НОЖА "
         u"В ПРИНТЕРЕ ИЛИ "
         u"НЕТ СВЯЗИ С ПРИНТЕРОМ"},
        {"112", u""},  // no bit the driver names
        {"-1", u""},   // only a positive word is read
    };
    // Names follow bit order. 143 = 1 + 2 + 4 + 8 + 128 gives all five names, while 112 = 16 + 32
    // + 64 sets only bits with no name. -1 still comes back as the number but gets no names.
    for (const auto& c : cases) {
        answerAll("00", std::string(c.flags) + "\x1C");
        // Both outputs start out non-empty, so the test sees them overwritten, including with an
        // empty message.
        std::int64_t flags = 99;
        std::string message = "stale";
        ASSERT_EQ(GetPrinterStatus(session, flags, message), result::Ok) << c.flags;
        EXPECT_EQ(flags, std::stoll(c.flags));
        EXPECT_EQ(message, platform::wideToAnsi(c.message)) << c.flags;
    }
}

TEST_F(CommandAnswers, DateTimeIsReadOrReportedUnreadable) {
    // Date digits come in pairs stored in reverse order, so "050324" becomes {24, 3, 5}. Time
    // pairs keep their order, so "093015" becomes {9, 30, 15}.
    const struct {
        std::string data;
        Result expected;
        ZirokDate date{};
        ZirokTime time{};
    } cases[] = {
        {"050324\x1C"
         "093015\x1C",
         result::Ok,
         {24, 3, 5},
         {9, 30, 15}},
        {"050324\x1C"
         "000000\x1C",
         result::Ok,
         {24, 3, 5},
         {0, 0, 0}},  // midnight is a time
        {"000000\x1C"
         "093015\x1C",
         result::BadDateTime},
        {"xx\x1C"
         "093015\x1C",
         result::BadDateTime},
        {"050324\x1C"
         "9:30\x1C",
         result::BadDateTime},
        {"050324\x1C", result::BadDateTime},
    };
    for (const auto& c : cases) {
        answerAll("00", c.data);
        ZirokDate date{1, 1, 1};
        ZirokTime time{1, 1, 1};
        EXPECT_EQ(GetDateTime(session, date, time), c.expected) << c.data;
        // An all-zero date, a non-digit field, a time with a colon or a missing time field gives
        // BadDateTime, and the date passed in stays {1, 1, 1}.
        if (c.expected == result::Ok) {
            EXPECT_EQ(date, c.date) << c.data;
            EXPECT_EQ(time, c.time) << c.data;
        } else {
            EXPECT_EQ(date, (ZirokDate{1, 1, 1})) << c.data;
        }
    }
}

TEST_F(CommandAnswers, FnInfoHandsBackTheDataPartWithSemicolons) {
    // The literals are split after each \x1C because a hex escape swallows every following hex
    // digit: "\x1C3" or "\x1Cabc" would be read as one escape.
    answerAll("00",
              "1\x1C"
              "3\x1C\x1C"
              "abc\x1C");
    std::string data = "stale";
    ASSERT_EQ(GetFnInfo(session, 15, 1, data), result::Ok);
    // Each field comes back followed by ';', the empty third field included.
    EXPECT_EQ(data, "1;3;;abc;");

    FrameBuffer answer{};
    ASSERT_EQ(GetFnInfoAnswer(session, 1, answer), result::Ok);
    // GetFnInfoAnswer copies the raw answer frame that the link received.
    EXPECT_EQ(answer, link.answer());
    EXPECT_EQ(answerText(answer, 2), "abc");

    answerAll("0B", "x\x1C");
    // Error code 0B is 11 and is returned as the result, while data keeps what the earlier call
    // wrote.
    EXPECT_EQ(GetFnInfo(session, 16, 0, data), 11);
    EXPECT_EQ(data, "1;3;;abc;");
}

TEST_F(CommandAnswers, SendTextCommandReplacesTheTextWithTheAnswer) {
    answerAll("00",
              "5\x1C"
              "x\x1C");
    std::string text = "q";
    ASSERT_EQ(SendTextCommand(session, 0x11, text), result::Ok);
    const std::string frame = answerTo(port.writes.back(), "00",
                                       "5\x1C"
                                       "x\x1C");
    // The answer frame from byte 6 on replaces the text, so the text starts with the fields and
    // ends with ETX and the checksum.
    EXPECT_EQ(text, frame.substr(6));  // fields, ETX and checksum
    EXPECT_EQ(text.substr(0, 5),
              "5\x1C"
              "x\x1C\x03");

    // A print code in package mode reads nothing and hands back nothing.
    text = "line";
    ASSERT_EQ(SendTextCommand(session, 0x40, text), result::Ok);
    EXPECT_EQ(text, "");
    // Outside package mode, the same print code reads the answer like any other command.
    link.setPackageMode(false);
    text = "line";
    ASSERT_EQ(SendTextCommand(session, 0x40, text), result::Ok);
    EXPECT_EQ(text.substr(0, 4),
              "5\x1C"
              "x\x1C");

    answerAll("0B");
    text = "q";
    EXPECT_EQ(SendTextCommand(session, 0x11, text), 11);
    // On an error result the caller's text is left as it was.
    EXPECT_EQ(text, "q");
}

TEST_F(CommandAnswers, ValidationAnswerStopsBeforeTheLastSeparator) {
    answerAll("00",
              "0\x1C"
              "15\x1C"
              "ok\x1C");
    FrameBuffer answer;
    answer.fill('Z');
    ASSERT_EQ(MarkCodeValidation(session, "CODE", 1, "1", 0, 0, answer), result::Ok);
    const std::string frame = answerTo(port.writes.back(), "00",
                                       "0\x1C"
                                       "15\x1C"
                                       "ok\x1C");
    // copied is the ETX position minus one, so the last 0x1C before ETX is not copied. The three
    // bytes after the copy are zeroed rather than left as 'Z'.
    const std::size_t copied = frame.find('\x03') - 1;
    EXPECT_EQ(std::string(answer.data(), copied), frame.substr(0, copied));
    EXPECT_EQ(std::string(answer.data() + copied, 3), std::string(3, '\0'));
    EXPECT_EQ(answerInteger(answer, 1), 15);
    EXPECT_EQ(answerText(answer, 2), "ok");
}

TEST_F(CommandAnswers, AnswersReachTheCallerOnlyOnSuccess) {
    using Query = std::function<Result(RegisterSession&, FrameBuffer&)>;
    const struct {
        const char* name;
        Query call;
    } cases[] = {
        {"GetCounters",
         [](RegisterSession& session, FrameBuffer& b) { return GetCounters(session, 1, b); }},
        {"GetDeviceInfo",
         [](RegisterSession& session, FrameBuffer& b) { return GetDeviceInfo(session, 1, b); }},
        {"GetReceiptData",
         [](RegisterSession& session, FrameBuffer& b) { return GetReceiptData(session, 1, b); }},
        {"GetServiceInfo",
         [](RegisterSession& session, FrameBuffer& b) { return GetServiceInfo(session, 1, b); }},
        {"ReadTable",
         [](RegisterSession& session, FrameBuffer& b) { return ReadTable(session, 1, 0, b); }},
        {"GetQrSize",
         [](RegisterSession& session, FrameBuffer& b) { return GetQrSize(session, "t", b); }},
        {"GetFnInfoAnswer",
         [](RegisterSession& session, FrameBuffer& b) { return GetFnInfoAnswer(session, 3, b); }},
        {"MarkCodeRequest", [](RegisterSession& session,
                               FrameBuffer& b) { return MarkCodeRequest(session, 0, "", b); }},
        {"MarkCodeDecision",
         [](RegisterSession& session, FrameBuffer& b) { return MarkCodeDecision(session, 0, b); }},
        {"ReadMarkCodeState",
         [](RegisterSession& session, FrameBuffer& b) { return ReadMarkCodeState(session, b); }},
        {"MarkCodeValidation",
         [](RegisterSession& session, FrameBuffer& b) {
             return MarkCodeValidation(session, "C", 1, "1", 0, 0, b);
         }},
    };
    // Every query runs twice. With 00, the answer reaches the buffer and fields 0 and 1 read 42
    // and 7. With 0B, the call returns 11, and the 'Z' fill at bytes 0 and 40 shows that nothing
    // was copied.
    for (const auto& c : cases) {
        FrameBuffer answer;
        answer.fill('Z');
        answerAll("00",
                  "42\x1C"
                  "7\x1C");
        ASSERT_EQ(c.call(session, answer), result::Ok) << c.name;
        EXPECT_EQ(answerInteger(answer, 0), 42) << c.name;
        EXPECT_EQ(answerInteger(answer, 1), 7) << c.name;

        answer.fill('Z');
        answerAll("0B", "42\x1C");
        EXPECT_EQ(c.call(session, answer), 11) << c.name;
        EXPECT_EQ(answer[0], 'Z') << c.name;
        EXPECT_EQ(answer[40], 'Z') << c.name;
    }
}

TEST_F(CommandAnswers, DrawerIsOpenOnlyWhenTheRegisterSaysSoWithoutError) {
    const struct {
        std::string error, data;
        bool open;
    } cases[] = {
        {"00", "1\x1C", true},
        {"00", "0\x1C", false},
        {"0B", "1\x1C", false},
        {"00", "", false},
    };
    // Only error 00 with a first field of 1 counts as open; an error, a 0 or a missing field all
    // read as closed.
    for (const auto& c : cases) {
        answerAll(c.error, c.data);
        EXPECT_EQ(GetDrawerState(session), c.open) << c.error << " " << c.data;
    }
    // An answer to another command is not the drawer's.
    port.answer = [](const std::string& request) {
        // The answer is built for a copy of the request with byte 7 set to '0', so it no longer
        // matches the request that was sent and reads as closed even though its field says 1.
        std::string other = request;
        other[7] = '0';
        return answerTo(other, "00", "1\x1C");
    };
    EXPECT_FALSE(GetDrawerState(session));
}

TEST_F(CommandAnswers, PosNumberIsOneWhenItCannotBeRead) {
    const struct {
        std::string error, data;
        std::int64_t number;
    } cases[] = {{"00", "12\x1C", 12}, {"0B", "12\x1C", 1}, {"00", "x\x1C", 1}};
    // ReadPosNumber falls back to 1 on an error answer or a field that is not a number.
    for (const auto& c : cases) {
        answerAll(c.error, c.data);
        EXPECT_EQ(ReadPosNumber(session), c.number) << c.error << " " << c.data;
    }
}

TEST(Windows1251Literal, AgreesWithTheCLibrarysCodePage) {
    // The literal is converted to Windows-1251 at compile time and must match the run-time
    // conversion of the same text.
    constexpr platform::Windows1251Literal kAlphabet{
        u8"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя № 1-a:"};
    EXPECT_EQ(std::string(kAlphabet.view()),
              platform::wideToAnsi(
                  u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя № 1-a:"));
}

}  // namespace
}  // namespace zirok::protocol
