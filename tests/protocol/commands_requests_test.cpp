// What each command function writes: its code, its fields in order, its
// time-out, its pause and whether package mode writes it without an answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands_fixture.hpp"
#include "platform/clock.hpp"
#include "protocol/commands.hpp"

namespace zirok::protocol {
namespace {

using testing::codeOf;
using testing::CommandTest;
using testing::fieldsOf;

// Привет in Windows-1251 and in code page 866.
const std::string kHello = "\xCF\xF0\xE8\xE2\xE5\xF2";
// The same word as kHello in code page 866: what a converting command must write for kHello.
const std::string kHello866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
// Fields standing for the computer's clock at the time of the call.
const std::string kNowDate = "{date}";
// Placeholders inside a row's expected fields; expectFields matches them against the clock window
// of the call instead of comparing text.
const std::string kNowTime = "{time}";

// What a call hands back, kept apart from the table's rows.
struct Out {
    // Answer buffers and outputs for the reading commands; the tests only pass them through.
    FrameBuffer frame{};
    std::int64_t flags = 0;
    std::string text;
    ZirokDate date;
    ZirokTime time;
};

// The device's session and the document attributes a command may take.
struct L {
    // Bundled so every row's lambda has the same signature whatever the command takes.
    RegisterSession& session;
    PendingValues& pending;
};

struct Case {
    const char* name;
    std::function<Result(L&, Out&)> call;
    std::string code;
    // Expected in the order fieldsOf splits them. They hold only for package mode, since some
    // fields depend on it: DocumentOpen type 2 is "18" there and "2" otherwise.
    std::vector<std::string> fields;
    int timeoutMs = 0;      // 0: the default stays
    bool pauses = false;    // waits before reading the answer
    bool packaged = false;  // written without an answer in package mode
};

// Used only by the test without a transport.
const std::string kPort = "COM1";

// clang-format off
std::vector<Case> requestCases() {
    // h and h866 are copied into the lambdas that need them, so the rows stay valid after this
    // function returns.
    const std::string h = kHello, h866 = kHello866;
    // Longer than every cut tested: PrintText and VoidPosition cut names to 56, and VoidPosition
    // cuts the article to 18.
    const std::string x60(60, 'x'), x56(56, 'x');
    // The labels of the buyer's e-mail and phone and of the sender's address.
    const std::string email866 = "\x9D\xAB.\xA0\xA4\xE0.\xAF\xAE\xAA\xE3\xAF\xA0\xE2\xA5\xAB\xEF: ";
    // These labels are the driver's own texts, expected in code page 866 in the field before the
    // value.
    const std::string phone866 = "\x92\xA5\xAB.\xAF\xAE\xAA\xE3\xAF\xA0\xE2\xA5\xAB\xEF: ";
    const std::string sender866 =
        "\x80\xA4\xE0\xA5\xE1 \xAE\xE2\xAF\xE0\xA0\xA2\xA8\xE2\xA5\xAB\xEF: ";
    // Clamped rows: payment-name rows run from 1 to 15, so 20 becomes 15 and 0 becomes 1. Tax-name
    // rows run from 0 to 5, and WriteTaxRate takes index 7 to 5. Its 200000 ten-thousandths go out
    // as "20.0000". Dates go day, month, year: {24, 3, 5} becomes "050324". OpenShift sends only
    // the cashier for 5 and 11, and adds two empty fields and the value for 0 and 12.
    // WriteFieldList splits on ';' and FS, keeps empty pieces and pads to 18 fields.
    return {
        {"GetCounters", [](L& l, Out& o) { return GetCounters(l.session, 5, o.frame); },
         "01", {"5"}},
        {"GetDeviceInfo", [](L& l, Out& o) { return GetDeviceInfo(l.session, 1, o.frame); },
         "02", {"1"}},
        {"GetReceiptData", [](L& l, Out& o) { return GetReceiptData(l.session, 2, o.frame); },
         "03", {"2"}},
        {"GetPrinterStatus",
         [](L& l, Out& o) { return GetPrinterStatus(l.session, o.flags, o.text); },
         "04", {}},
        {"GetServiceInfo", [](L& l, Out& o) { return GetServiceInfo(l.session, 9, o.frame); },
         "05", {"9"}},
        {"StartWork", [](L& l, Out&) { return StartWork(l.session); },
         "10", {kNowDate, kNowTime}, 0, true},
        {"ReadTable", [](L& l, Out& o) { return ReadTable(l.session, 32, 3, o.frame); },
         "11", {"32", "3"}},
        {"WriteTable", [](L& l, Out&) { return WriteTable(l.session, 204, 0, 30); },
         "12", {"204", "0", "30"}},
        {"WriteTableText converts", [h](L& l, Out&) { return WriteTableText(l.session, 71, 0, h); },
         "12", {"71", "0", h866}},
        {"SetPosNumber", [](L& l, Out&) { return SetPosNumber(l.session, 7); },
         "12", {"10", "0", "7"}},
        {"WriteHeaderLine", [h](L& l, Out&) { return WriteHeaderLine(l.session, 2, h); },
         "12", {"30", "2", h866}},
        {"WriteTrailerLine", [](L& l, Out&) { return WriteTrailerLine(l.session, 0, "Bye"); },
         "12", {"31", "0", "Bye"}},
        {"WritePaymentName above 15",
         [](L& l, Out&) { return WritePaymentName(l.session, 20, "Card"); },
         "12", {"32", "15", "Card"}},
        {"WritePaymentName below 1",
         [](L& l, Out&) { return WritePaymentName(l.session, 0, "Cash"); },
         "12", {"32", "1", "Cash"}},
        {"WriteTaxName below 0", [](L& l, Out&) { return WriteTaxName(l.session, -1, "A"); },
         "12", {"40", "0", "A"}},
        {"WriteTaxName above 5", [](L& l, Out&) { return WriteTaxName(l.session, 9, "F"); },
         "12", {"40", "5", "F"}},
        {"WriteTaxRate", [](L& l, Out&) { return WriteTaxRate(l.session, 7, 200000); },
         "12", {"41", "5", "20.0000"}},
        {"WriteDepartmentName", [](L& l, Out&) { return WriteDepartmentName(l.session, 16, "D"); },
         "12", {"50", "16", "D"}},
        {"GetDateTime", [](L& l, Out& o) { return GetDateTime(l.session, o.date, o.time); },
         "13", {}},
        {"SetDateTime", [](L& l, Out&) { return SetDateTime(l.session, {24, 3, 5}, {9, 5, 0}); },
         "14", {"050324", "090500"}},
        {"LoadLogo counts the ESC byte", [](L& l, Out&) { return LoadLogo(l.session, "BMxx"); },
         "15", {"5"}},
        {"DeleteLogo", [](L& l, Out&) { return DeleteLogo(l.session); }, "16", {}, 90000},
        {"LoadPicture sends the number twice",
         [](L& l, Out&) { return LoadPicture(l.session, 16, 2, 3, "\xFF\x0F\xF0\x01"); },
         "18", {"16", "2", "0", "3", "3"}},
        {"PrintXReport leaves the cashier as kept",
         [h](L& l, Out&) { return PrintXReport(l.session, h); },
         "20", {h}},
        {"PrintZReport", [](L& l, Out&) { return PrintZReport(l.session, "C"); }, "21", {"C"}},
        {"OpenShift 5", [](L& l, Out&) { return OpenShift(l.session, "C", 5); }, "23", {"C"}},
        {"OpenShift 11", [](L& l, Out&) { return OpenShift(l.session, "C", 11); }, "23", {"C"}},
        {"OpenShift 0", [](L& l, Out&) { return OpenShift(l.session, "C", 0); },
         "23", {"C", "", "", "0"}},
        {"OpenShift 12", [](L& l, Out&) { return OpenShift(l.session, "C", 12); },
         "23", {"C", "", "", "12"}},
        {"WriteFieldList keeps empty pieces and fills 18",
         [h](L& l, Out&) { return WriteFieldList(l.session, "a;;" + h + "\x1C" "d"); },
         "24", {"a", "", h866, "d", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
         0, false, true},
        {"DocumentOpen", [](L& l, Out&) { return DocumentOpen(l.session, l.pending, 2, 3, "C", 0); },
         "30", {"18", "3", "C", "0", ""}},
        {"DocumentClose", [](L& l, Out&) { return DocumentClose(l.session, l.pending, false, 5); },
         "31", {"5", "", "0", "", "", "", "", "", "", "", ""}, 0, true},
        {"DocumentClose without cut", [](L& l, Out&) { return DocumentClose(l.session, l.pending, true, 5); },
         "31", {"0", "", "0", "", "", "", "", "", "", "", ""}, 0, true},
        {"DocumentAnnul", [](L& l, Out&) { return DocumentAnnul(l.session); }, "32", {}},
        {"Command34", [](L& l, Out&) { return Command34(l.session); }, "34", {}},
        {"PrintText converts", [h](L& l, Out&) { return PrintText(l.session, h, 3); },
         "40", {h866, "3"}, 0, true, true},
        {"PrintText cuts to 56", [x60](L& l, Out&) { return PrintText(l.session, x60, 0); },
         "40", {x56, "0"}, 0, true, true},
        {"PrintBarcode",
         [](L& l, Out&) { return PrintBarcode(l.session, 1, 2, 50, 2, "460001", false); },
         "41", {"1", "2", "50", "2", "460001"}, 0, true},
        {"PrintBarcode packaged",
         [](L& l, Out&) { return PrintBarcode(l.session, 0, 5, 0, 8, "t=1", true); },
         "41", {"0", "5", "0", "8", "t=1"}, 0, true, true},
        {"AddPosition 1.5 x 99.9",
         [](L& l, Out&) {
             // Quantity 1500 thousandths is "1.500" and price 999000 ten-thousandths is
             // "99.900000". With nothing pending, payment method and payment object go as "4" and
             // "1". VoidPosition takes its price in millionths instead: 99900000 is also
             // "99.900000".
             return AddPosition(l.session, l.pending, {.name = "Milk", .article = " ", .quantity = 1500,
                                           .price = 999000, .taxIndex = 3});
         },
         "42", {"Milk", " ", "1.500", "99.900000", "3", "", "0", "0", "", "0", "4", "1"},
         0, false, true},
        {"VoidPosition",
         [](L& l, Out&) { return VoidPosition(l.session, "Milk", " ", 1500, 99900000, 5); },
         "43", {"Milk", " ", "1.500", "99.900000", "5", "", "1", "0", "", "0"}, 0, false, true},
        {"VoidPosition cuts name and article",
         [x60](L& l, Out&) { return VoidPosition(l.session, x60, x60, 1000, 1000000, 0); },
         "43", {x56, std::string(18, 'x'), "1.000", "1.000000", "0", "", "1", "0", "", "0"},
         0, false, true},
        {"Subtotal", [](L& l, Out&) { return Subtotal(l.session); }, "44", {}, 0, false, true},
        {"AddDiscount",
         [h](L& l, Out&) { return AddDiscount(l.session, AdjustmentKind::Sum, h, 105000); },
         "45", {"1", h866, "10.500000000"}, 0, false, true},
        {"AddMarkup cuts its name to 38",
         [](L& l, Out&) {
             // Percentage sends "0" and Sum sends "1". The value is in ten-thousandths with nine
             // decimals: 50000 becomes "5.000000000" and 105000 becomes "10.500000000".
             return AddMarkup(l.session, AdjustmentKind::Percentage, std::string(40, 'm'), 50000);
         },
         "46", {"0", std::string(38, 'm'), "5.000000000"}, 0, false, true},
        {"AddPayment", [h](L& l, Out&) { return AddPayment(l.session, l.pending, 1, 123456, h); },
         "47", {"1", "12.35", h866}, 0, false, true},
        {"AddPayment cuts its text to 44",
         [](L& l, Out&) { return AddPayment(l.session, l.pending, 0, 0, std::string(50, 'p')); },
         "47", {"0", "0", std::string(44, 'p')}, 0, false, true},
        {"AddCashAmount", [h](L& l, Out&) { return AddCashAmount(l.session, h, 1000000); },
         "48", {h866, "100.00"}, 0, false, true},
        {"PrintMessage", [h](L& l, Out&) { return PrintMessage(l.session, 16, h, false); },
         "49", {"0", "16", h866}, 0, true},
        {"PrintMessage packaged", [](L& l, Out&) { return PrintMessage(l.session, 0, "m", true); },
         "49", {"0", "0", "m"}, 0, true, true},
        {"DocumentOpenEx",
         [h](L& l, Out&) { return DocumentOpenEx(l.session, l.pending, 2, h, 7, {0, 1, 1}, {}, 15); },
         "53", {"18", "1", h866, "0", "7", "010100", "000000", "15"}},
        {"DocumentOpenEx without a reference",
         [](L& l, Out&) { return DocumentOpenEx(l.session, l.pending, 3, "C", 1, {0, 1, 1}, {}, 0); },
         "53", {"19", "1", "C", "0", "1", "010100", "000000"}},
        {"PrintPicture", [](L& l, Out&) { return PrintPicture(l.session, 16, 1, 2, "\x01\x02"); },
         "55", {"16", "1", "2"}},
        {"PrintStoredPicture", [](L& l, Out&) { return PrintStoredPicture(l.session, 1, 3); },
         "56", {"1", "3"}},
        {"WriteRequisite e-mail",
         [](L& l, Out&) { return WriteRequisite(l.session, 1008, "a@b.ru"); },
         "57", {"1008", "0", email866, "a@b.ru"}, 0, false, true},
        {"WriteRequisite phone", [](L& l, Out&) { return WriteRequisite(l.session, 1008, "+7999"); },
         "57", {"1008", "0", phone866, "+7999"}, 0, false, true},
        {"WriteRequisite sender",
         [](L& l, Out&) { return WriteRequisite(l.session, 1117, "s@x.ru"); },
         "57", {"1117", "0", sender866, "s@x.ru"}, 0, false, true},
        {"WriteRequisite 1057", [](L& l, Out&) { return WriteRequisite(l.session, 1057, "5"); },
         "57", {"1057", "64", " ", "#5"}, 0, false, true},
        {"WriteRequisite 1271", [](L& l, Out&) { return WriteRequisite(l.session, 1271, "2"); },
         "57", {"1271", "64", " ", "#2"}, 0, false, true},
        {"WriteRequisite other", [h](L& l, Out&) { return WriteRequisite(l.session, 1192, h); },
         "57", {"1192", "0", " ", h866}, 0, false, true},
        {"CorrectionReceipt",
         [](L& l, Out&) { return CorrectionReceipt(l.session, "C", 1000000, 0, 32, {24, 3, 5}, 7); },
         "58", {"C", "100.00", "0", "0", "0", "0", "32", "050324", "7"}},
        {"PrintSettlementReport", [](L& l, Out&) { return PrintSettlementReport(l.session, "C"); },
         "59", {"C"}},
        {"RegisterFn keeps an empty text's place",
         [](L& l, Out&) {
             // Registration goes out as "1". The empty text keeps its field, and the computer's
             // date and time are appended.
             return RegisterFn(l.session, FnOperation::Registration, "A", "", 4, 5, "C");
         },
         "60", {"1", "A", "", "4", "5", "C", kNowDate, kNowTime}},
        {"PrintPeriodicReport",
         [](L& l, Out&) { return PrintPeriodicReport(l.session, {24, 1, 1}, {24, 12, 31}); },
         "62", {"1", "010124", "311224", "71946"}, 90000},
        {"Command65 sends its text as it is",
         [h](L& l, Out&) { return Command65(l.session, "0\x1C" + h); },
         "65", {"0", h}},
        {"Command66 converts", [h](L& l, Out&) { return Command66(l.session, "1\x1C" + h); },
         "66", {"1", h866}},
        {"PrintPngPicture",
         [](L& l, Out&) { return PrintPngPicture(l.session, 10, 20, 2, "\x89PNG..."); },
         "67", {"7", "10", "20", "2"}},
        {"PrintNumberedReport", [](L& l, Out&) { return PrintNumberedReport(l.session, 12); },
         "72", {"12"}, 90000},
        {"GetFnInfo 12 sends its argument",
         [](L& l, Out& o) { return GetFnInfo(l.session, 12, 7, o.text); },
         "78", {"12", "7"}},
        {"GetFnInfo 13 does not", [](L& l, Out& o) { return GetFnInfo(l.session, 13, 7, o.text); },
         "78", {"13"}},
        {"GetFnInfo 15", [](L& l, Out& o) { return GetFnInfo(l.session, 15, 42, o.text); },
         "78", {"15", "42"}},
        {"GetFnInfoAnswer sends the request alone",
         [](L& l, Out& o) { return GetFnInfoAnswer(l.session, 15, o.frame); },
         "78", {"15"}},
        {"MarkCode 52", [](L& l, Out& o) { return MarkCodeRequest(l.session, 52, "0", o.frame); },
         "79", {"52", "0"}},
        {"MarkCode 53", [](L& l, Out& o) { return MarkCodeRequest(l.session, 53, "", o.frame); },
         "79", {"53"}},
        {"MarkCodeValidation",
         [](L& l, Out& o) { return MarkCodeValidation(l.session, "CODE", 2, "1/3", 1, 0, o.frame); },
         "79", {"1", "CODE", "0", "2", "1/3", "1", "0"}, 10000},
        {"MarkCodeDecision", [](L& l, Out& o) { return MarkCodeDecision(l.session, 1, o.frame); },
         "79", {"2", "1"}},
        {"ReadMarkCodeState", [](L& l, Out& o) { return ReadMarkCodeState(l.session, o.frame); },
         "79", {"6"}},
        {"AddMarkCode", [](L& l, Out&) { return AddMarkCode(l.session, "CODE", 2, 1, 0); },
         "79", {"15", "CODE", "2", "0", "1", "0"}},
        {"OpenDrawer", [](L& l, Out&) { return OpenDrawer(l.session); }, "80", {}},
        {"GetQrSize", [](L& l, Out& o) { return GetQrSize(l.session, "t=1", o.frame); },
         "88", {"5", "t=1"}},
        {"WriteSerialNumber pads to 14",
         [](L& l, Out&) { return WriteSerialNumber(l.session, "12345"); },
         "90", {kNowDate, kNowTime, "         12345"}, 30000},
        {"Command9C", [](L& l, Out&) { return Command9C(l.session); }, "9C", {}, 15000},
        {"CommandA0", [](L& l, Out&) { return CommandA0(l.session); }, "A0", {}},
        {"CommandA1", [](L& l, Out&) { return CommandA1(l.session); }, "A1", {"1"}, 90000},
        {"SendTextCommand converts",
         [h](L& l, Out& o) {
             // The command number 0x59 becomes the frame's code "59". The text after FS is
             // converted like the other texts.
             o.text = "1\x1C" + h;
             return SendTextCommand(l.session, 0x59, o.text);
         },
         "59", {"1", h866}},
        {"SendTextCommand with a print code",
         [](L& l, Out& o) { o.text = "x"; return SendTextCommand(l.session, 0x52, o.text); },
         "52", {"x"}, 0, false, true},
    };
}
// clang-format on

std::string twoDigits(int value) {
    // The last two decimal digits, zero-padded: 5 becomes "05" and 2024 becomes "24".
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}
// DDMMYY, as the register's date fields are written: 5 March 2024 becomes "050324".
std::string dateText(const platform::LocalDateTime& t) {
    return twoDigits(t.day) + twoDigits(t.month) + twoDigits(t.year % 100);
}
// HHMMSS to seconds since midnight: "090500" becomes 9*3600 + 5*60 = 32700.
int secondsOf(const std::string& hhmmss) {
    return std::stoi(hhmmss.substr(0, 2)) * 3600 + std::stoi(hhmmss.substr(2, 2)) * 60 +
           std::stoi(hhmmss.substr(4, 2));
}

// The clock fields must show the computer's clock between `before` and `after`.
void expectFields(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                  const platform::LocalDateTime& before, const platform::LocalDateTime& after,
                  const char* name) {
    // A count mismatch ends this helper for the row, because the loop below indexes both vectors
    // alike.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == kNowDate) {
            // Either the start day or the end day is accepted, so a call that crosses midnight
            // still passes.
            EXPECT_TRUE(actual[i] == dateText(before) || actual[i] == dateText(after))
                << name << ": " << actual[i];
        } else if (expected[i] == kNowTime) {
            ASSERT_EQ(actual[i].size(), 6u) << name;
            const int second = secondsOf(actual[i]);
            const int from = before.hour * 3600 + before.minute * 60 + before.second;
            const int to = after.hour * 3600 + after.minute * 60 + after.second;
            // When the window wraps past midnight, `from` is greater than `to` and the reading
            // must lie at or after `from` or at or before `to`. With from 86390 and to 5, both
            // 86395 and 2 pass.
            EXPECT_TRUE(from <= to ? second >= from && second <= to
                                   : second >= from || second <= to)
                << name << ": " << actual[i];
        } else {
            // Fields are numbered from 1 in the failure message.
            EXPECT_EQ(actual[i], expected[i]) << name << " field " << i + 1;
        }
    }
}

class CommandRequests : public CommandTest {};

TEST_F(CommandRequests, EachCommandWritesItsFieldsWithItsTimeoutAndPause) {
    // An error other than 10 makes every command stop after its first frame.
    answerAll("0B");
    // Package mode is set before the rows, because commands such as DocumentOpen read it while
    // building the frame.
    for (const bool packageMode : {true, false}) {
        link.setPackageMode(packageMode);
        for (const auto& c : requestCases()) {
            // Clearing writes and port calls makes the single frame and the time-outs checked
            // below this row's own. The link's pacing counter is reset before every row.
            forget();
            link.resetPacingCounter();
            // The two local-clock readings bound the date and time fields, and the monotonic clock
            // measures the pause.
            const auto before = platform::localNow();
            const auto started = platform::monotonicMillis();
            Out out;
            L l{session, pending};
            const Result outcome = c.call(l, out);
            const auto elapsed = platform::monotonicMillis() - started;
            const auto after = platform::localNow();
            const std::string mode = packageMode ? " (package mode)" : "";

            // In package mode a packaged command is written without reading an answer, so it never
            // sees 0B and returns Ok. Every other call returns 11.
            EXPECT_EQ(outcome, c.packaged && packageMode ? result::Ok : Result{11})
                << c.name << mode;
            ASSERT_EQ(port.writes.size(), 1u) << c.name << mode;
            EXPECT_EQ(codeOf(port.writes[0]), c.code) << c.name;
            // The fields as the table gives them are those of package mode.
            if (packageMode) {
                expectFields(c.fields, fieldsOf(port.writes[0]), before, after, c.name);
            }
            // A command with its own time-out sets it before writing and sets 5000 back
            // afterwards, so the port sees exactly that pair. A row with 0 expects no time-out
            // call at all.
            const auto expectedTimeouts =
                c.timeoutMs ? std::vector<std::string>{"timeout " + std::to_string(c.timeoutMs),
                                                       "timeout 5000"}
                            : std::vector<std::string>{};
            EXPECT_EQ(timeouts(), expectedTimeouts) << c.name << mode;
            // A packaged write in package mode reads no answer, so it makes no pause. Elsewhere
            // the pause must last at least 20 ms.
            if (c.pauses && !(c.packaged && packageMode)) {
                EXPECT_GE(elapsed, 20u) << c.name << mode;
            }
        }
    }
}

TEST(CommandsWithoutTransport, EveryCommandReturns32) {
    RegisterLink link;
    RegisterSession session{link};
    PendingValues pending;
    // A library path that cannot be loaded makes connect fail, so the session stays unconnected.
    link.setTransportPath("/nonexistent/libcomdll.so");
    ASSERT_FALSE(session.connect("MNVK", kPort, 57600, false, false));
    // These are values the commands would consume. Setting them shows that each refusal comes
    // before anything is consumed.
    pending.oneShot = true;
    pending.taxSystem = 2;
    pending.fractionalQuantity = u"3";
    pending.buyerAddress = u"a@b.ru";
    for (const auto& c : requestCases()) {
        Out out;
        L l{session, pending};
        EXPECT_EQ(c.call(l, out), result::NotConnected) << c.name;
    }
    // GetDrawerState returns a bool instead of a result, and reports false when there is no
    // connection.
    EXPECT_FALSE(GetDrawerState(session));
    // Nothing was sent, so nothing was consumed.
    EXPECT_TRUE(pending.oneShot);
    EXPECT_EQ(pending.taxSystem, 2);
    EXPECT_EQ(pending.fractionalQuantity, u"3");
    EXPECT_EQ(pending.buyerAddress, u"a@b.ru");
}

}  // namespace
}  // namespace zirok::protocol
