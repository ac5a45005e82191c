// Receipts (a sale with an adjustment and two payments, one with a void and a
// percentage discount, a fractional quantity, the delayed total, a refund)
// driven through the service object into zirok-emulator over a real
// pseudo-terminal, with one line or register fault on one command of one
// call, package mode on and off, against a register that answers only the
// protocol's receipt fields and one that answers more. The application
// retries a failed call once and otherwise voids the receipt.
// After every case the application's view and the register's must agree:
// a receipt the application saw closed is stored once with the application's
// total and printed once; one it was told failed is neither.
//
// ZIROK_SOAK_CASES=N runs N random cases (one or two faults each) instead of
// the table; ZIROK_SOAK_SEED picks the sequence. scripts/soak.sh runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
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

// Short enough to keep the sweep quick, long enough for a loaded machine.
constexpr int kTimeoutMs = 250;
// An answer this late arrives after the link gave up on it (time-out plus
// a frame's line time), and before the close's longer wait ends.
constexpr int kLateMs = 650;
constexpr int kCloseExtraMs = 1500;

// One call of the application and the commands it sends with package mode
// off and on.
struct Step {
    const char* name;
    std::function<std::int32_t(so::TSOZirok&)> call;
    std::vector<std::string> commands;
    std::vector<std::string> packaged;
};

// A receipt the application makes, and what the register must store of it.
struct Scenario {
    const char* name;
    std::int32_t receiptType;  // FiscalReceiptType
    bool delayedTotal;
    const char* total;
    std::vector<Step> steps;
};

std::int32_t item(so::TSOZirok& so, const char16_t* name, std::int64_t unitPrice,
                  std::int32_t quantity) {
    return so.PrintRecItem(name, unitPrice * quantity / 1000, quantity, 1, unitPrice, u"");
}

const Step kBegin{"BeginFiscalReceipt",
                  [](so::TSOZirok& so) { return so.BeginFiscalReceipt(true); },
                  {"00", "04", "30"},
                  {"00", "04", "30"}};
const Step kTea{"PrintRecItem(tea)",
                [](so::TSOZirok& so) { return item(so, u"Чай", 100'0000, 1000); },
                {"42"},
                {"42"}};
const Step kSugar{
    "PrintRecItem(sugar)",
    [](so::TSOZirok& so) { return so.PrintRecItem(u"Сахар", 250'0000, 2000, 1, 125'0000, u"шт"); },
    {"42"},
    {"42"}};
const Step kEnd{"EndFiscalReceipt",
                [](so::TSOZirok& so) { return so.EndFiscalReceipt(false); },
                {"31"},
                {"03", "31"}};

Step payment(const char* name, std::int64_t total, std::int64_t amount, const char16_t* type) {
    return {name,
            [=](so::TSOZirok& so) { return so.PrintRecTotal(total, amount, type); },
            {"04", "03", "47", "00"},
            {"04", "03", "47", "00"}};
}

Step subtotalAdjustment(const char* name, std::int32_t type, std::int64_t amount) {
    return {
        name,
        [=](so::TSOZirok& so) { return so.PrintRecSubtotalAdjustment(type, u"Скидка", amount); },
        {"44", "00", "45"},
        {"44", "00", "45"}};
}

std::vector<Scenario> scenarios() {
    // A third of a loaf at 90.00: the denominator goes again with every try,
    // as DirectIO 226 is the application's call before the item.
    const Step bread{"PrintRecItem(a third of bread)",
                     [](so::TSOZirok& so) {
                         std::int32_t data = 0;
                         std::u16string denominator = u"3";
                         if (const std::int32_t set = so.DirectIO(226, data, denominator);
                             set != opos::SUCCESS)
                             return set;
                         return so.PrintRecItem(u"Хлеб", 30'0000, 1000, 1, 90'0000, u"");
                     },
                     {"42"},
                     {"42"}};
    const Step voidSugar{
        "PrintRecVoidItem(one sugar)",
        [](so::TSOZirok& so) { return so.PrintRecVoidItem(u"Сахар", 125'0000, 1000, 0, 0, 1); },
        {"43"},
        {"43"}};
    Step heldCash = payment("PrintRecTotal(cash, held)", 350'0000, 150'0000, u"0");
    heldCash.commands = heldCash.packaged = {"04", "03"};
    Step delayedEnd = kEnd;
    delayedEnd.commands = delayedEnd.packaged = {"03", "49", "47", "31"};
    return {
        {"sale",
         4,
         false,
         "340.00",
         {kBegin, kTea, kSugar, subtotalAdjustment("PrintRecSubtotalAdjustment", 1, 10'0000),
          payment("PrintRecTotal(card)", 340'0000, 200'0000, u"1"),
          payment("PrintRecTotal(cash)", 340'0000, 200'0000, u"0"), kEnd}},
        {"sale with a void and a percentage",
         4,
         false,
         "202.50",
         {kBegin, kTea, kSugar, voidSugar,
          subtotalAdjustment("PrintRecSubtotalAdjustment(10 %)", 3, 10'0000),
          payment("PrintRecTotal(cash)", 202'5000, 300'0000, u"0"), kEnd}},
        {"fractional sale",
         4,
         false,
         "130.00",
         {kBegin, kTea, bread, payment("PrintRecTotal(cash)", 130'0000, 130'0000, u"0"), kEnd}},
        {"delayed total",
         4,
         true,
         "350.00",
         {kBegin, kTea, kSugar, payment("PrintRecTotal(card)", 350'0000, 200'0000, u"1"), heldCash,
          delayedEnd}},
        {"refund",
         7,
         false,
         "100.00",
         {kBegin, kTea, payment("PrintRecTotal(cash)", 100'0000, 100'0000, u"0"), kEnd}},
    };
}

// Print-type commands get no answer inside a package document: only a
// refusal or a lost request can touch them.
bool unanswered(const std::string& code, bool packaged) {
    return packaged && (code == "42" || code == "43" || code == "44" || code == "45" ||
                        code == "47" || code == "49");
}

std::vector<std::string> faultKinds() {
    return {"error 3",
            "drop",
            "silent",
            "badsum",
            "badid",
            "noise 20",
            "late " + std::to_string(kLateMs)};
}

struct Fault {
    std::size_t step;
    std::string code;
    std::string kind;
};

std::string describe(const Scenario& scenario, const std::vector<Fault>& faults, bool packaged,
                     bool extras) {
    std::string text = std::string(scenario.name) + (extras ? ", extended" : ", defined") +
                       (packaged ? ", package mode on" : ", package mode off");
    for (const Fault& f : faults)
        text += "; " + f.kind + " on " + f.code + " in " + scenario.steps[f.step].name;
    return text;
}

// The parameter: whether the register answers this emulator's paid sum,
// change and line count beyond the protocol's receipt fields.
class ReceiptFaultSweep : public ::testing::TestWithParam<bool>, protected testing::SweptRegister {
  protected:
    void SetUp() override {
        tape_ = home_.path() + "/tape.txt";
        startRegister({"--tape", tape_, "--receipt-data", GetParam() ? "extended" : "defined"},
                      kTimeoutMs, kCloseExtraMs);
    }
    void TearDown() override { stopRegister(); }

    // The application: each call once more when it fails, and the receipt
    // voided when the retry fails too. True when it saw the receipt closed.
    bool sell(const Scenario& scenario, const std::vector<Fault>& faults, std::string& story) {
        so_.SetPropertyNumber(pidx::FptrFiscalReceiptType, scenario.receiptType);
        context().pending.delayedTotal = scenario.delayedTotal;
        for (std::size_t s = 0; s < scenario.steps.size(); ++s) {
            const Step& step = scenario.steps[s];
            for (const Fault& f : faults)
                if (f.step == s) controlLine("fault " + f.code + " " + f.kind + " once");
            std::int32_t result = step.call(so_);
            if (result != opos::SUCCESS) {
                story += std::string(step.name) + " failed " +
                         std::to_string(so_.props().number(pidx::ResultCodeExtended)) + "; ";
                result = step.call(so_);
            }
            // A fault whose command this call never sent must not hit a later one.
            controlLine("clear");
            if (result != opos::SUCCESS) {
                story += std::string(step.name) + " failed again " +
                         std::to_string(so_.props().number(pidx::ResultCodeExtended)) + "; voided";
                if (so_.PrintRecVoid(u"") != opos::SUCCESS) so_.PrintRecVoid(u"");
                return false;
            }
        }
        return true;
    }

    // A first sale opens the shift, which stores a document of its own.
    void openShift() {
        std::string story;
        ASSERT_TRUE(sell(scenarios().front(), {}, story)) << story;
    }

    std::int64_t lastDocumentNumber() {
        protocol::FrameBuffer answer{};
        EXPECT_EQ(protocol::GetCounters(so_.session(), 1, answer), 0);
        return protocol::answerInteger(answer, 2);
    }

    std::string tapeText() {
        std::ifstream file(tape_, std::ios::binary);
        std::stringstream all;
        all << file.rdbuf();
        return all.str();
    }

    // What disagrees between the application and the register; empty when
    // nothing does.
    std::string runCase(const Scenario& scenario, const std::vector<Fault>& faults, bool packaged) {
        context().link.setPackageMode(packaged);
        controlLine("clear");
        // Whatever an earlier case left open goes first.
        so_.PrintRecVoid(u"");
        const std::int64_t before = lastDocumentNumber();
        const std::size_t tapeBefore = tapeText().size();

        std::string story;
        const bool closed = sell(scenario, faults, story);

        const std::int64_t stored = lastDocumentNumber() - before;
        const std::string tape = tapeText().substr(tapeBefore);
        std::size_t totals = 0;
        bool totalPrinted = false;
        std::istringstream lines(tape);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("ИТОГ")) continue;
            ++totals;
            totalPrinted = line.ends_with(scenario.total);
        }
        protocol::Status status;
        const bool statusRead = protocol::GetStatus(so_.session(), status) == protocol::result::Ok;

        std::string wrong;
        if (closed) {
            protocol::FrameBuffer last{};
            protocol::GetReceiptData(so_.session(), 2, last);
            if (stored != 1) wrong += std::to_string(stored) + " documents stored; ";
            if (protocol::answerText(last, 5) != scenario.total)
                wrong += "stored total " + std::string(protocol::answerText(last, 5)) + "; ";
            if (totals != 1 || !totalPrinted) wrong += "the tape's total is not printed once; ";
        } else {
            if (stored != 0) wrong += "a receipt was stored that the application voided; ";
            if (totals != 0) wrong += "the tape shows a closed receipt; ";
        }
        if (!statusRead || (status.doc & 0x0F) != 0) wrong += "a document is left open; ";
        if (!wrong.empty())
            wrong =
                describe(scenario, faults, packaged, GetParam()) + ": " + wrong + "(" + story + ")";
        return wrong;
    }

    std::string tape_;
};

// A fault on every command of every receipt, package mode off and on: one
// kind a command, taken in turn so every kind comes up, which keeps the run
// short enough for every build (scripts/soak.sh mixes them at random).
// ZIROK_SWEEP_FULL=1 runs every kind on every command; ZIROK_SWEEP_ONLY=TEXT
// the cases whose description holds TEXT.
TEST_P(ReceiptFaultSweep, EveryFaultOnEveryCommandOfAReceiptLeavesBothViewsAgreeing) {
    if (std::getenv("ZIROK_SOAK_CASES")) GTEST_SKIP() << "the soak runs instead";
    const auto start = std::chrono::steady_clock::now();
    std::size_t cases = 0;
    std::vector<std::string> disagreements;
    const char* only = std::getenv("ZIROK_SWEEP_ONLY");
    const bool full = std::getenv("ZIROK_SWEEP_FULL") != nullptr;
    // Each personality starts the turn elsewhere, so a command meets another
    // kind against each.
    std::size_t turn = GetParam() ? 3 : 0;
    ASSERT_NO_FATAL_FAILURE(openShift());
    for (const Scenario& scenario : scenarios()) {
        for (const bool packaged : {false, true}) {
            if (!only) {
                EXPECT_EQ(runCase(scenario, {}, packaged), "") << "without a fault";
            }
            for (std::size_t s = 0; s < scenario.steps.size(); ++s) {
                const Step& step = scenario.steps[s];
                for (const std::string& code : packaged ? step.packaged : step.commands) {
                    std::vector<std::string> kinds = faultKinds();
                    // A request without an answer can only be refused or lost.
                    if (unanswered(code, packaged)) kinds = {"error 3", "drop"};
                    if (!full) kinds = {kinds[turn++ % kinds.size()]};
                    for (const std::string& kind : kinds) {
                        const std::vector<Fault> faults{{s, code, kind}};
                        if (only && describe(scenario, faults, packaged, GetParam()).find(only) ==
                                        std::string::npos)
                            continue;
                        ++cases;
                        const std::string wrong = runCase(scenario, faults, packaged);
                        if (!wrong.empty()) disagreements.push_back(wrong);
                    }
                }
            }
        }
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count() /
                         1000.0;
    std::cout << "fault sweep (" << (GetParam() ? "extended" : "defined") << "): " << cases
              << " cases, " << disagreements.size() << " disagreements, " << seconds << " s"
              << std::endl;
    for (const std::string& wrong : disagreements) ADD_FAILURE() << wrong;
}

TEST_P(ReceiptFaultSweep, RandomSoak) {
    const char* requested = std::getenv("ZIROK_SOAK_CASES");
    if (!requested) GTEST_SKIP() << "set ZIROK_SOAK_CASES to run the soak";
    const long count = std::strtol(requested, nullptr, 10);
    const char* seedText = std::getenv("ZIROK_SOAK_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                   : std::random_device{}();
    ASSERT_NO_FATAL_FAILURE(openShift());
    std::mt19937 random(seed);
    const auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const std::vector<std::string> kinds = faultKinds();
    const std::vector<Scenario> all = scenarios();
    std::size_t disagreements = 0;
    for (long i = 0; i < count; ++i) {
        const Scenario& scenario = all[pick(all.size())];
        const bool packaged = pick(2) == 1;
        std::vector<Fault> faults;
        const std::size_t faultCount = 1 + pick(2);
        for (std::size_t k = 0; k < faultCount; ++k) {
            const std::size_t step = pick(scenario.steps.size());
            const auto& codes =
                packaged ? scenario.steps[step].packaged : scenario.steps[step].commands;
            faults.push_back({step, codes[pick(codes.size())], kinds[pick(kinds.size())]});
        }
        const std::string wrong = runCase(scenario, faults, packaged);
        if (!wrong.empty()) {
            ++disagreements;
            std::cout << "disagreement: " << wrong << std::endl;
        }
    }
    std::cout << "soak (" << (GetParam() ? "extended" : "defined") << "): seed " << seed << ", "
              << count << " cases, " << disagreements << " disagreements" << std::endl;
    EXPECT_EQ(disagreements, 0u);
}

INSTANTIATE_TEST_SUITE_P(Personalities, ReceiptFaultSweep, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Extended" : "Defined"; });

}  // namespace
}  // namespace zirok
