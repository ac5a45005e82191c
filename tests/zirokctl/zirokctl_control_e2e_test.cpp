// zirokctl run --control end to end: the real binary creates the registered
// control object of libopos-controls.so, which opens the real libzirok.so
// from the device key and drives zirok-emulator over a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulator_process.hpp"
#include "zirokctl_runner.hpp"

namespace zirok {
namespace {

using Lines = std::vector<std::string>;
using testing::installFiscalPrinter;
using testing::Outcome;
using testing::zirokctl;

// Builds the exact line zirokctl prints for one method call. The defaults stand for a plain
// success with no out parameters, an empty ErrorString and ResultCode 0. The result, out and
// errorString arguments are spliced in as raw JSON text. For example, called("Close", "0", "{}",
// R"("")", 101) gives {"call": "Close", "result": 0, "out": {}, "ResultCode": 101,
// "ResultCodeExtended": 0, "ErrorString": ""}.
std::string called(const std::string& method, const std::string& result = "0",
                   const std::string& out = "{}", const std::string& errorString = R"("")",
                   int resultCode = 0) {
    return R"({"call": ")" + method + R"(", "result": )" + result + R"(, "out": )" + out +
           R"(, "ResultCode": )" + std::to_string(resultCode) +
           R"(, "ResultCodeExtended": 0, "ErrorString": )" + errorString + "}";
}

// The args text goes between the brackets unchanged, so event("StatusUpdateEvent", "1") yields
// {"event": "StatusUpdateEvent", "args": [1]}.
std::string event(const std::string& name, const std::string& args) {
    return R"({"event": ")" + name + R"(", "args": [)" + args + "]}";
}

// The value is raw JSON, so a string property needs its own quotes while numbers and booleans pass
// as "1" or "true". The result properties follow it in the same order as in called.
std::string property(const std::string& name, const std::string& value, int resultCode = 0,
                     const std::string& errorString = R"("")") {
    return R"({"property": ")" + name + R"(", "value": )" + value + R"(, "ResultCode": )" +
           std::to_string(resultCode) + R"(, "ResultCodeExtended": 0, "ErrorString": )" +
           errorString + "}";
}

// Each test gets a fresh temporary home with the fiscal printer installed in it. A test that needs
// the emulator starts it itself.
class ControlEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // State written by the run goes under the temporary home. TearDown unsets the variable
        // rather than restoring an earlier value.
        setenv("XDG_STATE_HOME", (home_.path() + "/state").c_str(), 1);
        // The extra registry-style line names the tender that PrintRecTotal pays with in the sale
        // test below.
        const Outcome installed =
            installFiscalPrinter(home_.path(), "\"Наличные\"=dword:00000000\n");
        // An ASSERT failing in SetUp ends the test before its body runs.
        ASSERT_EQ(installed.status, 0) << installed.errors;
    }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    // Reads the whole tape the emulator printed to. When the file was never written, the stream
    // yields nothing and the result is empty.
    std::string tape() const {
        std::ifstream in(tapeFile());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string tapeFile() const { return home_.path() + "/tape.txt"; }

    testing::TempZirokHome home_;
};

TEST_F(ControlEndToEnd, ASaleThroughTheFiscalPrinterControlObject) {
    // The emulator serves the pseudo-terminal linked as port 7 and writes what it prints to the
    // tape file. It lives until the end of the test, so it outlives the zirokctl run.
    testing::EmulatorProcess emulator(home_.portLink(7), {"--tape", tapeFile()});
    ASSERT_TRUE(emulator.started());

    // Each argument is one command, run in order by a single zirokctl process. Its output lines
    // are compared one for one below.
    const Outcome run =
        zirokctl({"run", "--control", R"(Open "Zirok")", "OpenResult", "ClaimDevice 1000",
                  "DeviceEnabled = true", "DeviceEnabled", "ControlObjectVersion",
                  "BeginFiscalReceipt true", R"(PrintRecItem "Хлеб" 50 1000 1 50 "")",
                  R"(PrintRecTotal 50 50 "Наличные")", "EndFiscalReceipt false", "PrinterState",
                  R"(GetData 1 0 "")", R"(DirectIO 0 5 "")", "ReleaseDevice", "Close", "State"});
    // Status 3 means every command ran and at least one answered with a failure, unlike status 2
    // in the last test, where nothing runs.
    EXPECT_EQ(run.status, 3) << run.errors;  // DirectIO 0 is refused
    // Events appear at the point where they arrived, between the calls and property reads around
    // them, so their position is part of the expectation.
    EXPECT_EQ(
        run.lines,
        (Lines{
            called("Open"),
            property("OpenResult", "0"),
            called("ClaimDevice"),
            // A host needs no DataEventEnabled to hear its enabled printer.
            event("StatusUpdateEvent", "1"),
            property("DeviceEnabled", "true"),
            property("DeviceEnabled", "true"),
            property("ControlObjectVersion", "1012000"),
            event("StatusUpdateEvent", "2"),
            called("BeginFiscalReceipt"),
            called("PrintRecItem"),
            event("StatusUpdateEvent", "4"),
            called("PrintRecTotal"),
            event("StatusUpdateEvent", "1"),
            called("EndFiscalReceipt"),
            property("PrinterState", "1"),
            // The out parameters come back through the control object.
            called("GetData", "0", R"({"OPtArgs": 1, "Data": "0.00"})"),
            // A DirectIO number the register has no command for.
            R"({"call": "DirectIO", "result": 106, "out": {"pData": 5, "pString": ""}, )"
            R"("ResultCode": 106, "ResultCodeExtended": 0, "ErrorString": "Неизвестная команда"})",
            // ReleaseDevice's result properties are its own, not the call's before.
            called("ReleaseDevice"),
            // Closed: ResultCode is OPOS_E_CLOSED.
            called("Close", "0", "{}", R"("")", 101),
            property("State", "1", 101),
        }));
    const std::string printed = tape();
    EXPECT_NE(printed.find("1. Хлеб"), std::string::npos) << printed;
    // The padding is matched character for character, so any change to the tape layout of the cash
    // total line breaks this check.
    EXPECT_NE(printed.find("НАЛИЧНЫМИ                                 =50.00"), std::string::npos);
}

TEST_F(ControlEndToEnd, TheCashDrawerControlObjectOpensTheDrawer) {
    // No --tape here, because this test checks only zirokctl's output lines, not the printed text.
    testing::EmulatorProcess emulator(home_.portLink(7));
    ASSERT_TRUE(emulator.started());
    // --class CashDrawer selects the drawer's control object in place of the default fiscal
    // printer one.
    const Outcome run =
        zirokctl({"run", "--control", "--class", "CashDrawer", R"(Open "Zirok")", "ClaimDevice 0",
                  "DeviceEnabled = true", "DrawerOpened", "OpenDrawer", "DrawerOpened", "Close"});
    EXPECT_EQ(run.status, 0) << run.errors;
    // A drawer has no ErrorString.
    EXPECT_EQ(run.lines, (Lines{
                             called("Open", "0", "{}", "null"),
                             called("ClaimDevice", "0", "{}", "null"),
                             property("DeviceEnabled", "true", 0, "null"),
                             property("DrawerOpened", "false", 0, "null"),
                             called("OpenDrawer", "0", "{}", "null"),
                             property("DrawerOpened", "true", 0, "null"),
                             called("Close", "0", "{}", "null", 101),
                         }));
}

TEST_F(ControlEndToEnd, AFailedOpenLeavesTheDeviceClosedAndSaysWhy) {
    // No emulator is started, and "Nowhere" is not the device name installed in SetUp.
    const Outcome run = zirokctl(
        {"run", "--control", R"(Open "Nowhere")", "OpenResult", "ClaimDevice 1000", "State"});
    EXPECT_EQ(run.status, 3) << run.errors;  // the failed Open
    // The method's own result and the ResultCode property differ here. Open returns 109 while
    // ResultCode reads 101, and OpenResult reads 302.
    EXPECT_EQ(run.lines,
              (Lines{
                  R"({"call": "Open", "result": 109, "out": {}, "ResultCode": 101, )"
                  R"("ResultCodeExtended": 0, "ErrorString": ""})",
                  property("OpenResult", "302", 101),
                  R"({"call": "ClaimDevice", "result": 101, "out": {}, "ResultCode": 101, )"
                  R"("ResultCodeExtended": 0, "ErrorString": ""})",
                  property("State", "1", 101),
              }));

    // Calls the control object cannot take are refused before anything runs.
    for (const Lines& args :
         {Lines{"run", "--control", "PrinterState = 2"}, Lines{"run", "--control", "Frobnicate"},
          Lines{"run", "--control", "--class", "CashDrawer", "PrintXReport"},
          Lines{"run", "--control", "PrinterState 1"}, Lines{"run", "DeviceEnabled = true"}}) {
        // Labels any failure in this iteration with the last argument, which is the command being
        // refused.
        SCOPED_TRACE(args.back());
        const Outcome refused = zirokctl(args);
        // Status 2, unlike 3 above, means nothing ran: there are no output lines, only an error
        // message.
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(refused.lines.empty());
        EXPECT_FALSE(refused.errors.empty());
    }
}

}  // namespace
}  // namespace zirok
