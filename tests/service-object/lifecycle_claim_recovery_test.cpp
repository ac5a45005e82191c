// A point-of-sale application killed with a document open, and the claim of
// the application started after it: the real service object, the real
// transport on a pseudo-terminal, the real zirok-emulator. The killed
// application is a forked process that dies by SIGKILL mid-document; the new
// one must be told what the claim did, and the archive and drawer must agree
// with what it was told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator_process.hpp"
#include "interfaces/opos_constants.hpp"
#include "lifecycle_fixture.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok {
namespace {

using so::context;
namespace pidx = zirok::pidx;

// Values written to FptrFiscalReceiptType before BeginFiscalReceipt in the cases below.
constexpr std::int32_t kSales = 4;
constexpr std::int32_t kRefund = 7;
constexpr std::int32_t kCashIn = 1;
// Numbers the claim reports through call id 5. claimUpdates keeps only values above 5000, and the
// lost-outcome test expects 5105 from the same channel.
constexpr std::int32_t kSueReceiptCompleted = 5101;
constexpr std::int32_t kSueDocumentAnnulled = 5102;
constexpr std::int32_t kSueNonFiscalClosed = 5103;

// Archive document count and drawer sum, read before and after each claim so the test can compare
// what the claim stored.
struct Holds {
    std::int64_t documents = 0;
    std::int64_t drawer = 0;  // kopecks
};

// Opens the control FIFO for writing, which waits until the emulator has it open for reading. Each
// line is sent in one write with its newline. If the open fails, the line is dropped without
// notice.
void writeLine(const std::string& fifo, const std::string& line) {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = write(fd, text.data(), text.size());
    close(fd);
}

// The application's steps up to the moment it dies; false when a step it
// relies on failed.
using Steps = std::function<bool(so::TSOZirok&, const std::string& control)>;

// Amounts carry four decimals. The card pays 100'0000 and the cash 240'0000, so only both together
// cover the 340'0000 item. With both paid in full, the drawer gains 24000 kopecks, the cash part.
// Returns false at the first call that does not return 0.
bool sale(so::TSOZirok& so, std::int32_t type, bool card, bool cash) {
    so.SetPropertyNumber(pidx::FptrFiscalReceiptType, type);
    if (so.BeginFiscalReceipt(true) != 0) return false;
    if (so.PrintRecItem(u"Чай", 340'0000, 1000, 1, 340'0000, u"") != 0) return false;
    if (card && so.PrintRecTotal(340'0000, 100'0000, u"1") != 0) return false;
    if (cash && so.PrintRecTotal(340'0000, 240'0000, u"0") != 0) return false;
    return true;
}

class ClaimAfterKill : public ::testing::Test {
  protected:
    void SetUp() override {
        // Keys are written before OpenService, which reads them. Autosearch "0" keeps the claim on
        // COM7 only, as the search-switch test shows.
        key_.writeString("Debug", "1");
        key_.writeInteger("Timeout", 3);
        key_.writeString("BaudRate", "57600");
        key_.writeString("Port", "com7");
        key_.writeString("Autosearch", "0");
        key_.writeInteger("PackageMode", 0);
        control_ = home_.path() + "/control";
        // The emulator answers on the link for COM7 and reads control lines from control_, which
        // writeLine uses.
        register_ = std::make_unique<testing::EmulatorProcess>(
            home_.portLink(7), std::vector<std::string>{"--control", control_});
        ASSERT_TRUE(register_->started());
        ASSERT_EQ(so_.OpenService(u"FiscalPrinter", u"Zirok", events_), 0);
        // Events reach events_ from the claim on, even before the device is enabled.
        so_.SetPropertyNumber(pidx::DataEventEnabled, 1);
    }
    void TearDown() override {
        so_.ReleaseDevice();
        so_.CloseService();
    }

    // Queries the register through so_.session() directly, bypassing the service object's state.
    // The counter text is parsed with two decimals into kopecks. Text that does not parse gives
    // -1, which would skew the difference.
    Holds registerHolds() {
        Holds now;
        protocol::FrameBuffer answer{};
        EXPECT_EQ(protocol::GetDeviceInfo(so_.session(), 8, answer).value(), 0);
        now.documents = protocol::answerInteger(answer, 1);
        EXPECT_EQ(protocol::GetCounters(so_.session(), 8, answer).value(), 0);
        now.drawer = protocol::parseDecimal(protocol::answerText(answer, 5), 2).value_or(-1);
        return now;
    }

    // Runs `steps` in an application process of its own and kills it there.
    void killedApplication(const Steps& steps) {
        // The child runs its own TSOZirok and leaves by _exit, skipping atexit handlers and the
        // test framework's cleanup. Exit 2 means open or claim failed, 3 means a step failed, and
        // 4 means it outlived its own SIGKILL. The parent accepts only death by SIGKILL and prints
        // any other status.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            so::TSOZirok application;
            if (application.OpenService(u"FiscalPrinter", u"Zirok", nullptr) != 0 ||
                application.ClaimDevice(3000) != 0)
                _exit(2);
            // The enable is set only after the claim, because an enable written before a claim is
            // dropped.
            application.SetPropertyNumber(pidx::DeviceEnabled, 1);
            if (!steps(application, control_)) _exit(3);
            // SIGKILL gives the service object no chance to close the document or release the
            // port: the state the next claim must settle.
            kill(getpid(), SIGKILL);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the application did not reach its kill point: " << status;
    }

    // Keeps only the claim's reports. The id-5 call carrying a status number such as 1 falls below
    // the 5000 threshold.
    std::vector<std::int32_t> claimUpdates() const {
        std::vector<std::int32_t> codes;
        for (const auto& call : events_->calls)
            if (call.id == 5 && call.numbers.front() > 5000) codes.push_back(call.numbers.front());
        return codes;
    }

    // Declaration order matters: key_ is initialised from home_, and so_, declared last, is
    // destroyed first, before the emulator and the home it uses.
    testing::LifecycleHome home_;
    platform::RegistryKey key_ = home_.deviceKey();
    std::string control_;
    std::unique_ptr<testing::EmulatorProcess> register_;
    std::shared_ptr<testing::RecordingControl> events_ =
        std::make_shared<testing::RecordingControl>();
    so::TSOZirok so_;
};

TEST_F(ClaimAfterKill, EachKindOfOpenDocumentIsSettledAndTheApplicationIsTold) {
    struct Case {
        const char* what;
        Steps steps;
        // Null means nothing is sent.
        const char* beforeClaim;  // a control line once the application died
        Holds stored;             // what the claim added to the archive and the drawer
        std::u16string text;      // the health text; a number follows when one is stored
        // When true, the expected text ends with the next archive number: before.documents + 1.
        bool numbered;
        std::vector<std::int32_t> updates;
        bool unprinted = false;  // the end waits for the printer
    };
    const std::u16string annulledSale =
        u"При подключении аннулирован оставленный открытым чек продажи";
    const std::u16string completedSale =
        u"При подключении оставленный открытым чек продажи завершен и сохранен в ФН, документ № ";
    const Case cases[] = {
        {"nothing open",
         [](so::TSOZirok&, const std::string&) { return true; },
         nullptr,
         {0, 0},
         u"",
         false,
         {}},
        {"sale with items only",
         [](so::TSOZirok& so, const std::string&) { return sale(so, kSales, false, false); },
         nullptr,
         {0, 0},
         annulledSale,
         false,
         {kSueDocumentAnnulled}},
        {"sale paid in part",
         [](so::TSOZirok& so, const std::string&) { return sale(so, kSales, true, false); },
         nullptr,
         {0, 0},
         annulledSale,
         false,
         {kSueDocumentAnnulled}},
        {"sale paid in full",
         [](so::TSOZirok& so, const std::string&) { return sale(so, kSales, true, true); },
         nullptr,
         {1, 24000},
         completedSale,
         true,
         {kSueReceiptCompleted}},
        {"refund paid in full",
         [](so::TSOZirok& so, const std::string&) {
             // Paid in full by card ("1"), so the claim stores the refund, {1, 0}, without
             // touching the drawer.
             so.SetPropertyNumber(pidx::FptrFiscalReceiptType, kRefund);
             return so.BeginFiscalReceipt(true) == 0 &&
                    so.PrintRecItem(u"Чай", 340'0000, 1000, 1, 340'0000, u"") == 0 &&
                    so.PrintRecTotal(340'0000, 340'0000, u"1") == 0;
         },
         nullptr,
         {1, 0},
         u"При подключении оставленный открытым чек возврата завершен и сохранен в ФН, документ № ",
         true,
         {kSueReceiptCompleted}},
        {"cash-in with its amount",
         [](so::TSOZirok& so, const std::string&) {
             // The cash total is written, but the claim annuls the document, so the drawer stays
             // at {0, 0}.
             so.SetPropertyNumber(pidx::FptrFiscalReceiptType, kCashIn);
             return so.BeginFiscalReceipt(true) == 0 &&
                    so.PrintRecTotal(500'0000, 500'0000, u"0") == 0;
         },
         nullptr,
         {0, 0},
         u"При подключении аннулирован оставленный открытым документ внесения",
         false,
         {kSueDocumentAnnulled}},
        {"non-fiscal document",
         [](so::TSOZirok& so, const std::string&) {
             // A non-fiscal document is closed, not annulled, and adds nothing to the archive.
             return so.BeginNonFiscal() == 0 && so.PrintNormal(2, u"Текст") == 0;
         },
         nullptr,
         {0, 0},
         u"При подключении закрыт оставленный открытым нефискальный документ",
         false,
         {kSueNonFiscalClosed}},
        // Killed right after its close request: paper ran out as the register
        // stored the receipt, so only its printed end waits.
        {"receipt stored, its end unprinted",
         [](so::TSOZirok& so, const std::string& control) {
             if (!sale(so, kSales, true, true)) return false;
             // The paper runs out before the close request.
             writeLine(control, "paper out");
             // The step counts only if the close answers 8, with the paper out as set above.
             return protocol::DocumentClose(so.session(), so.pending(), false, 5).value() == 8;
         },
         "paper in",
         {1, 24000},
         u"При подключении чек продажи завершен и сохранен в ФН, документ № ",
         true,
         {kSueReceiptCompleted}},
        {"receipt stored, paper still out",
         [](so::TSOZirok& so, const std::string& control) {
             // Same steps as the case above, but no "paper in" follows, so the claim reports that
             // the end waits for the printer.
             if (!sale(so, kSales, true, true)) return false;
             writeLine(control, "paper out");
             return protocol::DocumentClose(so.session(), so.pending(), false, 5).value() == 8;
         },
         nullptr,
         {1, 24000},
         u"При подключении чек продажи завершен и сохранен в ФН, документ № ",
         true,
         {kSueReceiptCompleted},
         true},
    };

    // The application sold before: the shift is open and has a document.
    ASSERT_EQ(so_.ClaimDevice(3000), 0);
    // The enable must follow the claim.
    so_.SetPropertyNumber(pidx::DeviceEnabled, 1);
    ASSERT_TRUE(sale(so_, kSales, true, true));
    // A stored receipt, so the shift is open and counts documents before the first case runs.
    ASSERT_EQ(so_.EndFiscalReceipt(false), 0);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Snapshot taken while still claimed, since registerHolds uses this object's session.
        const Holds before = registerHolds();
        // Released so the child can claim the same port.
        so_.ReleaseDevice();
        killedApplication(c.steps);
        // For example, "paper in" lets the claim print the end of the stored receipt.
        if (c.beforeClaim) writeLine(control_, c.beforeClaim);
        // Cleared so claimUpdates sees only this claim's reports.
        events_->calls.clear();

        ASSERT_EQ(so_.ClaimDevice(3000), 0);
        std::u16string text = c.text;
        if (c.numbered) {
            // With before.documents at 5, "6" is appended. Widening each char works because
            // decimal digits are ASCII.
            const std::string number = std::to_string(before.documents + 1);
            text += std::u16string(number.begin(), number.end());
        }
        if (c.unprinted) text += u"; окончание будет напечатано, когда принтер будет готов";
        EXPECT_EQ(so_.props().string(pidx::CheckHealthText), text);
        // The recovery is reported through the health text and the update event, not as a failure.
        EXPECT_EQ(so_.props().number(pidx::ResultCode), 0);
        EXPECT_EQ(claimUpdates(), c.updates);
        // Monitor state in every case, including with the paper still out.
        EXPECT_EQ(so_.GetPropertyNumber(pidx::FptrPrinterState), fptr::PS_MONITOR);
        const Holds after = registerHolds();
        EXPECT_EQ(after.documents - before.documents, c.stored.documents);
        EXPECT_EQ(after.drawer - before.drawer, c.stored.drawer);

        // The application can go on selling at once.
        writeLine(control_, "paper in");
        so_.SetPropertyNumber(pidx::FptrFiscalReceiptType, kSales);
        // On failure, prints the health text in cp1251.
        EXPECT_EQ(so_.BeginFiscalReceipt(true), 0)
            << testing::cp1251(so_.props().string(pidx::CheckHealthText));
        // Voiding the receipt leaves nothing open for the next case and adds no document, as the
        // next line checks.
        EXPECT_EQ(so_.PrintRecVoid(u""), 0);
        EXPECT_EQ(registerHolds().documents, after.documents);
    }
}

using ClaimTellsTheApplication = ClaimAfterKill;

// The local clock as SetDate takes it: ddMMyyyyHHmm.
std::u16string localClockText() {
    // Local time, because the check compares the register with the computer's clock.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d%m%Y%H%M", &local);
    // strftime writes exactly 12 digits plus a NUL into the 16-byte buffer. Only the 12 digits are
    // kept.
    return std::u16string(text, text + 12);
}

TEST_F(ClaimTellsTheApplication, AClockTooFarOffIsReportedAtTheClaimAndAtTheFirstReceipt) {
    const std::u16string whatToDo =
        u"Рабочий день ККТ не начат: часы ККТ и компьютера расходятся больше чем на 8 минут. "
        u"Исправьте время компьютера или установите время ККТ (SetDate) и повторите";
    // Switched on with its clock 20 minutes ahead: it refuses to start the day.
    writeLine(control_, "clock 1200");
    // The claim itself still succeeds; the refusal shows only in the health text and one trace
    // warning with code 11.
    ASSERT_EQ(so_.ClaimDevice(3000), 0);
    EXPECT_EQ(so_.props().string(pidx::CheckHealthText), whatToDo);
    EXPECT_EQ(home_.traceLinesStartingWith("[warning] StartWork refused (11)").size(), 1u);
    so_.SetPropertyNumber(pidx::DeviceEnabled, 1);

    so_.SetPropertyNumber(pidx::FptrFiscalReceiptType, kSales);
    // The receipt then fails with extended code 11. The instruction text, not the table words for
    // 11, fills both strings.
    EXPECT_EQ(so_.BeginFiscalReceipt(true), opos::E_EXTENDED);
    EXPECT_EQ(so_.props().number(pidx::ResultCode), opos::E_EXTENDED);
    EXPECT_EQ(so_.props().number(pidx::ResultCodeExtended), 11);
    EXPECT_EQ(so_.props().string(pidx::CheckHealthText), whatToDo);
    EXPECT_EQ(so_.props().string(pidx::FptrErrorString), whatToDo);

    // Doing what it says starts the day, and the receipt opens.
    ASSERT_EQ(so_.SetDate(localClockText()), 0);
    // The void below closes this receipt, so TearDown releases with nothing open.
    EXPECT_EQ(so_.BeginFiscalReceipt(true), 0);
    EXPECT_EQ(so_.PrintRecVoid(u""), 0);
}

TEST_F(ClaimTellsTheApplication, AnOutcomeLeftUnknownIsSettledAtTheNextClaim) {
    ASSERT_EQ(so_.ClaimDevice(3000), 0);
    so_.SetPropertyNumber(pidx::DeviceEnabled, 1);
    // Short waits, so the lost answers time out quickly. The shared context is put back at the end
    // of the test.
    context().link.setDefaultTimeout(250);
    context().closeTimeoutExtraMs = 1000;
    ASSERT_TRUE(sale(so_, kSales, true, true));
    // The close's answer and every query after it lost: nothing can tell.
    writeLine(control_, "fault 31 silent once");
    writeLine(control_, "fault 00 silent 3");
    // 250 is the code for a call whose outcome is not known.
    ASSERT_EQ(so_.EndFiscalReceipt(false), opos::E_EXTENDED);
    ASSERT_EQ(so_.props().number(pidx::ResultCodeExtended), 250);
    // Removes any faults still pending, so the claim's queries get answers.
    writeLine(control_, "clear");
    // Released, so the next claim has to settle the pending close.
    so_.ReleaseDevice();
    events_->calls.clear();

    ASSERT_EQ(so_.ClaimDevice(3000), 0);
    EXPECT_EQ(so_.props().string(pidx::CheckHealthText),
              u"При подключении выяснен исход операции EndFiscalReceipt, ответ на которую был "
              u"потерян: выполнена");
    // Exactly one report, 5105, for the settled outcome.
    EXPECT_EQ(claimUpdates(), std::vector<std::int32_t>{5105});
    // Settled: the next receipt goes ahead without asking.
    so_.SetPropertyNumber(pidx::FptrFiscalReceiptType, kSales);
    EXPECT_EQ(so_.BeginFiscalReceipt(true), 0);
    EXPECT_EQ(so_.PrintRecVoid(u""), 0);
    // Restored for later tests, since context() outlives this fixture.
    context().link.setDefaultTimeout(3000);
    context().closeTimeoutExtraMs = 20000;
}

}  // namespace
}  // namespace zirok
