// Each command function against the emulated register: what the function
// reads back from the answer, and what the command changed in the register.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "emulated_register.hpp"
#include "emulator/register_clock.hpp"

namespace zirok::e2e {
namespace {

using protocol::answerInteger;
using protocol::answerText;
using protocol::ZirokDate;
using protocol::ZirokTime;

using Query = std::function<Result(FrameBuffer&)>;

// Converts an emulator moment into the driver's date with a two-digit year; for example 2024-01-01
// becomes {24, 1, 1}.
ZirokDate dateOf(emulator::Moment moment) {
    const emulator::CivilTime c = emulator::civilOf(moment);
    return {static_cast<std::uint8_t>(c.year % 100), static_cast<std::uint8_t>(c.month),
            static_cast<std::uint8_t>(c.day)};
}
ZirokTime timeOf(emulator::Moment moment) {
    const emulator::CivilTime c = emulator::civilOf(moment);
    return {static_cast<std::uint8_t>(c.hour), static_cast<std::uint8_t>(c.minute),
            static_cast<std::uint8_t>(c.second)};
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Adds to the emulated register fixture a helper that leaves it with an open shift and an empty
// tape, so later tape checks see only their own output.
class CommandCatalogue : public EmulatedRegister {
  protected:
    // Starts the day and opens shift 1, signing its opening report.
    void openShift() {
        startDay();
        ASSERT_EQ(protocol::OpenShift(session, dev("Петров"), 1), 0);
        takeTape();
    }
};

TEST_F(CommandCatalogue, QueriesAnswerWhereTheDriverReadsThem) {
    openShift();
    const emulator::RegisterState& s = state();
    // The newest archive entry at this point is the shift's opening report, which openShift
    // produced. Its number and time are the expected answers to several queries.
    const emulator::StoredDocument& last = s.archive.back();
    const std::string lastNumber = std::to_string(last.number);
    struct Case {
        const char* what;
        Query query;
        std::size_t field;
        std::string expected;
    };
    // These factories build one Query per request number, so each case names only the request and
    // the answer field to read.
    const auto counters = [this](int r) {
        return [this, r](FrameBuffer& a) { return protocol::GetCounters(session, r, a); };
    };
    const auto device = [this](int r) {
        return [this, r](FrameBuffer& a) { return protocol::GetDeviceInfo(session, r, a); };
    };
    const auto table = [this](int t, int i) {
        return [this, t, i](FrameBuffer& a) { return protocol::ReadTable(session, t, i, a); };
    };
    const Case cases[] = {
        {"shift the next Z report closes", counters(1), 1, std::to_string(s.shift.number)},
        {"last fiscal document", counters(1), 2, lastNumber},
        {"cash in the drawer", counters(8), 5, "0.00"},
        {"serial number", device(1), 1, s.identity.serialNumber},
        {"firmware version", device(2), 1, "565"},
        {"taxpayer number", device(3), 1, s.identity.inn},
        {"model name", device(4), 1, dev("ЗИРОК-2Ф")},
        {"registration number", device(6), 1, s.identity.regNumber},
        {"voided in the shift", device(7), 1, "0.00"},
        {"last document number", device(8), 1, lastNumber},
        {"open receipt total without one",
         [this](FrameBuffer& a) { return protocol::GetReceiptData(session, 1, a); }, 1, "0.00"},
        {"mechanism reading 5",
         [this](FrameBuffer& a) { return protocol::GetServiceInfo(session, 5, a); }, 2,
         std::to_string(s.archive.size())},
        {"print options", table(1, 0), 0, "0"},
        {"table 5 from the factory", table(5, 0), 0, "2"},
        {"POS number", table(10, 0), 0, "1"},
        {"second tax rate", table(41, 1), 0, "10.00"},
        {"key server time-out", table(94, 0), 0, "8"},
        {"marking server time-out", table(204, 0), 0, "5"},
        {"storage number, whole answer",
         [this](FrameBuffer& a) { return protocol::GetFnInfoAnswer(session, 1, a); }, 1,
         s.identity.fnNumber},
        {"last document, whole answer",
         [this](FrameBuffer& a) { return protocol::GetFnInfoAnswer(session, 3, a); }, 1,
         lastNumber},
        {"QR size of 5 bytes",
         [this](FrameBuffer& a) { return protocol::GetQrSize(session, "hello", a); }, 0,
         "105"},  // version 1, 21 modules of 5 dots
        {"QR size of 100 bytes",
         [this](FrameBuffer& a) { return protocol::GetQrSize(session, std::string(100, 'x'), a); },
         0, "205"},  // version 6, 41 modules
        {"marking keys due",
         [this](FrameBuffer& a) { return protocol::MarkCodeRequest(session, 52, "0", a); }, 1, "0"},
        {"marking step",
         [this](FrameBuffer& a) { return protocol::MarkCodeRequest(session, 0, "", a); }, 1, "0"},
    };
    // Each case reads a fresh zeroed buffer. A non-zero result stops the loop, because a later
    // field check on a refused query would mean nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameBuffer answer{};
        ASSERT_EQ(c.query(answer), 0);
        EXPECT_EQ(answerText(answer, c.field), c.expected);
    }

    // Dates and times read with the driver's own readers.
    FrameBuffer answer{};
    // Request 5 answers with the date and time of the newest archived document. Request 17 answers
    // with the fixed moment 24-01-01 10:00:00.
    ASSERT_EQ(protocol::GetDeviceInfo(session, 5, answer), 0);
    EXPECT_EQ(protocol::answerDate(answer, 1), dateOf(last.when));
    EXPECT_EQ(protocol::answerTime(answer, 2), timeOf(last.when));
    ASSERT_EQ(protocol::GetDeviceInfo(session, 17, answer), 0);
    EXPECT_EQ(protocol::answerDate(answer, 1), (ZirokDate{24, 1, 1}));
    EXPECT_EQ(protocol::answerTime(answer, 2), (ZirokTime{10, 0, 0}));

    // The data-part form of the storage queries, separators turned into ";".
    struct FnCase {
        int request;
        std::int64_t argument;
        std::string expected;
    };
    // The emulator's own date and time fields, joined the same way the data part joins them.
    // Requests 3 and 10 echo this text.
    const std::string when = emulator::dateField(last.when) + ";" + emulator::timeField(last.when);
    const FnCase fnCases[] = {
        {1, 0, "1;" + s.identity.fnNumber + ";"},
        {2, 0, "2;3;" + lastNumber + ";0;"},
        {3, 0, "3;" + lastNumber + ";" + when + ";"},
        {4, 0, "4;1;1;0;"},
        {10, last.number,
         "10;2;" + lastNumber + ";" + when + ";" + std::to_string(last.sign) + ";0.00;"},
        {12, 1, "12;" + s.identity.inn + ";" + s.identity.regNumber + ";63;0;"},
        {14, 0, "14;4;4;"},
    };
    // GetFnInfo returns the data part as text with a ";" after every field, starting with the
    // request number. Request 1, for example, gives "1;" followed by the storage number and ";".
    for (const FnCase& c : fnCases) {
        SCOPED_TRACE("storage request " + std::to_string(c.request));
        std::string data;
        ASSERT_EQ(protocol::GetFnInfo(session, c.request, c.argument, data), 0);
        EXPECT_EQ(data, c.expected);
    }
}

TEST_F(CommandCatalogue, RefusedQueriesGiveTheRegistersCodeAndLeaveTheCallersBuffer) {
    startDay();
    struct Case {
        const char* what;
        Query query;
        int expected;  // the result's number
    };
    const Case cases[] = {
        {"last receipt before the first",
         [this](FrameBuffer& a) { return protocol::GetReceiptData(session, 2, a); }, 72},
        {"counter request it lacks",
         [this](FrameBuffer& a) { return protocol::GetCounters(session, 12, a); }, 3},
        {"table it lacks",
         [this](FrameBuffer& a) { return protocol::ReadTable(session, 99, 0, a); }, 3},
        {"block before a document was selected",
         [this](FrameBuffer& a) { return protocol::GetFnInfoAnswer(session, 16, a); }, 1},
        {"decision on no checked code",
         [this](FrameBuffer& a) { return protocol::MarkCodeDecision(session, 1, a); }, 115},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer is filled with '#', so any byte the driver wrote on a refusal would break the
        // all_of check.
        FrameBuffer answer;
        answer.fill('#');
        // A refusal's result is the register's own error number: 72 for the last receipt before
        // the first, 3 for an unknown counter or table.
        EXPECT_EQ(c.query(answer).value(), c.expected);
        EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), [](char b) { return b == '#'; }));
    }
    // The string form keeps the caller's text as well. Document 9999 was never made and gives 72.
    std::string data = "kept";
    EXPECT_EQ(protocol::GetFnInfo(session, 10, 9999, data), 72);
    EXPECT_EQ(data, "kept");
}

TEST_F(CommandCatalogue, StatusPrinterAndDrawerFollowTheRegister) {
    protocol::Status status;
    ASSERT_EQ(protocol::GetStatus(session, status), 0);
    // The fatal byte 0x40 and the flags 0x01 are what a fresh register reports before any shift.
    // After that, the driver's status is compared field by field with the emulator's statusOf.
    EXPECT_EQ(status.fatal, 0x40);
    EXPECT_EQ(status.flags, 0x01);
    openShift();
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 2, 1, "", 0), 0);
    ASSERT_EQ(protocol::GetStatus(session, status), 0);
    const emulator::Status expected = emulator::statusOf(state());
    EXPECT_EQ(status.fatal, expected.fatal);
    EXPECT_EQ(status.flags, expected.flags);
    EXPECT_EQ(status.doc, expected.doc);
    EXPECT_EQ(status.flags & 0x04, 0x04) << "shift open";
    EXPECT_EQ(status.doc & 0x0F, 2) << "a sale";
    // Annulling the sale keeps the printer and drawer checks below outside a document.
    ASSERT_EQ(protocol::DocumentAnnul(session), 0);

    struct Printer {
        const char* control1;
        const char* control2;
        std::int64_t flags;
        std::string message;
    } printers[] = {
        {"paper in", "cover closed", 0, ""},
        {"paper out", "cover closed", 2, win(u"В ПРИНТЕРЕ НЕТ БУМАГИ")},
        {"paper out", "cover open", 6, win(u"В ПРИНТЕРЕ НЕТ БУМАГИ ИЛИ ОТКРЫТА КРЫШКА ПРИНТЕРА")},
    };
    // Each row sets the paper and cover switches. The outputs start at -1 and "stale", so an
    // output the driver failed to write would not match. Paper out with the cover open gives 6.
    for (const Printer& p : printers) {
        SCOPED_TRACE(p.message);
        control(p.control1);
        control(p.control2);
        std::int64_t flags = -1;
        std::string message = "stale";
        ASSERT_EQ(protocol::GetPrinterStatus(session, flags, message), 0);
        EXPECT_EQ(flags, p.flags);
        EXPECT_EQ(message, p.message);
    }
    // Puts paper and cover back before the drawer checks, so a printer fault cannot stand in for a
    // drawer answer.
    control("paper in");
    control("cover closed");

    EXPECT_FALSE(protocol::GetDrawerState(session));
    ASSERT_EQ(protocol::OpenDrawer(session), 0);
    EXPECT_TRUE(state().drawerOpen);
    EXPECT_TRUE(protocol::GetDrawerState(session));
    // The next read fails once with error 9, and GetDrawerState reports that failure as a closed
    // drawer while the drawer is still open in the emulator.
    control("fault 81 error 9 once");
    EXPECT_FALSE(protocol::GetDrawerState(session)) << "an error is never an open drawer";
    control("drawer closed");
    EXPECT_FALSE(protocol::GetDrawerState(session));
}

TEST_F(CommandCatalogue, TablesTakeWhatTheWritersWrite) {
    struct Case {
        const char* what;
        std::function<Result()> write;
        int table, index;
        std::string expected;
    };
    const Case cases[] = {
        {"header line", [this] { return protocol::WriteHeaderLine(session, 2, win(u"Касса №1")); },
         30, 2, dev("Касса №1")},
        {"trailer line", [this] { return protocol::WriteTrailerLine(session, 1, "Bye"); }, 31, 1,
         "Bye"},
        {"payment name past the last",
         [this] { return protocol::WritePaymentName(session, 20, win(u"Купон")); }, 32, 15,
         dev("Купон")},
        {"tax name past the last",
         [this] { return protocol::WriteTaxName(session, 9, win(u"НДС 5%")); }, 40, 5,
         dev("НДС 5%")},
        {"tax rate below the first", [this] { return protocol::WriteTaxRate(session, -1, 50000); },
         41, 0, "5.00"},
        {"department name",
         [this] { return protocol::WriteDepartmentName(session, 3, win(u"Бакалея")); }, 50, 3,
         dev("Бакалея")},
        {"POS number", [this] { return protocol::SetPosNumber(session, 42); }, 10, 0, "42"},
        {"data operator address",
         [this] { return protocol::WriteTableText(session, 77, 0, "ofd.test.local"); }, 77, 0,
         "ofd.test.local"},
        {"marking time-out", [this] { return protocol::WriteTable(session, 204, 0, 9); }, 204, 0,
         "9"},
    };
    // Each writer is checked twice: in the emulator's table, and through ReadTable, which returns
    // the text the register keeps. The indices show how numbers are clamped: payment 20 lands at
    // 15, tax name 9 at 5, and tax rate -1 at 0, where 50000 reads "5.00".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.write(), 0);
        EXPECT_EQ(state().tables.read(c.table, c.index), c.expected);
        FrameBuffer answer{};
        ASSERT_EQ(protocol::ReadTable(session, c.table, c.index, answer), 0);
        EXPECT_EQ(answerText(answer, 0), c.expected);
    }
    EXPECT_EQ(protocol::ReadPosNumber(session), 42);

    const std::size_t frames = line.frames.size();
    // The driver refuses -1 itself with 32 before any frame is sent, so the frame count and the
    // stored 42 are unchanged.
    EXPECT_EQ(protocol::SetPosNumber(session, -1), 32);
    EXPECT_EQ(line.frames.size(), frames) << "a negative POS number is never sent";
    EXPECT_EQ(state().tables.read(10, 0), "42");
    // 300 does not fit the one-byte flag word, and the register answers 3.
    EXPECT_EQ(protocol::WriteTable(session, 1, 0, 300), 3) << "a flag word is one byte";
}

TEST_F(CommandCatalogue, LogoFlagFollowsTheLogoAndTable5LosesOnlyBit1) {
    ASSERT_EQ(protocol::WriteTable(session, 5, 0, 3), 0);
    // 3 with bit 1 (value 2) cleared leaves 1, so the clear keeps bit 0.
    ASSERT_EQ(protocol::ClearTable5Bit1(session), 0);
    EXPECT_EQ(state().tables.read(5, 0), "1");

    ASSERT_EQ(protocol::WriteTable(session, 1, 0, 1), 0);
    const std::string bmp = "BM" + std::string(62, '\x7F');
    std::size_t first = line.frames.size();
    // The logo goes out as three frames. The first announces 65 bytes, the 64-byte picture plus
    // one, and the block that follows the ACK is also 65 bytes long.
    ASSERT_EQ(protocol::LoadLogo(session, bmp), 0);
    EXPECT_EQ(codesFrom(first), (std::vector<std::uint8_t>{0x15, 0x11, 0x12}));
    EXPECT_EQ(line.frames[first].fields(), std::vector<std::string>{"65"}) << "ESC counted";
    EXPECT_EQ(line.blockBytes, bmp.size() + 1);
    EXPECT_EQ(state().logo, bmp);
    EXPECT_EQ(state().tables.read(1, 0), "5") << "bit 2 set, bit 0 kept";

    // Starting the day prints, so the tape is emptied first; then a service document shows the
    // logo marker because flag bit 2 is set.
    startDay();
    takeTape();
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 1, 1, "", 0), 0);
    EXPECT_TRUE(contains(takeTapeText(), "[ЛОГОТИП]"));
    ASSERT_EQ(protocol::DocumentClose(session, pending, false, 1), 0);

    // Deleting the logo clears only bit 2, so the flag word returns from 5 to 1.
    ASSERT_EQ(protocol::DeleteLogo(session), 0);
    EXPECT_TRUE(state().logo.empty());
    EXPECT_EQ(state().tables.read(1, 0), "1");

    // Refused with the shift open: the flag word is left alone.
    ASSERT_EQ(protocol::OpenShift(session, "", 1), 0);
    first = line.frames.size();
    // With the shift open, the first frame is refused with 15, no further frames follow and the
    // flag word stays at 1.
    EXPECT_EQ(protocol::LoadLogo(session, bmp), 15);
    EXPECT_EQ(codesFrom(first), std::vector<std::uint8_t>{0x15});
    EXPECT_EQ(state().tables.read(1, 0), "1");
}

TEST_F(CommandCatalogue, ClockIsSetAndARefusalIsRepeatedUnanswered) {
    ZirokDate date;
    ZirokTime time;
    ASSERT_EQ(protocol::GetDateTime(session, date, time), 0);
    EXPECT_EQ(date, dateOf(state().now()));

    // In {30, 6, 15} the fields are year, month and day, in the same order dateOf builds them.
    const ZirokDate wanted{30, 6, 15};
    const ZirokTime at{12, 34, 56};
    ASSERT_EQ(protocol::SetDateTime(session, wanted, at), 0);
    ASSERT_EQ(protocol::GetDateTime(session, date, time), 0);
    EXPECT_EQ(date, wanted);
    EXPECT_EQ(time.Hour, 12);
    EXPECT_EQ(time.Min, 34);

    // The register refuses once with error 10: a second frame follows at once
    // with what the request buffer then holds, a refusal without fields, so
    // an empty request; its answer is never read.
    const std::int64_t offset = state().clockOffsetSeconds;
    control("fault 14 error 10 once");
    const std::size_t first = line.frames.size();
    EXPECT_EQ(protocol::SetDateTime(session, {30, 7, 1}, {8, 0, 0}), 10);
    // After the refusal the driver sends a second 0x14 at once, 11 bytes long. The register
    // answers it, but the driver returns the first frame's 10 without reading that answer.
    ASSERT_EQ(codesFrom(first), (std::vector<std::uint8_t>{0x14, 0x14}));
    EXPECT_EQ(line.frames[first + 1].bytes.size(), 11u);
    EXPECT_EQ(line.frames[first + 1].answers, 1u) << "the register answers, nobody reads it";
    EXPECT_EQ(state().clockOffsetSeconds, offset) << "neither frame moved the clock";
    // The unread answer must not be taken as the reply to this query; the date read is still the
    // one set before the refusal.
    ASSERT_EQ(protocol::GetDateTime(session, date, time), 0) << "the stale answer is dropped";
    EXPECT_EQ(date, wanted);

    // A time before the last fiscal document is refused once, without repeat.
    ASSERT_EQ(protocol::SetDateTimeFromComputer(session), 0);
    startDay();
    ASSERT_EQ(protocol::OpenShift(session, "", 1), 0);
    const std::size_t before = line.frames.size();
    // Error 12 ends the call after one frame, unlike error 10 above, which is followed by a second
    // frame.
    EXPECT_EQ(protocol::SetDateTime(session, {24, 1, 2}, {0, 0, 1}), 12);
    EXPECT_EQ(line.frames.size(), before + 1);
}

TEST_F(CommandCatalogue, ShiftAndReportsStepByStep) {
    struct Step {
        const char* what;
        std::function<Result()> call;
        int expected;  // the result's number
        std::function<void()> check;
    };
    const std::string cashier = dev("Петров");
    const emulator::Moment today = state().now();
    // The steps share one register and run in this order. Each one depends on the state left by
    // those before it, so moving a row changes its expected result.
    const Step steps[] = {
        {"X report before the day starts", [&] { return protocol::PrintXReport(session, cashier); },
         1, [] {}},
        {"start of the working day", [&] { return protocol::StartWork(session); }, 0,
         [&] { EXPECT_TRUE(state().workDayStarted); }},
        {"shift opened with a number inside 1..11",
         [&] { return protocol::OpenShift(session, cashier, 5); }, 0,
         [&] {
             // A shift number inside 1..11 is not sent, and the register numbers the shift itself:
             // the first shift is 1 even though 5 was asked.
             EXPECT_EQ(line.frames.back().fields(), std::vector<std::string>{cashier});
             EXPECT_TRUE(state().shift.open);
             EXPECT_EQ(state().shift.number, 1u);
             EXPECT_EQ(state().archive.back().type, 2);
         }},
        {"a second opening", [&] { return protocol::OpenShift(session, cashier, 5); }, 1, [] {}},
        {"X report", [&] { return protocol::PrintXReport(session, cashier); }, 0,
         [&] { EXPECT_TRUE(contains(takeTapeText(), "ОТЧЕТ БЕЗ ГАШЕНИЯ")); }},
        {"settlement report", [&] { return protocol::PrintSettlementReport(session, cashier); }, 0,
         [&] { EXPECT_EQ(state().archive.back().type, 21); }},
        {"copy of document 1", [&] { return protocol::PrintNumberedReport(session, 1); }, 0,
         [&] { EXPECT_TRUE(contains(takeTapeText(), "КОПИЯ")); }},
        {"copy of a document never made",
         [&] { return protocol::PrintNumberedReport(session, 9999); }, 72, [] {}},
        {"copy of the last document", [&] { return protocol::CommandA1(session); }, 0,
         [&] { EXPECT_TRUE(contains(takeTapeText(), "КОПИЯ")); }},
        {"fiscal report by dates",
         [&] {
             return protocol::PrintPeriodicReport(session, {24, 1, 1}, dateOf(today));
         },
         0, [&] { EXPECT_TRUE(contains(takeTapeText(), "ФИСКАЛЬНЫЙ ОТЧЕТ ЗА ПЕРИОД")); }},
        {"Z report, then the clock from the computer",
         [&] { return protocol::PrintZReport(session, cashier); }, 0,
         [&] {
             EXPECT_FALSE(state().shift.open);
             EXPECT_EQ(state().archive.back().type, 5);
             // The Z report is followed by 0x21 and then by a 0x14 that sets the clock from the
             // computer; these are the last two frames sent.
             const auto codes = codesFrom(line.frames.size() - 2);
             EXPECT_EQ(codes, (std::vector<std::uint8_t>{0x21, 0x14}));
         }},
        {"Z report on a closed shift", [&] { return protocol::PrintZReport(session, cashier); }, 1,
         [] {}},
        {"shift opened with a number outside 1..11",
         [&] { return protocol::OpenShift(session, cashier, 0); }, 0,
         [&] {
             // Outside 1..11 the driver sends four fields, two of them empty, with the number
             // last; the register still counts the shift as 2.
             EXPECT_EQ(line.frames.back().fields(),
                       (std::vector<std::string>{cashier, "", "", "0"}));
             EXPECT_EQ(state().shift.number, 2u);
         }},
        {"commands the register takes without a word",
         [&] {
             // The three commands run in this order, and the first non-zero result is returned, so
             // one refusal is enough to fail the step.
             for (const Result r : {protocol::Command34(session), protocol::Command9C(session),
                                    protocol::CommandA0(session)})
                 if (r != protocol::result::Ok) return r;
             return protocol::result::Ok;
         },
         0, [] {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.call().value(), step.expected);
        step.check();
    }
}

TEST_F(CommandCatalogue, DocumentsOpenCloseAndAnnul) {
    openShift();
    // A service document prints what it is given and counts as one.
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 1, 1, "", 0), 0);
    ASSERT_EQ(protocol::PrintText(session, win(u"Служебный текст"), 0), 0);
    // The empty field between A and B prints no line; the tape shows "A" and "B" one after the
    // other.
    ASSERT_EQ(protocol::WriteFieldList(session, "A;;B"), 0);
    ASSERT_EQ(protocol::DocumentClose(session, pending, false, 1), 0);
    EXPECT_EQ(state().shift.counters.serviceDocuments, 1);
    const std::string service = takeTapeText();
    EXPECT_TRUE(contains(service, "НЕФИСКАЛЬНЫЙ ДОКУМЕНТ"));
    EXPECT_TRUE(contains(service, "Служебный текст\nA\nB\n"));

    // Cash in and out move the drawer's cash, as the counters report it.
    struct Cash {
        int type;
        std::int64_t amount;
        std::string drawer;
    } moves[] = {{4, 10000000, "1000.00"}, {5, 3000000, "700.00"}};
    for (const Cash& m : moves) {
        ASSERT_EQ(protocol::DocumentOpen(session, pending, m.type, 1, "", 0), 0);
        ASSERT_EQ(protocol::AddCashAmount(session, win(u"руб."), m.amount), 0);
        ASSERT_EQ(protocol::DocumentClose(session, pending, false, 1), 0);
        FrameBuffer answer{};
        ASSERT_EQ(protocol::GetCounters(session, 8, answer), 0);
        EXPECT_EQ(answerText(answer, 5), m.drawer);
    }

    // A receipt annulled: counted, printed, nothing signed.
    std::size_t archived = state().archive.size();
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 2, 1, "", 0), 0);
    ASSERT_EQ(protocol::AddPosition(session, pending, itemLine("Tea", 1000, 100000, 0)), 0);
    ASSERT_EQ(protocol::DocumentAnnul(session), 0);
    FrameBuffer answer{};
    // Counter request 7, field 3, counts annulled receipts. The archive does not grow, because an
    // annulled receipt is not stored.
    ASSERT_EQ(protocol::GetCounters(session, 7, answer), 0);
    EXPECT_EQ(answerText(answer, 3), "1");
    EXPECT_EQ(state().archive.size(), archived);
    EXPECT_TRUE(contains(takeTapeText(), "ДОКУМЕНТ АННУЛИРОВАН"));
    EXPECT_EQ(protocol::DocumentAnnul(session), 1) << "nothing left to annul";

    // Requisites and the closing attributes go into the signed receipt; the
    // label of a hidden one is not printed.
    pending.buyerAddress = u"buyer@example.ru";
    pending.attributePairA[0] = u"ООО Покупатель";
    pending.attributePairA[1] = u"7712345678";
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 2, 1, "", 0), 0);
    ASSERT_EQ(protocol::AddPosition(session, pending, itemLine("Tea", 1000, 100000, 0)), 0);
    ASSERT_EQ(protocol::WriteRequisite(session, 1008, "buyer@example.ru"), 0);
    ASSERT_EQ(protocol::WriteRequisite(session, 1057, "4"), 0);
    ASSERT_EQ(protocol::AddPayment(session, pending, 0, 100000, ""), 0);
    ASSERT_EQ(protocol::DocumentClose(session, pending, false, 5), 0);
    const DocumentRead doc = readDocument(session, state().archive.back().number);
    EXPECT_EQ(numberOf(doc.tlvs, 1057), 4u) << "\"#\" and digits become a number";
    EXPECT_EQ(textOf(doc.tlvs, 1227), dev("ООО Покупатель"));
    EXPECT_EQ(textOf(doc.tlvs, 1228), "7712345678");
    // The buyer address from `pending` and the written 1008 requisite are both stored, so the tag
    // appears twice.
    EXPECT_EQ(withTag(doc.tlvs, 1008).size(), 2u) << "the requisite and the buyer address";
    const std::string receipt = takeTapeText();
    EXPECT_TRUE(contains(receipt, "Эл.адр.покупателя: buyer@example.ru"));
    EXPECT_FALSE(contains(receipt, "#4"));

    // A stored receipt issued again names its original.
    pending.department = 3;
    // The last argument names the stored document being issued again, and the tape prints its
    // number, 7. The department comes from pending, set just above.
    ASSERT_EQ(
        protocol::DocumentOpenEx(session, pending, 2, win(u"Петров"), 1, {0, 1, 1}, {0, 0, 0}, 7),
        0);
    EXPECT_EQ(state().document->department, 3);
    EXPECT_TRUE(contains(takeTapeText(), "ПОВТОР ДОКУМЕНТА ФД 7"));
    ASSERT_EQ(protocol::DocumentAnnul(session), 0);

    // A correction receipt is signed with its two sums.
    ZirokDate date;
    ZirokTime time;
    ASSERT_EQ(protocol::GetDateTime(session, date, time), 0);
    archived = state().archive.size();
    // The two sums, 1500000 and 500000, add up to 2000000; the archive stores the total as 20000.
    ASSERT_EQ(protocol::CorrectionReceipt(session, dev("Петров"), 1500000, 500000, 0x20, date, 12),
              0);
    ASSERT_EQ(state().archive.size(), archived + 1);
    EXPECT_EQ(state().archive.back().type, 31);
    EXPECT_EQ(state().archive.back().total, 20000);
    EXPECT_EQ(state().shift.counters.corrections, 1);
}

// A cashier without a name must not move the fields after it: the register
// would take the document number for the cashier and the tax system would
// never arrive.
TEST_F(CommandCatalogue, AnEmptyCashierKeepsTheFieldsAfterItInPlace) {
    openShift();
    pending.taxSystem = 2;
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 2, 1, "", 77), 0);
    // The cashier stays as an empty field, so 77 and the tax system 2 arrive in the fourth and
    // fifth places.
    EXPECT_EQ(line.frames.back().fields(), (std::vector<std::string>{"18", "1", "", "77", "2"}));
    ASSERT_TRUE(state().document.has_value());
    EXPECT_EQ(state().document->cashier, "");
    EXPECT_EQ(state().document->number, 77);
    EXPECT_EQ(state().document->taxSystem, 2);
    ASSERT_EQ(protocol::DocumentAnnul(session), 0);

    ZirokDate date;
    ZirokTime time;
    ASSERT_EQ(protocol::GetDateTime(session, date, time), 0);
    // The correction receipt also accepts an empty cashier and is signed with the same total as
    // with a name.
    EXPECT_EQ(protocol::CorrectionReceipt(session, "", 1500000, 500000, 0x20, date, 12), 0);
    EXPECT_EQ(state().archive.back().type, 31);
    EXPECT_EQ(state().archive.back().total, 20000);
}

TEST_F(CommandCatalogue, ServicePrintingReachesTheTape) {
    startDay();
    link.setPackageMode(false);  // each refusal must come back to be seen
    const std::string longLine = std::string(50, '-') + "ABCDEFGHIJ";
    struct Case {
        const char* what;
        std::function<Result()> print;
        int expected;         // the result's number
        std::string printed;  // a tape line, or empty for nothing
    };
    const Case cases[] = {
        {"message outside a document",
         [&] { return protocol::PrintMessage(session, 0, win(u"Привет"), false); }, 0, "Привет"},
        {"message cut to 56", [&] { return protocol::PrintMessage(session, 0, longLine, false); },
         0, longLine.substr(0, 56)},
        {"text outside a document", [&] { return protocol::PrintText(session, "x", 0); }, 1, ""},
        {"barcode",
         [&] { return protocol::PrintBarcode(session, 0, 2, 80, 2, "4601234567893", false); }, 0,
         "[EAN-13: 4601234567893]"},
        {"QR code of a Windows-1251 text",
         [&] { return protocol::PrintBarcode(session, 0, 4, 0, 8, "t=20240101T1000", false); }, 0,
         "[QR: t=20240101T1000]"},
        {"symbology the register lacks",
         [&] { return protocol::PrintBarcode(session, 0, 2, 80, 7, "123", false); }, 3, ""},
        {"formatted text",
         [&] {
             return protocol::Command65(session,
                                        "1\x1C"
                                        "2\x1CHello");
         },
         0, "Hello"},
        {"formatted QR code",
         [&] {
             return protocol::Command66(session,
                                        "0\x1C"
                                        "0\x1C"
                                        "0\x1C"
                                        "0\x1C" +
                                            win(u"Подпись") +
                                            "\x1C"
                                            "QRDATA");
         },
         0, "[QR: QRDATA]"},
    };
    // The tape is emptied before and after each call, so `tape` holds only that call's output. A
    // match may be any line of it, because a call can print more than one line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        takeTape();
        EXPECT_EQ(c.print().value(), c.expected);
        const auto tape = takeTape();
        if (c.printed.empty()) {
            EXPECT_TRUE(tape.empty());
        } else {
            EXPECT_NE(std::find(tape.begin(), tape.end(), c.printed), tape.end())
                << ::testing::PrintToString(tape);
        }
    }

    // A text longer than a line is cut to the register's 56, not refused.
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 1, 1, "", 0), 0);
    takeTape();
    // Inside a document the 60-character text is cut to 56 characters and printed, not refused as
    // it is outside a document.
    ASSERT_EQ(protocol::PrintText(session, longLine, 0), 0);
    EXPECT_EQ(takeTape(), std::vector<std::string>{longLine.substr(0, 56)});
    ASSERT_EQ(protocol::DocumentClose(session, pending, false, 1), 0);

    // QR data the application gives in the register's code page travels as
    // UTF-8, which the register prints as it is.
    link.setActiveConversion(false);
    takeTape();
    ASSERT_EQ(protocol::PrintBarcode(session, 0, 4, 0, 8, dev("Чек №5"), false), 0);
    EXPECT_EQ(takeTape(), std::vector<std::string>{"[QR: Чек №5]"});
}

TEST_F(CommandCatalogue, PicturesTravelAsBlocksAfterTheAck) {
    startDay();
    // 16 x 2 dots: two bytes a row.
    const std::string raster = "\xF0\x0F\x0F\xF0";
    // The 8-byte PNG signature and 24 zero bytes make 32 bytes, the size the tape line reports.
    const std::string png = "\x89PNG\r\n\x1A\n" + std::string(24, '\0');
    struct Case {
        const char* what;
        std::function<Result()> call;
        int expected;         // the result's number
        std::size_t block;    // bytes written after the ACK
        std::string printed;  // a line on the tape, or empty
    };
    const Case cases[] = {
        {"picture stored", [&] { return protocol::LoadPicture(session, 16, 2, 7, raster); }, 0,
         raster.size(), ""},
        {"stored picture printed", [&] { return protocol::PrintStoredPicture(session, 1, 7); }, 0,
         0, "[КАРТИНКА 7 16x2]"},
        {"empty slot", [&] { return protocol::PrintStoredPicture(session, 1, 8); }, 3, 0, ""},
        {"picture printed", [&] { return protocol::PrintPicture(session, 16, 2, 0, raster); }, 0,
         raster.size(), "[КАРТИНКА 16x2]"},
        {"PNG printed", [&] { return protocol::PrintPngPicture(session, 10, 10, 2, png); }, 0,
         png.size(), "[PNG 10x10, 32 байт]"},
        {"width not a multiple of 8, refused in place of the ACK",
         [&] { return protocol::LoadPicture(session, 12, 2, 8, raster); }, 3, 0, ""},
        {"PNG without its signature, refused once in",
         [&] { return protocol::PrintPngPicture(session, 10, 10, 0, std::string(32, 'x')); }, 3, 32,
         ""},
    };
    // `block` counts the bytes written after the register's ACK. A refusal that comes in place of
    // the ACK sends none, while the bad PNG is refused only after all 32 bytes. Every case still
    // expects exactly one answer to the last frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        takeTape();
        const std::size_t before = line.blockBytes;
        EXPECT_EQ(c.call().value(), c.expected);
        EXPECT_EQ(line.blockBytes - before, c.block);
        EXPECT_EQ(line.frames.back().answers, 1u);
        const auto tape = takeTape();
        if (c.printed.empty()) {
            EXPECT_TRUE(tape.empty()) << ::testing::PrintToString(tape);
        } else {
            ASSERT_FALSE(tape.empty());
            EXPECT_EQ(tape.front(), c.printed);
        }
    }
    ASSERT_EQ(state().pictures.count(7), 1u);
    EXPECT_EQ(state().pictures.at(7).raster, raster);
    EXPECT_EQ(state().pictures.count(8), 0u);
}

TEST_F(CommandCatalogue, MarkCodeDialogueAttachesTheCodeToTheNextItem) {
    openShift();
    const std::string code = "010460123456789021ABC";
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 2, 1, "", 0), 0);

    FrameBuffer answer{};
    ASSERT_EQ(protocol::MarkCodeValidation(session, code, 1, "1", 0, 0, answer), 0);
    EXPECT_EQ(answerText(answer, 1), "15") << "checked and confirmed both ways";
    EXPECT_EQ(answerText(answer, 3), "1") << "the item state comes back";
    EXPECT_EQ(answerText(answer, 5), "0") << "the last field, its separator cut off";
    EXPECT_EQ(state().marking.code, code);

    // The decision echoes the same 15 as the check. The state read next reports field 4 as 2, and
    // the code is still held.
    ASSERT_EQ(protocol::MarkCodeDecision(session, 1, answer), 0);
    EXPECT_EQ(answerText(answer, 1), "15");
    ASSERT_EQ(protocol::ReadMarkCodeState(session, answer), 0);
    EXPECT_EQ(answerText(answer, 4), "2") << "kept";
    // Only the code that was checked can be added; a different one is refused with 115.
    EXPECT_EQ(protocol::AddMarkCode(session, "another code", 1, 15, 0), 115);
    ASSERT_EQ(protocol::AddMarkCode(session, code, 1, 15, 0), 0);
    ASSERT_EQ(protocol::AddPosition(session, pending, itemLine("Shoes", 1000, 50000000, 0)), 0);
    ASSERT_EQ(protocol::MarkCodeRequest(session, 0, "", answer), 0);
    // The position took the code, and request 0 now counts one code in the open receipt.
    EXPECT_EQ(answerText(answer, 3), "1") << "one code in this receipt";
    ASSERT_EQ(protocol::AddPayment(session, pending, 1, 50000000, ""), 0);
    ASSERT_EQ(protocol::DocumentClose(session, pending, false, 5), 0);

    const DocumentRead doc = readDocument(session, state().archive.back().number);
    const auto items = withTag(doc.tlvs, 1059);
    ASSERT_EQ(items.size(), 1u);
    // The item's tag 1059 holds nested records, and the code and its state 15 are read from those.
    const auto members = decodeTlvs(items.front()->value);
    EXPECT_EQ(textOf(members, 1162), code);
    EXPECT_EQ(numberOf(members, 2106), 15u);
    EXPECT_TRUE(contains(takeTapeText(), "[M+]"));

    // A code checked and dropped, then the keys.
    ASSERT_EQ(protocol::MarkCodeValidation(session, code, 1, "1", 0, 0, answer), 0);
    ASSERT_EQ(protocol::MarkCodeRequest(session, 3, "", answer), 0);
    // Request 3 drops the checked code, so a decision afterwards finds nothing and is refused with
    // 115.
    EXPECT_EQ(protocol::MarkCodeDecision(session, 1, answer), 115);
    control("mark keys due");
    // After the control switch, request 52 reports keys due (1); request 53 clears that, and 52
    // then reads 0.
    ASSERT_EQ(protocol::MarkCodeRequest(session, 52, "0", answer), 0);
    EXPECT_EQ(answerText(answer, 1), "1");
    ASSERT_EQ(protocol::MarkCodeRequest(session, 53, "", answer), 0);
    ASSERT_EQ(protocol::MarkCodeRequest(session, 52, "0", answer), 0);
    EXPECT_EQ(answerText(answer, 1), "0");
}

TEST_F(CommandCatalogue, AFreshRegisterTakesItsSerialNumberThenItsRegistration) {
    control("factory fresh");
    startDay();
    ASSERT_EQ(protocol::WriteSerialNumber(session, "0012345"), 0);
    // The serial number is sent padded on the left with spaces to 14 characters, but the register
    // stores and reports it unpadded.
    EXPECT_EQ(line.frames.back().fields().at(2), "       0012345");
    EXPECT_EQ(state().identity.serialNumber, "0012345");

    ASSERT_EQ(protocol::RegisterFn(session, protocol::FnOperation::Registration, "500100732259",
                                   "0000000002001234", 4, 0, dev("Петров")),
              0);
    EXPECT_TRUE(state().identity.fiscal);
    EXPECT_EQ(state().archive.back().type, 1);
    std::string data;
    ASSERT_EQ(protocol::GetFnInfo(session, 12, 1, data), 0);
    EXPECT_EQ(data, "12;500100732259;0000000002001234;4;0;");
    FrameBuffer answer{};
    ASSERT_EQ(protocol::GetDeviceInfo(session, 1, answer), 0);
    EXPECT_EQ(answerText(answer, 1), "0012345");

    // After registration the serial number is refused with 1, and a second registration is also
    // refused with 1; re-registration with a shift open gives 15.
    EXPECT_EQ(protocol::WriteSerialNumber(session, "999"), 1) << "only before registration";
    EXPECT_EQ(protocol::RegisterFn(session, protocol::FnOperation::Registration, "500100732259",
                                   "0000000002001234", 4, 0, ""),
              1)
        << "registered already";
    ASSERT_EQ(protocol::OpenShift(session, "", 1), 0);
    EXPECT_EQ(protocol::RegisterFn(session, protocol::FnOperation::Reregistration, "500100732259",
                                   "0000000002001234", 1, 0, ""),
              15);
}

TEST_F(CommandCatalogue, SendTextCommandHandsBackTheAnswerFromItsData) {
    startDay();
    std::string text = "1";
    // The text is both the request and the reply: on success it is replaced by the answer's
    // fields, ending with the separator, ETX and two checksum characters.
    ASSERT_EQ(protocol::SendTextCommand(session, 0x02, text), 0);
    const std::string fields = "1\x1C" + state().identity.serialNumber + "\x1C\x03";
    ASSERT_EQ(text.size(), fields.size() + 2) << "with the two checksum characters";
    EXPECT_EQ(text.substr(0, fields.size()), fields);

    text = "9";
    EXPECT_EQ(protocol::SendTextCommand(session, 0x99, text), 2);
    EXPECT_EQ(text, "9") << "a refusal leaves the text";

    // A print code inside a package document is written and not read.
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 1, 1, "", 0), 0);
    takeTape();
    text =
        "0\x1C"
        "0\x1C" +
        win(u"Строка");
    // In package mode a print code is written without reading an answer: the text comes back
    // empty, no answer is counted for the frame, and the line still reaches the tape.
    ASSERT_EQ(protocol::SendTextCommand(session, 0x49, text), 0);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(line.frames.back().answers, 0u);
    EXPECT_EQ(takeTape(), std::vector<std::string>{"Строка"});
    ASSERT_EQ(protocol::DocumentClose(session, pending, false, 1), 0);
}

}  // namespace
}  // namespace zirok::e2e
