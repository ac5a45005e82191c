// Claiming the register end to end: the real transport library on real
// pseudo-terminals, answered by the real zirok-emulator, the trace written by
// the real trace library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator_process.hpp"
#include "interfaces/opos_constants.hpp"
#include "lifecycle_fixture.hpp"
#include "platform/ui_hooks.hpp"
#include "protocol/commands.hpp"
#include "service-object/zirok_impl.hpp"
#include "tests/support/protocol_result_numbers.hpp"

namespace zirok {
namespace {

using so::context;
namespace pidx = zirok::pidx;
using Lines = std::vector<std::string>;

// Every try at a port that does not answer waits this long; the registry
// cannot go below 3 s, so the tests shorten it after opening.
constexpr int kQuickTimeoutMs = 250;

// Each test adds Port, Autosearch and Protocol keys, and may start several emulators. The trace is
// read back through home_.
class Claim : public ::testing::Test {
  protected:
    void SetUp() override {
        key_.writeString("Debug", "1");
        // 3 is the lowest time-out the registry takes. Tests shorten the link's time-out only
        // after opening.
        key_.writeInteger("Timeout", 3);
        key_.writeString("BaudRate", "57600");
    }
    void TearDown() override {
        so_.ReleaseDevice();
        so_.CloseService();
    }

    // A register on COMn; `answersStatus` false makes it deaf to the status
    // query, which is all the search asks.
    testing::EmulatorProcess& startRegister(const std::string& link, bool answersStatus = true) {
        std::vector<std::string> args;
        // Deaf to the status query only. Every other command is still answered.
        if (!answersStatus) args = {"--fault", "00:silent"};
        // A FIFO per emulator, numbered by start order, so control_ always names the newest one.
        control_ = home_.path() + "/control" + std::to_string(registers_.size());
        args.insert(args.end(), {"--control", control_});
        registers_.push_back(std::make_unique<testing::EmulatorProcess>(link, args));
        EXPECT_TRUE(registers_.back()->started()) << link;
        return *registers_.back();
    }

    // The last register started applies this to its next answers.
    void inject(const std::string& line) {
        // Unlike writeLine in the recovery tests, this fails the test when the FIFO cannot be
        // opened or the line is not fully written.
        const int fd = open(control_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string text = line + "\n";
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }

    void openService(std::shared_ptr<platform::Dispatch> control = nullptr) {
        ASSERT_EQ(so_.OpenService(u"FiscalPrinter", u"Zirok", control), 0);
        // Set after OpenService, because opening reads the registry's Timeout.
        context().link.setDefaultTimeout(kQuickTimeoutMs);
    }

    // Every Connect and Disconnect since the home was made, including those of earlier claims.
    Lines connectionLines() const {
        Lines lines;
        for (const std::string& line : home_.traceLines())
            if (line.starts_with("Call Connect(") || line.starts_with("Call Disconnect("))
                lines.push_back(line);
        return lines;
    }

    // The claim's own lines, without the traffic and the property calls around it.
    Lines decisionLines() const {
        Lines lines;
        bool inClaim = false;
        for (const std::string& line : home_.traceLines()) {
            inClaim = inClaim || line == "Begin ClaimDevice";
            if (inClaim && !line.starts_with("Send data: ") && !line.starts_with("Received data: "))
                lines.push_back(line);
            if (line == "End ClaimDevice") break;
        }
        return lines;
    }

    // Reads props directly, without going through GetPropertyNumber.
    std::int32_t number(std::int32_t index) { return so_.props().number(index); }

    testing::LifecycleHome home_;
    platform::RegistryKey key_ = home_.deviceKey();
    std::string control_;
    std::vector<std::unique_ptr<testing::EmulatorProcess>> registers_;
    so::TSOZirok so_;
};

TEST_F(Claim, OnTheConfiguredPortStartsTheWorkingDayAndDescribesTheDevice) {
    startRegister(home_.portLink(7));
    // Lowercase "com7" and "cts" are accepted: the trace shows COM7 and True.
    key_.writeString("Port", "com7");
    key_.writeString("Autosearch", "0");
    key_.writeString("Protocol", "cts");
    openService();

    so_.SetPropertyNumber(pidx::DeviceEnabled, 1);  // not claimed yet: dropped
    EXPECT_EQ(number(pidx::DeviceEnabled), 0);

    // The claim's time-out is traced as TimeOut=1000.
    ASSERT_EQ(so_.ClaimDevice(1000), 0);
    EXPECT_EQ(number(pidx::Claimed), 1);
    EXPECT_EQ(number(pidx::ResultCode), 0);
    EXPECT_EQ(number(pidx::FptrPrinterState), 1);
    const std::u16string description = so_.props().string(pidx::DeviceDescription);
    EXPECT_TRUE(description.starts_with(u"ZIROK OPOS Driver (FirmWare ver."));
    EXPECT_TRUE(description.ends_with(u") on COM7"));
    // A single Connect: an answering configured port means no search.
    EXPECT_EQ(connectionLines(), Lines{"Call Connect(COM7, 57600, True, false)"});
    // A register just switched on has not started its working day.
    const Lines trace = home_.traceLines();
    // Bit 6 of fatal and bit 0 of flags each lead to StartWork, and both are traced.
    EXPECT_EQ(decisionLines(), (Lines{
                                   "Begin ClaimDevice",
                                   "TimeOut=1000",
                                   "Call ClearError",
                                   "Call Connect(COM7, 57600, True, false)",
                                   "Port COM7 has opened",
                                   "Status.fatal=64",
                                   "Status.flags=1",
                                   "Status.doc=0",
                                   "((status.fatal and Bit6) = Bit6) => Call StartWork",
                                   "((status.flags and 1) <> 0) => Call StartWork",
                                   "OkpServerTimeout=8000",
                                   "OismServerTimeout=5000",
                                   "PropertyNumber[PIDXFptr_PrinterState] = 1",
                                   "CommonPropertyString[PIDX_DeviceDescription] = 'ZIROK OPOS "
                                   "Driver (FirmWare ver.565) on COM7'",
                                   "End ClaimDevice",
                               }));
    EXPECT_EQ(so_.RefreshStatus(), 0);
    // Zero fatal bits now: the 64 seen at the claim is gone after StartWork.
    EXPECT_EQ(so_.lastStatus().fatal, 0);

    so_.SetPropertyNumber(pidx::DeviceEnabled, 1);
    EXPECT_EQ(number(pidx::DeviceEnabled), 1);
    // Release drops Claimed but keeps the enable.
    EXPECT_EQ(so_.ReleaseDevice(), 0);
    EXPECT_EQ(number(pidx::Claimed), 0);
    EXPECT_EQ(number(pidx::DeviceEnabled), 1);
}

TEST_F(Claim, SearchTriesTheOtherSpeedsFirstThenTheOtherPorts) {
    // COM3 exists but ignores the status query. Only COM1 answers.
    startRegister(home_.portLink(3), false);
    startRegister(home_.portLink(1));
    key_.writeString("Port", "COM3");
    openService();

    ASSERT_EQ(so_.ClaimDevice(0), 0);
    // The configured speed goes first on the configured port, then 19200 and 9600 on the same
    // port, then the next port at 57600. Each failed try is disconnected before the next.
    EXPECT_EQ(connectionLines(), (Lines{
                                     "Call Connect(COM3, 57600, False, false)",
                                     "Call Disconnect(COM3)",
                                     "Call Connect(COM3, 19200, True, false)",
                                     "Call Disconnect(COM3)",
                                     "Call Connect(COM3, 9600, True, false)",
                                     "Call Disconnect(COM3)",
                                     "Call Connect(COM1, 57600, True, false)",
                                 }));
    EXPECT_EQ(so_.port(), "COM1");
    // Left at the speed that answered.
    EXPECT_EQ(context().baudRate, 57600);
    EXPECT_EQ(number(pidx::Claimed), 1);
    EXPECT_TRUE(so_.props().string(pidx::DeviceDescription).ends_with(u") on COM1"));
}

TEST_F(Claim, NothingAnsweringFailsWithTheRegisterNotFound) {
    startRegister(home_.portLink(3), false);
    key_.writeString("Port", "COM3");
    // The configured speed 19200 goes first, then 57600 and 9600, and the first try is repeated at
    // the end.
    key_.writeString("BaudRate", "19200");
    auto control = std::make_shared<testing::RecordingControl>();
    openService(control);
    // Events are allowed, so the empty call list below proves none was raised.
    so_.props().setNumber(pidx::DataEventEnabled, 1);

    // 114 is the result the report below names as OPOS_E_EXTENDED. 109, 107 and level 3 are its
    // OPOS_E_NOEXIST, OPOS_E_NOHARDWARE and FPTR_EL_FATAL.
    EXPECT_EQ(so_.ClaimDevice(0), 114);
    EXPECT_TRUE(control->calls.empty());  // a claim that fails raises no error event
    EXPECT_EQ(number(pidx::ResultCode), 109);
    EXPECT_EQ(number(pidx::ResultCodeExtended), 107);
    EXPECT_EQ(number(pidx::FptrErrorLevel), 3);
    EXPECT_EQ(so_.props().string(pidx::CheckHealthText), u"Фискальный регистратор не обнаружен");
    EXPECT_EQ(so_.props().string(pidx::FptrErrorString), u"Фискальный регистратор не обнаружен");
    EXPECT_EQ(number(pidx::Claimed), 0);
    // The configured port is kept after a failed search.
    EXPECT_EQ(so_.port(), "COM3");
    EXPECT_EQ(context().baudRate, 19200);  // the last speed tried
    // Every candidate gets the quick status query; the configured port, which
    // opened, once more the full answer time-out in case its register is slow.
    EXPECT_EQ(connectionLines(), (Lines{
                                     "Call Connect(COM3, 19200, False, false)",
                                     "Call Disconnect(COM3)",
                                     "Call Connect(COM3, 57600, True, false)",
                                     "Call Disconnect(COM3)",
                                     "Call Connect(COM3, 9600, True, false)",
                                     "Call Disconnect(COM3)",
                                     "Call Connect(COM3, 19200, False, false)",
                                     "Call Disconnect(COM3)",
                                 }));
    // Converted to cp1251, the encoding the trace is checked in.
    const std::string report = testing::cp1251(
        u"[ERROR!] Exiting and\r\n"
        u"\tSet Result := OPOS_E_EXTENDED\r\n"
        u"\tSet CommonPropertyNumber[PIDX_ResultCode] := OPOS_E_NOEXIST\r\n"
        u"\tSet CommonPropertyNumber[PIDX_ResultCodeExtended] := OPOS_E_NOHARDWARE\r\n"
        u"\tSet CommonPropertyString[PIDX_CheckHealthText] := 'Фискальный регистратор не "
        u"обнаружен'\r\n"
        u"\tSet PropertyNumber[PIDXFptr_ErrorLevel] := FPTR_EL_FATAL\r\n"
        u"\tSet PropertyString[PIDXFptr_ErrorString] := "
        u"CommonPropertyString[PIDX_CheckHealthText];\r\n");
    EXPECT_NE(home_.traceText().find(report), std::string::npos) << home_.traceText();
    // A failed claim exits early and writes no End line.
    EXPECT_EQ(home_.traceLinesStartingWith("End ClaimDevice"), Lines{});
}

// A host that never wrote DataEventEnabled hears its enabled device; one
// that wrote it hears only while it is 1, enabled or not.
TEST_F(Claim, EventsReachTheControlObjectOfAnEnabledDeviceOrOneThatAskedForThem) {
    startRegister(home_.portLink(7));
    key_.writeString("Port", "COM7");
    auto control = std::make_shared<testing::RecordingControl>();
    openService(control);
    ASSERT_EQ(so_.ClaimDevice(0), 0);
    // Makes the next status answer carry error 1, once.
    inject("fault 00 error 1 once");
    EXPECT_EQ(so_.RefreshStatus(), 114);
    EXPECT_TRUE(control->calls.empty()) << "not enabled";

    so_.SetPropertyNumber(pidx::DeviceEnabled, 1);
    inject("fault 00 error 1 once");
    EXPECT_EQ(so_.RefreshStatus(), 114);
    // First the id-5 call with the status number 1, then the error event {114, 1, 2, 0}. Level 2
    // matches code 1's row in the mapper test.
    ASSERT_EQ(control->calls.size(), 2u);
    EXPECT_EQ(control->calls[0].id, 5);
    EXPECT_EQ(control->calls[0].numbers, std::vector<std::int32_t>{1});
    EXPECT_EQ(control->calls[1].id, 3);
    EXPECT_EQ(control->calls[1].numbers, (std::vector<std::int32_t>{114, 1, 2, 0}));

    control->calls.clear();
    // A host that chose data events off hears nothing, even while enabled.
    so_.SetPropertyNumber(pidx::DataEventEnabled, 0);
    inject("fault 00 error 1 once");
    EXPECT_EQ(so_.RefreshStatus(), 114);
    EXPECT_TRUE(control->calls.empty()) << "data events chosen off";

    so_.SetPropertyNumber(pidx::DataEventEnabled, 1);
    // With data events chosen on, a disabled device still raises both calls.
    so_.SetPropertyNumber(pidx::DeviceEnabled, 0);
    inject("fault 00 error 1 once");
    EXPECT_EQ(so_.RefreshStatus(), 114);
    ASSERT_EQ(control->calls.size(), 2u);
    EXPECT_EQ(control->calls[0].id, 5);
    EXPECT_EQ(control->calls[1].id, 3);
}

TEST(ClaimSearchSwitch, OnlyAutosearchZeroTurnsTheSearchOff) {
    // No port at all: with the search off the claim refuses at once, with it
    // on it tries the configured port and fails to find the register.
    struct Case {
        const char* autosearch;  // nullptr: absent
        std::int32_t result;
    } cases[] = {{"0", 103}, {"1", 114}, {"no", 114}, {nullptr, 114}};
    for (const Case& c : cases) {
        // A fresh home for each case, so no key carries over.
        testing::LifecycleHome home;
        auto key = home.deviceKey();
        key.writeInteger("Debug", 0);
        key.writeString("Port", "COM9");
        if (c.autosearch) key.writeString("Autosearch", c.autosearch);
        so::TSOZirok so;
        ASSERT_EQ(so.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0);
        EXPECT_EQ(so.ClaimDevice(0), c.result) << (c.autosearch ? c.autosearch : "absent");
    }
}

TEST_F(Claim, WithoutAPortToTryFailsBeforeAnyConnection) {
    struct Case {
        const char* port;
        const char* autosearch;
        int usbPorts;
        const char16_t* text;
        int dialogs;
    } cases[] = {
        {"COM9", "0", 0, u"Порт не не найден", 0},
        {"USB", "1", 0, u"Порт не не найден", 0},
        {"USB", "1", 2, u"Порт не выбран", 1},  // the user cancelled the choice
    };
    for (const Case& c : cases) {
        testing::LifecycleHome home;
        auto key = home.deviceKey();
        key.writeString("Debug", "1");
        key.writeString("Port", c.port);
        key.writeString("Autosearch", c.autosearch);
        // Fake ttyUSB devices, numbered from 0.
        for (int i = 0; i < c.usbPorts; ++i) home.addFakeDevice("ttyUSB" + std::to_string(i));
        int dialogs = 0;
        // Replaces the port-choice dialog for this scope. It counts the calls and returns nothing,
        // as a cancelled choice.
        platform::ScopedChoosePortHook hook(
            [&](std::u16string_view, std::u16string_view, const std::vector<std::u16string>&) {
                ++dialogs;
                return std::optional<std::u16string>{};
            });
        so::TSOZirok so;
        ASSERT_EQ(so.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0);
        // The result is 103 here, but ResultCode is 107, unlike the 109 of a search that found
        // nothing.
        EXPECT_EQ(so.ClaimDevice(0), 103) << c.port << c.usbPorts;
        EXPECT_EQ(so.props().number(pidx::ResultCode), 107);
        EXPECT_EQ(so.props().number(pidx::ResultCodeExtended), 107);
        EXPECT_EQ(so.props().number(pidx::FptrErrorLevel), 3);
        EXPECT_EQ(so.props().string(pidx::CheckHealthText), c.text);
        EXPECT_EQ(so.props().string(pidx::FptrErrorString), c.text);
        EXPECT_EQ(so.props().number(pidx::Claimed), 0);
        EXPECT_EQ(dialogs, c.dialogs);
        so.CloseService();
        // No Connect and no [ERROR!] record follow, unlike the failed search, which writes its
        // full report.
        EXPECT_EQ(home.traceLines().back(), "Begin CloseService");
        EXPECT_EQ(home.traceLinesStartingWith("Call Connect(").size(), 0u);
        EXPECT_EQ(home.traceLinesStartingWith("[ERROR!]").size(), 0u);
    }
}

TEST_F(Claim, AUsbPortIsTakenAloneOrByTheUsersChoiceWithoutHandshake) {
    // The device path is detected as the removable COM1.
    startRegister(home_.devicePath("ttyUSB0"));  // detected as the removable COM1
    struct Case {
        const char* port;
        bool secondUsbPort;
        int dialogs;
    } cases[] = {
        {"USB", false, 0},
        {"USB", true, 1},
        {"COM1", true, 0},  // named: still a USB port, so CTS is not used
    };
    for (const Case& c : cases) {
        // home_ persists across iterations, so this second device stays for the third case.
        if (c.secondUsbPort) home_.addFakeDevice("ttyUSB1");
        key_.writeString("Port", c.port);
        key_.writeString("Protocol", "CTS");
        int dialogs = 0;
        platform::ScopedChoosePortHook hook([&](std::u16string_view, std::u16string_view,
                                                const std::vector<std::u16string>& entries) {
            ++dialogs;
            return std::optional<std::u16string>{entries.front()};
        });
        // A new local service object for each case, sharing the fixture's home and trace.
        so::TSOZirok so;
        ASSERT_EQ(so.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0);
        context().link.setDefaultTimeout(kQuickTimeoutMs);
        // The trace accumulates across cases, so only lines after this offset are compared.
        const std::size_t tracedBefore = connectionLines().size();
        EXPECT_EQ(so.ClaimDevice(0), 0) << c.port << c.secondUsbPort;
        EXPECT_EQ(dialogs, c.dialogs) << c.port << c.secondUsbPort;
        const Lines lines = connectionLines();
        EXPECT_EQ(Lines(lines.begin() + tracedBefore, lines.end()),
                  Lines{"Call Connect(COM1, 57600, False, false)"});
        so.ReleaseDevice();
        so.CloseService();
    }
}

TEST_F(Claim, AnOpenReceiptLeftBehindIsAnnulled) {
    startRegister(home_.portLink(7));
    key_.writeString("Port", "COM7");
    openService();
    struct Case {
        const char* fault;
        std::int32_t printerState;
        const char* outcome;
    } cases[] = {
        {nullptr, 1, "Opened fiscal document has closed successfully"},
        {"fault 32 error 1 once", 2, "[warning] Opened fiscal document has not closed"},
    };
    // A session over the service's own link, used to open and annul documents behind the service's
    // back.
    protocol::RegisterSession session{context().link, "COM7"};
    for (const Case& c : cases) {
        ASSERT_EQ(so_.ClaimDevice(0), 0);
        // The application went away in the middle of a sale.
        ASSERT_EQ(protocol::DocumentOpen(session, context().pending, 2, 1, "Test", 0), 0);
        ASSERT_EQ(so_.ReleaseDevice(), 0);
        // The second case makes the annul fail once, so the printer state becomes 2 and the
        // warning is traced.
        if (c.fault) inject(c.fault);

        ASSERT_EQ(so_.ClaimDevice(0), 0);
        EXPECT_EQ(number(pidx::FptrPrinterState), c.printerState);
        const Lines trace = home_.traceLines();
        // Searches from the end, so only this case's annul note counts. note.base() points just
        // past it in forward order, where the outcome line must follow.
        const auto note = std::find(trace.rbegin(), trace.rend(),
                                    "[warning] Have opened sale receipt => Call DocumentAnnul");
        ASSERT_NE(note, trace.rend());
        EXPECT_NE(std::find(note.base(), trace.end(), c.outcome), trace.end()) << c.outcome;
        // The next case starts without an open receipt.
        if (c.fault) {
            // The failed annul left the receipt open, so it is annulled here for the next case.
            EXPECT_EQ(protocol::DocumentAnnul(session), 0);
        }
        so_.ReleaseDevice();
    }
}

// A serial port with nothing behind it: a pseudo-terminal whose other end
// is held open and never read or written.
class SilentPort {
  public:
    // Opens a pseudo-terminal master and links COM n to its slave name. If any step fails, no link
    // is made.
    SilentPort(const testing::LifecycleHome& home, int comNumber) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            home.linkPort(comNumber, ptsname(master_));
    }
    ~SilentPort() {
        // The master is held open until destruction, so the slave end stays usable but nothing
        // ever answers.
        if (master_ >= 0) close(master_);
    }
    // Not copyable, so the descriptor is closed once.
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

  private:
    int master_ = -1;
};

TEST_F(Claim, ItsTimeOutBoundsTheSearchForTheRegister) {
    std::vector<std::unique_ptr<SilentPort>> silent;
    // COM1 to COM4, each tried at three speeds: the twelve candidates below.
    for (int com = 1; com <= 4; ++com) silent.push_back(std::make_unique<SilentPort>(home_, com));
    key_.writeString("Port", "COM1");
    // Each answer may take the registry's 3 s: without the bound the search
    // would take the quick tries of twelve candidates and one more full wait.
    ASSERT_EQ(so_.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0);
    constexpr std::int32_t kClaimTimeoutMs = 600;
    const auto start = std::chrono::steady_clock::now();
    // 114 with extended 107: the register is not found, as in the unbounded search failure.
    EXPECT_EQ(so_.ClaimDevice(kClaimTimeoutMs), 114);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    // One short try may be under way when the time runs out.
    EXPECT_LT(took, kClaimTimeoutMs + 400);
    EXPECT_EQ(number(pidx::ResultCodeExtended), 107);
    EXPECT_EQ(home_
                  .traceLinesStartingWith(
                      "[warning] ClaimDevice: its time-out ran out before the register answered")
                  .size(),
              1u);
    // A full search gives a Connect and a Disconnect for each of the twelve candidates, 24 lines.
    // Fewer shows the bound cut it short.
    EXPECT_LT(connectionLines().size(), 2u * 12);
}

}  // namespace
}  // namespace zirok
