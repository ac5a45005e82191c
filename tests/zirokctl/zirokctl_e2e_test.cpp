// zirokctl end to end: the real binary registers the real libzirok.so into a
// scratch registry store, creates the service object through the class
// registry and drives zirok-emulator over a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "emulator_process.hpp"
#include "zirokctl_runner.hpp"

namespace zirok {
namespace {

using testing::Outcome;
using testing::zirokctl;

// Builds the exact JSON line zirokctl prints for a call that succeeded. The result is pasted in
// unquoted, so "0" stays a number and "null" marks a setter, and every error field is zero or
// empty. For example, ok("ClaimDevice") expects {"call": "ClaimDevice", "result": 0, "out": {},
// ...} word for word.
std::string ok(const std::string& method, const std::string& result = "0") {
    return R"({"call": ")" + method + R"(", "result": )" + result +
           R"(, "out": {}, "ResultCode": 0, "ResultCodeExtended": 0, "ErrorString": ""})";
}

// Each test gets a scratch home with its own registry store, and the service library is registered
// there before the test body runs.
class ZirokctlEndToEnd : public ::testing::Test {
  protected:
    // XDG_STATE_HOME is redirected before registering, so every child zirokctl inherits it through
    // the environment. An empty earlier value is kept as "unset", and TearDown relies on that.
    void SetUp() override {
        // Traces of the service object stay inside the scratch home.
        if (const char* old = std::getenv("XDG_STATE_HOME")) oldState_ = old;
        // The overwrite flag 1 replaces any value inherited from the shell running the tests.
        setenv("XDG_STATE_HOME", (home_.path() + "/state").c_str(), 1);
        // An ASSERT in SetUp keeps the test body from running when registration fails, and reports
        // zirokctl's stderr as the reason.
        const Outcome registered = zirokctl({"register", testing::binaryFolder() + "libzirok.so"});
        ASSERT_EQ(registered.status, 0) << registered.errors;
    }
    // Puts XDG_STATE_HOME back as it was, or removes it when it was unset or empty before.
    void TearDown() override {
        if (oldState_.empty())
            unsetenv("XDG_STATE_HOME");
        else
            setenv("XDG_STATE_HOME", oldState_.c_str(), 1);
    }

    // Sets one value of the fiscal printer's device key, written as in a .reg file.
    void setDeviceValue(const std::string& assignment) {
        // The same file is rewritten on every call; only the import below puts the value into the
        // store.
        const std::string file = home_.path() + "/value.reg";
        std::ofstream(file) << "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\"
                               "FiscalPrinter\\Zirok]\n"
                            << assignment << "\n";
        // An ASSERT in a void helper returns only from the helper. The failure is recorded, but
        // the calling test goes on.
        const Outcome imported = zirokctl({"reg", "import", file});
        ASSERT_EQ(imported.status, 0) << imported.errors;
    }

    // Writes text to calls.txt in the scratch home and returns its path. Every call writes the
    // same file, so a returned path keeps its text only until the next call.
    std::string writeScript(const std::string& text) {
        const std::string file = home_.path() + "/calls.txt";
        std::ofstream(file) << text;
        return file;
    }

    // The scratch home holds the registry store and the pseudo-terminal port links, and path()
    // gives the folder for files the tests write.
    testing::TempZirokHome home_;
    std::string oldState_;
};

// The device key names COM7 and the emulator listens on the scratch home's link for port 7, so
// ClaimDevice reaches the emulated register.
TEST_F(ZirokctlEndToEnd, DrivesTheEmulatedRegisterThroughTheLoadedServiceObject) {
    setDeviceValue(R"("Port"="COM7")");
    testing::EmulatorProcess emulator(home_.portLink(7));
    ASSERT_TRUE(emulator.started());

    // Each argument after "run" is one call line, and zirokctl runs them in order.
    const Outcome run =
        zirokctl({"run", R"(OpenService "FiscalPrinter" "Zirok")", "ClaimDevice 1000",
                  "SetPropertyNumber 2 1", "SetPropertyNumber 3 1", "GetPropertyNumber 16020",
                  "CheckHealth 1", "ReleaseDevice", "CloseService"});
    EXPECT_EQ(run.status, 0) << run.errors;
    // The status-update event is expected between the two setter results, so the order of the
    // lines is checked as well as their text.
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             ok("OpenService"),
                             ok("ClaimDevice"),
                             ok("SetPropertyNumber", "null"),  // DataEventEnabled
                             R"({"event": "SOStatusUpdate", "args": [1]})",
                             ok("SetPropertyNumber", "null"),  // DeviceEnabled
                             ok("GetPropertyNumber", "1"),     // PrinterState: monitor
                             ok("CheckHealth"),
                             ok("ReleaseDevice"),
                             ok("CloseService"),
                         }));
}

// No emulator runs in this test, so calls that need the register fail. Autosearch is stored as a
// dword so that ClaimDevice's string read of it fails.
TEST_F(ZirokctlEndToEnd, ErrorEventsAndFailedCallsReachTheHost) {
    setDeviceValue(R"("Autosearch"=dword:00000001)");  // ClaimDevice reads it as a string
    const std::string script = writeScript(
        "# no port is open: the register cannot be reached\n"
        "OpenService \"FiscalPrinter\" \"Zirok\"\n"
        "SetPropertyNumber 2 1\n"
        "CheckHealth 1\n"
        "ClaimDevice \"soon\"\n"
        "ClaimDevice 1000\n");
    // The script's lines run first and the inline call after them, and the script's # line gives
    // no output line.
    const Outcome run = zirokctl({"run", "--script", script, "GetPropertyNumber 6"});
    // 3 means every call ran and some of them failed. Compare 2, a call refused before anything
    // runs, and 1, a failure of the host itself.
    EXPECT_EQ(run.status, 3) << run.errors;  // some calls failed, and the host says so
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{
                  ok("OpenService"),
                  ok("SetPropertyNumber", "null"),
                  R"({"event": "SOError", "args": [114, 32, 4, 0]})",
                  R"({"call": "CheckHealth", "result": 114, "out": {}, "ResultCode": 114, )"
                  R"("ResultCodeExtended": 32, "ErrorString": "Фатальная ошибка ККТ"})",
                  R"({"call": "ClaimDevice", "error": "ISOZirok.ClaimDevice, argument TimeOut: )"
                  R"(type mismatch: \"soon\" is not a number"})",
                  R"({"call": "ClaimDevice", "error": "Invalid data type for 'Autosearch'"})",
                  // Properties keep what the failed call reached: its reset, before the read.
                  ok("GetPropertyNumber", "0"),
              }));
}

// "--class CashDrawer" makes zirokctl create the drawer interface. DirectIO's out arguments are
// printed under "out" next to its result.
TEST_F(ZirokctlEndToEnd, TheCashDrawerClassGetsTheDrawerInterface) {
    const Outcome run = zirokctl(
        {"run", "--class", "CashDrawer", R"(OpenService "CashDrawer" "Zirok")", "DirectIO 1 2"});
    EXPECT_EQ(run.status, 3) << run.errors;  // DirectIO refused
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             ok("OpenService"),
                             R"({"call": "DirectIO", "result": 106, "out": {"Data": 2, "obj": 0}, )"
                             R"("ResultCode": 106, "ResultCodeExtended": 0, )"
                             R"("ErrorString": "Ошибка DirectIO. Не верные параметры вызова"})",
                         }));

    // A fiscal method is not the drawer's: refused before anything runs.
    const Outcome refused =
        zirokctl({"run", "--class", "CashDrawer", "OpenDrawer", "PrintXReport"});
    // When any call is not a method of the class, the whole run is refused with 2, so OpenDrawer
    // does not run and nothing is printed.
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.lines.empty());
}

// After a value is imported, both hive files are damaged: the HKEY_LOCAL_MACHINE file ends in a
// line cut short, and the HKEY_CURRENT_USER file gets a first line that is not the header.
TEST_F(ZirokctlEndToEnd, ADamagedStoreIsNamedWhereAKeyGoesMissing) {
    setDeviceValue(R"("Port"="COM7")");
    const std::string file = home_.path() + "/registry/HKEY_LOCAL_MACHINE.reg";
    // Appended with no closing quote and no newline, so the file's last line is incomplete.
    std::ofstream(file, std::ios::app) << "\"Port\"=\"CO";  // cut short
    std::ofstream(home_.path() + "/registry/HKEY_CURRENT_USER.reg") << "\x7f"
                                                                       "ELF\n";

    // The device lookup fails with status 1. stderr names each damaged file with its line, and the
    // missing key.
    const Outcome run = zirokctl({"run", "--device", "Nowhere", "ClaimDevice 1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("no device key"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(file + ", line "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("HKEY_CURRENT_USER.reg, line 1: not the header"), std::string::npos)
        << run.errors;

    // Export gives what the store still holds, and says what it lost.
    const Outcome exported = zirokctl({"reg", "export"});
    EXPECT_EQ(exported.status, 0);
    EXPECT_NE(exported.errors.find("the registry store is damaged: " + file), std::string::npos)
        << exported.errors;
    const Outcome imported = zirokctl(
        {"reg", "import",
         writeScript("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\X]\n")});
    EXPECT_EQ(imported.status, 0);
    EXPECT_NE(imported.errors.find("HKEY_CURRENT_USER.reg, line 1"), std::string::npos)
        << imported.errors;
}

TEST_F(ZirokctlEndToEnd, WhatStopsTheHostItselfIsItsExitStatus) {
    // The cases run in order against one store: unregister has to come before the last run, which
    // fails only because the device was removed with the registration.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"run", "--device", "Nowhere", "ClaimDevice 1"}, 1},  // no device key
        {{"run", "ClaimDevice 1.5.5"}, 2},
        {{"run", "--script", "/nonexistent/calls.txt"}, 1},
        {{"run", "--script", home_.path()}, 1},  // a folder is no script
        {{"reg", "import", home_.path()}, 1},
        {{"reg", "import", writeScript("OpenService \"FiscalPrinter\" \"Zirok\"\n")}, 1},
        {{"reg", "import", writeScript("Windows Registry Editor Version 5.00\n\n")}, 1},
        {{"register", "/nonexistent/libzirok.so"}, 1},
        {{"reg", "export", "HKLM\\SOFTWARE\\Nowhere"}, 1},
        {{"frobnicate"}, 2},
        {{"unregister", testing::binaryFolder() + "libzirok.so"}, 0},
        {{"run", "ClaimDevice 1"}, 1},  // the device is gone with the registration
    };
    for (const auto& c : cases) {
        // The trace names the command and its last argument, so a failing case can be found.
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const Outcome run = zirokctl(c.args);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_TRUE(run.lines.empty());
        // stderr is expected to be empty exactly when the status is 0.
        EXPECT_EQ(run.errors.empty(), c.status == 0);
    }

    // Help is asked for, not a mistake: on stdout, and a success.
    for (const auto& args : {std::vector<std::string>{"--help"}, {"-h"}, {"run", "--help"}}) {
        SCOPED_TRACE(args.back());
        const Outcome help = zirokctl(args);
        EXPECT_EQ(help.status, 0);
        ASSERT_FALSE(help.lines.empty());
        // rfind at position 0 tests only whether the first line starts with the usage text.
        EXPECT_EQ(help.lines.front().rfind("usage: zirokctl", 0), 0u);
        EXPECT_TRUE(help.errors.empty());
    }
}

}  // namespace
}  // namespace zirok
