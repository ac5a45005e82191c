// A sale with an adjustment and two payments, driven through the service
// object into zirok-emulator over a real pseudo-terminal, with one line or
// register fault on one command of one call, package mode on and off. The
// application retries a failed call once and otherwise voids the receipt.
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
constexpr const char* kTotal = "340.00";

// The application's calls, in order, and the commands each sends.
enum Step { Begin, Tea, Sugar, Discount, Card, Cash, End, StepCount };
const char* const kStepNames[] = {"BeginFiscalReceipt",  "PrintRecItem(tea)",
                                  "PrintRecItem(sugar)", "PrintRecSubtotalAdjustment",
                                  "PrintRecTotal(card)", "PrintRecTotal(cash)",
                                  "EndFiscalReceipt"};

std::vector<std::string> commandsOf(Step step, bool packaged) {
    switch (step) {
        case Begin:
            return {"00", "04", "30"};
        case Tea:
        case Sugar:
            return {"42"};
        case Discount:
            return {"44", "00", "45"};
        case Card:
        case Cash:
            if (packaged) return {"04", "03", "47", "00"};
            return {"04", "47", "00"};
        case End:
            if (packaged) return {"03", "31"};
            return {"31"};
        default:
            return {};
    }
}

// Print-type commands get no answer inside a package document: only a
// refusal or a lost request can touch them.
bool unanswered(const std::string& code, bool packaged) {
    return packaged && (code == "42" || code == "44" || code == "45" || code == "47");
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
    Step step;
    std::string code;
    std::string kind;
};

std::string describe(const std::vector<Fault>& faults, bool packaged) {
    std::string text = packaged ? "package mode on" : "package mode off";
    for (const Fault& f : faults)
        text += "; " + f.kind + " on " + f.code + " in " + kStepNames[f.step];
    return text;
}

class ReceiptFaultSweep : public ::testing::Test {
  protected:
    void SetUp() override {
        // ZIROK_SWEEP_TRACE=1 keeps the driver's trace under the test's home.
        key_.writeString("Debug", std::getenv("ZIROK_SWEEP_TRACE") ? "1" : "0");
        key_.writeInteger("Timeout", 3);
        key_.writeString("BaudRate", "57600");
        key_.writeString("Port", "com7");
        key_.writeString("Autosearch", "0");
        control_ = home_.path() + "/control";
        tape_ = home_.path() + "/tape.txt";
        register_ = std::make_unique<testing::EmulatorProcess>(
            home_.portLink(7), std::vector<std::string>{"--control", control_, "--tape", tape_});
        ASSERT_TRUE(register_->started());
        ASSERT_EQ(so_.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0);
        context().link.setDefaultTimeout(kTimeoutMs);
        context().closeTimeoutExtraMs = kCloseExtraMs;
        ASSERT_EQ(so_.ClaimDevice(1000), 0);
        so_.SetPropertyNumber(pidx::DeviceEnabled, 1);
        so_.SetPropertyNumber(pidx::FptrFiscalReceiptType, 4);
    }
    void TearDown() override {
        if (std::getenv("ZIROK_SWEEP_TRACE"))
            for (const std::string& line : home_.traceLines()) std::cout << line << '\n';
        context().link.setPackageMode(true);
        context().closeTimeoutExtraMs = 20000;
        so_.ReleaseDevice();
        so_.CloseService();
    }

    void controlLine(const std::string& line) {
        const int fd = open(control_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string text = line + "\n";
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }

    std::int32_t call(Step step) {
        switch (step) {
            case Begin:
                return so_.BeginFiscalReceipt(true);
            case Tea:
                return so_.PrintRecItem(u"Чай", 100'0000, 1000, 1, 100'0000, u"");
            case Sugar:
                return so_.PrintRecItem(u"Сахар", 250'0000, 2000, 1, 125'0000, u"шт");
            case Discount:
                return so_.PrintRecSubtotalAdjustment(1, u"Скидка", 10'0000);
            case Card:
                return so_.PrintRecTotal(340'0000, 200'0000, u"1");
            case Cash:
                return so_.PrintRecTotal(340'0000, 200'0000, u"0");
            case End:
                return so_.EndFiscalReceipt(false);
            default:
                return opos::E_ILLEGAL;
        }
    }

    // The application: each call once more when it fails, and the receipt
    // voided when the retry fails too. True when it saw the receipt closed.
    bool sell(const std::vector<Fault>& faults, std::string& story) {
        for (int s = Begin; s < StepCount; ++s) {
            const Step step = static_cast<Step>(s);
            for (const Fault& f : faults)
                if (f.step == step) controlLine("fault " + f.code + " " + f.kind + " once");
            std::int32_t result = call(step);
            if (result != opos::SUCCESS) {
                story += std::string(kStepNames[s]) + " failed " +
                         std::to_string(so_.props().number(pidx::ResultCodeExtended)) + "; ";
                result = call(step);
            }
            // A fault whose command this call never sent must not hit a later one.
            controlLine("clear");
            if (result != opos::SUCCESS) {
                story += std::string(kStepNames[s]) + " failed again " +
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
        ASSERT_TRUE(sell({}, story)) << story;
    }

    std::int64_t lastDocumentNumber() {
        protocol::FrameBuffer answer{};
        EXPECT_EQ(protocol::GetCounters(context().link, so_.port(), 1, answer), 0);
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
    std::string runCase(const std::vector<Fault>& faults, bool packaged) {
        context().link.setPackageMode(packaged);
        controlLine("clear");
        // Whatever an earlier case left open goes first.
        so_.PrintRecVoid(u"");
        const std::int64_t before = lastDocumentNumber();
        const std::size_t tapeBefore = tapeText().size();

        std::string story;
        const bool closed = sell(faults, story);

        const std::int64_t stored = lastDocumentNumber() - before;
        const std::string tape = tapeText().substr(tapeBefore);
        std::size_t totals = 0;
        bool totalPrinted = false;
        std::istringstream lines(tape);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("ИТОГ")) continue;
            ++totals;
            totalPrinted = line.ends_with(kTotal);
        }
        protocol::Status status;
        const bool statusRead =
            protocol::GetStatus(context().link, so_.port(), status) == protocol::result::Ok;

        std::string wrong;
        if (closed) {
            protocol::FrameBuffer last{};
            protocol::GetReceiptData(context().link, so_.port(), 2, last);
            if (stored != 1) wrong += std::to_string(stored) + " documents stored; ";
            if (protocol::answerText(last, 5) != kTotal)
                wrong += "stored total " + std::string(protocol::answerText(last, 5)) + "; ";
            if (totals != 1 || !totalPrinted) wrong += "the tape's total is not printed once; ";
        } else {
            if (stored != 0) wrong += "a receipt was stored that the application voided; ";
            if (totals != 0) wrong += "the tape shows a closed receipt; ";
        }
        if (!statusRead || (status.doc & 0x0F) != 0) wrong += "a document is left open; ";
        if (!wrong.empty()) wrong = describe(faults, packaged) + ": " + wrong + "(" + story + ")";
        return wrong;
    }

    testing::LifecycleHome home_;
    platform::RegistryKey key_ = home_.deviceKey();
    std::string control_;
    std::string tape_;
    std::unique_ptr<testing::EmulatorProcess> register_;
    so::TSOZirok so_;
};

TEST_F(ReceiptFaultSweep, EveryFaultOnEveryCommandOfASaleLeavesBothViewsAgreeing) {
    if (std::getenv("ZIROK_SOAK_CASES")) GTEST_SKIP() << "the soak runs instead";
    const auto start = std::chrono::steady_clock::now();
    std::size_t cases = 0;
    std::vector<std::string> disagreements;
    // ZIROK_SWEEP_ONLY=TEXT runs the cases whose description holds TEXT.
    const char* only = std::getenv("ZIROK_SWEEP_ONLY");
    ASSERT_NO_FATAL_FAILURE(openShift());
    for (const bool packaged : {false, true}) {
        EXPECT_EQ(runCase({}, packaged), "") << "without a fault";
        for (int s = Begin; s < StepCount; ++s) {
            for (const std::string& code : commandsOf(static_cast<Step>(s), packaged)) {
                for (const std::string& kind : faultKinds()) {
                    if (unanswered(code, packaged) && kind != "error 3" && kind != "drop") continue;
                    ++cases;
                    const std::vector<Fault> faults{{static_cast<Step>(s), code, kind}};
                    if (only && describe(faults, packaged).find(only) == std::string::npos)
                        continue;
                    const std::string wrong = runCase(faults, packaged);
                    if (!wrong.empty()) disagreements.push_back(wrong);
                }
            }
        }
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count() /
                         1000.0;
    std::cout << "fault sweep: " << cases << " cases, " << disagreements.size()
              << " disagreements, " << seconds << " s" << std::endl;
    for (const std::string& wrong : disagreements) ADD_FAILURE() << wrong;
}

TEST_F(ReceiptFaultSweep, RandomSoak) {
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
    std::size_t disagreements = 0;
    for (long i = 0; i < count; ++i) {
        const bool packaged = pick(2) == 1;
        std::vector<Fault> faults;
        const std::size_t faultCount = 1 + pick(2);
        for (std::size_t k = 0; k < faultCount; ++k) {
            const auto step = static_cast<Step>(pick(StepCount));
            const auto codes = commandsOf(step, packaged);
            faults.push_back({step, codes[pick(codes.size())], kinds[pick(kinds.size())]});
        }
        const std::string wrong = runCase(faults, packaged);
        if (!wrong.empty()) {
            ++disagreements;
            std::cout << "disagreement: " << wrong << std::endl;
        }
    }
    std::cout << "soak: seed " << seed << ", " << count << " cases, " << disagreements
              << " disagreements" << std::endl;
    EXPECT_EQ(disagreements, 0u);
}

}  // namespace
}  // namespace zirok
