// Every state-changing exchange of the application's usual operations with
// its answer lost, and with its answer and the next query both lost, through
// the service object into zirok-emulator over a real pseudo-terminal, package
// mode on and off, delayed total on and off. The application retries a
// failed call once and then voids. After every case the register's archive
// and drawer hold exactly what the application was told: an operation it saw
// succeed stored once, one it saw fail not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "emulator_process.hpp"
#include "interfaces/opos_constants.hpp"
#include "lifecycle_fixture.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands.hpp"
#include "service-object/zirok_impl.hpp"
#include "swept_register.hpp"
#include "tests/support/protocol_result_numbers.hpp"

namespace zirok {
namespace {

using so::context;
namespace pidx = zirok::pidx;

constexpr int kTimeoutMs = 250;
constexpr int kCloseExtraMs = 1000;
constexpr std::int32_t kOutcomeUnknown = 250;

// What an operation stores when the application is told it succeeded.
struct Effect {
    std::int64_t documents = 0;
    std::int64_t drawer = 0;  // kopecks
};

struct Call {
    std::string name;
    std::function<std::int32_t(so::TSOZirok&)> run;
};

struct Operation {
    std::string name;
    std::vector<Call> calls;
    Effect effect;
    // The commands whose answers the calls read, each a target of the faults.
    std::vector<std::string> commands;
    bool fiscal = true;  // a document the application may void
};

std::int32_t dio(so::TSOZirok& so, std::int32_t command, std::int32_t data, std::u16string text) {
    return so.DirectIO(command, data, text);
}

Call begin(std::int32_t type) {
    return {"BeginFiscalReceipt", [type](so::TSOZirok& so) {
                so.SetPropertyNumber(pidx::FptrFiscalReceiptType, type);
                return so.BeginFiscalReceipt(true);
            }};
}
const Call kItem{"PrintRecItem", [](so::TSOZirok& so) {
                     return so.PrintRecItem(u"Чай", 340'0000, 1000, 1, 340'0000, u"");
                 }};
const Call kCard{"PrintRecTotal(card)",
                 [](so::TSOZirok& so) { return so.PrintRecTotal(340'0000, 100'0000, u"1"); }};
const Call kCash{"PrintRecTotal(cash)",
                 [](so::TSOZirok& so) { return so.PrintRecTotal(340'0000, 240'0000, u"0"); }};
const Call kEnd{"EndFiscalReceipt", [](so::TSOZirok& so) { return so.EndFiscalReceipt(false); }};

std::vector<Operation> operations() {
    return {
        {"sale", {begin(4), kItem, kCard, kCash, kEnd}, {1, 24000}, {"30", "42", "47", "31"}},
        {"sale with the buyer's e-mail",
         {begin(4), kItem,
          Call{"DirectIO(185)", [](so::TSOZirok& so) { return dio(so, 185, 1008, u"a@b.ru"); }},
          kCard, kCash, kEnd},
         {1, 24000},
         {"57", "31"}},
        {"cash-in",
         {begin(1),
          Call{"PrintRecTotal(cash-in)",
               [](so::TSOZirok& so) { return so.PrintRecTotal(500'0000, 500'0000, u"0"); }},
          kEnd},
         {0, 50000},
         {"30", "48", "31"}},
        // A correction of income in cash moves the drawer as a sale would.
        {"correction receipt",
         {Call{"DirectIO(186)", [](so::TSOZirok& so) { return dio(so, 186, 1, u"500;0;1"); }}},
         {1, 50000},
         {"58"},
         false},
        {"non-fiscal document",
         {Call{"BeginNonFiscal", [](so::TSOZirok& so) { return so.BeginNonFiscal(); }},
          Call{"PrintNormal", [](so::TSOZirok& so) { return so.PrintNormal(2, u"Текст"); }},
          Call{"EndNonFiscal", [](so::TSOZirok& so) { return so.EndNonFiscal(); }}},
         {0, 0},
         {"31"},
         false},
        {"X report",
         {Call{"PrintXReport", [](so::TSOZirok& so) { return so.PrintXReport(); }}},
         {0, 0},
         {"20"},
         false},
    };
}

// Print-type commands get no answer inside a package document.
bool unanswered(const std::string& code) {
    return code == "42" || code == "47" || code == "48" || code == "57";
}

class StateChangeSweep : public ::testing::Test, protected testing::SweptRegister {
  protected:
    void SetUp() override { startRegister({}, kTimeoutMs, kCloseExtraMs); }
    void TearDown() override { stopRegister(); }

    Effect registerHolds() {
        Effect now;
        protocol::FrameBuffer answer{};
        EXPECT_EQ(protocol::GetDeviceInfo(so_.session(), 8, answer), 0);
        now.documents = protocol::answerInteger(answer, 1);
        EXPECT_EQ(protocol::GetCounters(so_.session(), 8, answer), 0);
        now.drawer = protocol::parseDecimal(protocol::answerText(answer, 5), 2).value_or(-1);
        return now;
    }

    std::int32_t timed(const Call& call) {
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t result = call.run(so_);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        if (ms > longestMs_) {
            longestMs_ = ms;
            longestCall_ = call.name;
        }
        return result;
    }

    // The application: each call once more when it fails, and the document
    // voided when the retry fails too. True when it saw the operation succeed.
    bool perform(const Operation& op, const std::string& code, const std::string& kind,
                 bool doubled, std::string& story) {
        bool armed = false;
        for (const Call& call : op.calls) {
            // The fault waits for the first call that sends its command.
            if (!armed) {
                controlLine("fault " + code + " " + kind + " once");
                if (doubled) controlLine("fault * silent once");
            }
            const std::string before = home_.traceText();
            std::int32_t result = timed(call);
            if (result != opos::SUCCESS) {
                story += call.name + " failed " +
                         std::to_string(so_.props().number(pidx::ResultCodeExtended)) + "; ";
                result = timed(call);
            }
            armed = true;
            controlLine("clear");
            if (result != opos::SUCCESS) {
                const std::int32_t extended = so_.props().number(pidx::ResultCodeExtended);
                story += call.name + " failed again " + std::to_string(extended) + "; voided";
                if (op.fiscal)
                    timed(Call{"PrintRecVoid",
                               [](so::TSOZirok& so) { return so.PrintRecVoid(u""); }});
                else
                    so_.ResetPrinter();
                return false;
            }
        }
        return true;
    }

    std::string runCase(const Operation& op, const std::string& code, const std::string& kind,
                        bool doubled, bool packaged, bool delayed) {
        context().link.setPackageMode(packaged);
        context().pending.delayedTotal = delayed;
        controlLine("clear");
        so_.ResetPrinter();
        const Effect before = registerHolds();
        std::string story;
        const bool succeeded = perform(op, code, kind, doubled, story);
        controlLine("clear");
        const Effect after = registerHolds();
        const Effect told = succeeded ? op.effect : Effect{};
        std::string wrong;
        if (after.documents - before.documents != told.documents)
            wrong += std::to_string(after.documents - before.documents) + " documents stored; ";
        if (after.drawer - before.drawer != told.drawer)
            wrong += "drawer moved by " + std::to_string(after.drawer - before.drawer) + "; ";
        protocol::Status status;
        if (protocol::GetStatus(so_.session(), status) != protocol::result::Ok ||
            (status.doc & 0x0F) != 0)
            wrong += "a document is left open; ";
        if (wrong.empty()) return wrong;
        return op.name + ", " + kind + (doubled ? " and the next answer lost" : "") + " on " +
               code + (packaged ? ", package mode" : "") + (delayed ? ", delayed total" : "") +
               ": " + wrong + "(" + story + ")";
    }

    long longestMs_ = 0;
    std::string longestCall_;
};

TEST_F(StateChangeSweep, EveryLostAnswerLeavesTheArchiveAndDrawerAsTheApplicationWasTold) {
    // A first sale opens the shift, which stores a document of its own.
    std::string story;
    ASSERT_TRUE(perform(operations()[0], "00", "late 0", false, story)) << story;
    const char* only = std::getenv("ZIROK_SWEEP_ONLY");
    std::vector<std::string> disagreements;
    for (const Operation& op : operations()) {
        for (const std::string& code : op.commands) {
            for (const bool packaged : {false, true}) {
                for (const bool delayed : {false, true}) {
                    if (delayed && op.name.find("sale") == std::string::npos) continue;
                    for (const std::string kind : {"silent", "drop", "badsum"}) {
                        if (packaged && unanswered(code) && kind != "drop") continue;
                        for (const bool doubled : {false, true}) {
                            if (only &&
                                (op.name + " " + code + " " + kind).find(only) == std::string::npos)
                                continue;
                            const std::string wrong =
                                runCase(op, code, kind, doubled, packaged, delayed);
                            if (!wrong.empty()) disagreements.push_back(wrong);
                        }
                    }
                }
            }
        }
    }
    std::cout << "longest single call: " << longestCall_ << ", " << longestMs_ << " ms"
              << std::endl;
    for (const std::string& wrong : disagreements) ADD_FAILURE() << wrong;
}

TEST_F(StateChangeSweep, AnUnknownOutcomeIsReportedAndTheRetryAsksFirst) {
    std::string story;
    ASSERT_TRUE(perform(operations()[0], "00", "late 0", false, story)) << story;
    context().link.setPackageMode(false);
    ASSERT_EQ(so_.BeginFiscalReceipt(true), 0);
    ASSERT_EQ(kItem.run(so_), 0);
    ASSERT_EQ(kCard.run(so_), 0);
    ASSERT_EQ(kCash.run(so_), 0);
    // The close's answer and every query after it lost: nothing can tell.
    controlLine("fault 31 silent once");
    controlLine("fault 00 silent 3");
    EXPECT_EQ(so_.EndFiscalReceipt(false), opos::E_EXTENDED);
    EXPECT_EQ(so_.props().number(pidx::ResultCode), opos::E_EXTENDED);
    EXPECT_EQ(so_.props().number(pidx::ResultCodeExtended), kOutcomeUnknown);
    EXPECT_EQ(so_.props().string(pidx::CheckHealthText),
              u"Нет ответа ККТ: операция могла быть выполнена, повторный вызов сначала "
              u"проверит состояние ККТ");
    controlLine("clear");
    // The register stored it: a void must say so rather than succeed.
    EXPECT_EQ(so_.PrintRecVoid(u""), opos::E_EXTENDED);
    EXPECT_EQ(so_.props().string(pidx::CheckHealthText),
              u"Чек уже закрыт и сохранен в ФН, аннулировать его нельзя");
    EXPECT_EQ(so_.GetPropertyNumber(pidx::FptrPrinterState), fptr::PS_MONITOR);
}

TEST_F(StateChangeSweep, PaperOutOrCoverOpenAtTheCloseAgreeWithTheArchive) {
    std::string story;
    ASSERT_TRUE(perform(operations()[0], "00", "late 0", false, story)) << story;
    for (const auto& [trouble, fix] : {std::pair<std::string, std::string>{"paper out", "paper in"},
                                       {"cover open", "cover closed"}}) {
        SCOPED_TRACE(trouble);
        for (const bool packaged : {false, true}) {
            context().link.setPackageMode(packaged);
            const Effect before = registerHolds();
            ASSERT_EQ(so_.BeginFiscalReceipt(true), 0);
            ASSERT_EQ(kItem.run(so_), 0);
            ASSERT_EQ(kCard.run(so_), 0);
            ASSERT_EQ(kCash.run(so_), 0);
            // The check before the close stops it: nothing is stored unprinted.
            controlLine(trouble);
            EXPECT_EQ(so_.EndFiscalReceipt(false), opos::E_EXTENDED);
            EXPECT_EQ(registerHolds().documents, before.documents);
            // A claim in between leaves the paid receipt for the application.
            so_.ReleaseDevice();
            ASSERT_EQ(so_.ClaimDevice(1000), 0);
            so_.SetPropertyNumber(pidx::DeviceEnabled, 1);
            controlLine(fix);
            const std::int32_t closed = so_.EndFiscalReceipt(false);
            const Effect after = registerHolds();
            // Whatever the claim did, the application's view and the archive agree.
            EXPECT_EQ(after.documents - before.documents, closed == opos::SUCCESS ? 1 : 0);
            EXPECT_EQ(after.drawer - before.drawer, closed == opos::SUCCESS ? 24000 : 0);
            if (closed != opos::SUCCESS) so_.PrintRecVoid(u"");
            EXPECT_EQ(so_.GetPropertyNumber(pidx::FptrPrinterState), fptr::PS_MONITOR);
        }
    }
}

}  // namespace
}  // namespace zirok
