// Opening and closing the service: the device's registry settings, the trace
// file, and the events the control object may or may not hear.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/opos_constants.hpp"
#include "lifecycle_fixture.hpp"
#include "platform/automation.hpp"
#include "platform/registry.hpp"
#include "platform/system.hpp"
#include "platform/ui_hooks.hpp"
#include "platform/unicode_text.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok {
namespace {

using platform::Variant;
using so::context;
namespace pidx = zirok::pidx;

using OpenedZirok = so::TSOZirok;

// A registry value to write before opening. The kind picks the writer; text serves the String and
// Binary kinds and number serves the Integer kind. Absent leaves the name unset, so the service
// finds no value at all.
struct RegValue {
    enum Kind { Absent, String, Integer, Binary } kind = Absent;
    std::string text;
    std::int32_t number = 0;
};
RegValue str(std::string text) {
    return {RegValue::String, std::move(text), 0};
}
RegValue num(std::int32_t n) {
    return {RegValue::Integer, {}, n};
}
const RegValue kBinary{RegValue::Binary, "\x01", 0};
const RegValue kAbsent{};

void write(platform::RegistryKey& key, std::string_view name, const RegValue& value) {
    switch (value.kind) {
        case RegValue::String:
            key.writeString(name, value.text);
            break;
        case RegValue::Integer:
            key.writeInteger(name, value.number);
            break;
        case RegValue::Binary:
            key.writeBinary(name, value.text);
            break;
        case RegValue::Absent:
            break;
    }
}

// One process-wide or instance setting that OpenService derives from a value.
enum class Setting { TimeoutMs, BaudRate, Conversion, PackageMode, Tracing, AutoZ };

// Seeds the process-wide state in context() before OpenService, so a case can tell a value that
// was taken from one that was left alone. Without it, the previous case's result would stand in
// for "before". Tracing and AutoZ live on the new service object, so they have nothing to seed.
void preset(Setting setting, int value) {
    auto& link = context().link;
    switch (setting) {
        case Setting::TimeoutMs:
            link.setDefaultTimeout(value);
            break;
        case Setting::BaudRate:
            context().baudRate = value;
            break;
        case Setting::Conversion:
            link.setConversionSetting(value != 0);
            break;
        case Setting::PackageMode:
            link.setPackageMode(value != 0);
            break;
        case Setting::Tracing:
        case Setting::AutoZ:
            break;
    }
}

// Reads the setting back after opening: from context() for the link and the baud rate, and from
// the object for tracing and AutoZ. It returns -1 only for a value outside the enum.
int observe(Setting setting, const OpenedZirok& so) {
    const auto& link = context().link;
    switch (setting) {
        case Setting::TimeoutMs:
            return link.defaultTimeout();
        case Setting::BaudRate:
            return context().baudRate;
        case Setting::Conversion:
            return link.conversionSetting();
        case Setting::PackageMode:
            return link.packageMode();
        case Setting::Tracing:
            return so.tracing();
        case Setting::AutoZ:
            return so.options().autoZ;
    }
    return -1;
}

// Per the table, Timeout is taken only as an integer from 3 to 30 and scaled to milliseconds: 3
// gives 3000, while 31 and the string "10" leave 5000. BaudRate is taken only as a numeric string
// and falls back to 57600. Only CodePage "1251" turns conversion on. PackageMode is taken only as
// an integer. Debug turns tracing on for "1", for a binary value or for a missing value, but not
// for "true" or the integer 0.
TEST(OpenServiceSettings, EachValueIsTakenOnlyInTheFormItIsReadIn) {
    struct Case {
        const char* name;
        RegValue value;
        Setting setting;
        int before;
        int after;
    } cases[] = {
        {"Timeout", num(2), Setting::TimeoutMs, 5000, 5000},
        {"Timeout", num(3), Setting::TimeoutMs, 5000, 3000},
        {"Timeout", num(30), Setting::TimeoutMs, 5000, 30000},
        {"Timeout", num(31), Setting::TimeoutMs, 5000, 5000},
        {"Timeout", str("10"), Setting::TimeoutMs, 5000, 5000},
        {"BaudRate", str("abc"), Setting::BaudRate, 0, 57600},
        {"BaudRate", kAbsent, Setting::BaudRate, 0, 57600},
        {"BaudRate", str("19200"), Setting::BaudRate, 0, 19200},
        {"CodePage", str("1252"), Setting::Conversion, 0, 0},
        {"CodePage", str("1251"), Setting::Conversion, 0, 1},
        {"CodePage", str("866"), Setting::Conversion, 1, 0},
        {"PackageMode", num(0), Setting::PackageMode, 1, 0},
        {"PackageMode", str("0"), Setting::PackageMode, 1, 1},
        {"Debug", str("true"), Setting::Tracing, 0, 0},
        {"Debug", num(0), Setting::Tracing, 0, 0},
        {"Debug", str("1"), Setting::Tracing, 0, 1},
        {"Debug", kBinary, Setting::Tracing, 0, 1},
        {"Debug", kAbsent, Setting::Tracing, 0, 1},
        {"AutoZ", num(1), Setting::AutoZ, 0, 1},
        {"AutoZ", kAbsent, Setting::AutoZ, 0, 0},
    };
    // OpenService is expected to return 0 for every case in the table, even for values it does not
    // take.
    for (const Case& c : cases) {
        testing::LifecycleHome home;
        auto key = home.deviceKey();
        write(key, c.name, c.value);
        preset(c.setting, c.before);
        OpenedZirok so;
        EXPECT_EQ(so.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0);
        EXPECT_EQ(observe(c.setting, so), c.after)
            << c.name << " kind " << c.value.kind << " '" << c.value.text << "' " << c.value.number;
    }
}

// A lower-case port name is stored upper-cased. Each value under the device's Pays subkey becomes
// one payment entry, in the order written: an integer value as name=value, a string value as the
// bare name. The expected entries go through cp1251 because the map holds narrow strings.
TEST(OpenServiceSettings, PortIsUpperCasedAndPaymentsAreLoaded) {
    testing::LifecycleHome home;
    auto key = home.deviceKey();
    key.writeInteger("Debug", 0);
    key.writeString("Port", "com3");
    auto pays = *platform::registry().createKey(
        platform::RegistryHive::LocalMachine,
        u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok\\Pays");
    pays.writeInteger(u"Наличные", 0);
    pays.writeString(u"Карта", u"1");  // not an integer: kept as a bare name
    pays.writeInteger(u"Безнал", 2);

    OpenedZirok so;
    ASSERT_EQ(so.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0);
    EXPECT_EQ(so.port(), "COM3");
    EXPECT_EQ(so.options().paymentTypeMap,
              (std::vector<std::string>{testing::cp1251(u"Наличные=0"), testing::cp1251(u"Карта"),
                                        testing::cp1251(u"Безнал=2")}));
}

// A value whose type doesn't match what the reader wants shows one message box naming it, and the
// rest of the reading is skipped. BaudRate, written after it, leaves context().baudRate at 0, and
// no payment is loaded, yet OpenService still returns 0.
TEST(OpenServiceSettings, AValueOfTheWrongTypeIsShownAndEndsTheReading) {
    struct Case {
        const char* name;
        RegValue value;
        const char16_t* message;
    } cases[] = {
        {"AutoZ", str("1"), u"Invalid data type for 'AutoZ'"},
        {"Port", num(3), u"Invalid data type for 'Port'"},
        {"CodePage", num(866), u"Invalid data type for 'CodePage'"},
    };
    for (const Case& c : cases) {
        testing::LifecycleHome home;
        auto key = home.deviceKey();
        key.writeInteger("Debug", 0);
        write(key, c.name, c.value);
        key.writeString("BaudRate", "19200");  // read after every one of them
        auto pays = *platform::registry().createKey(
            platform::RegistryHive::LocalMachine,
            u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok\\Pays");
        pays.writeInteger(u"Cash", 0);
        // Zero marks the baud rate as unread; reading the key's "19200" would change it.
        context().baudRate = 0;

        std::vector<std::u16string> shown;
        // The hook collects each message text and answers kIdOk in place of a user, so the open
        // goes on without waiting.
        platform::ScopedMessageBoxHook hook(
            [&](std::u16string_view text, std::u16string_view, unsigned) {
                shown.emplace_back(text);
                return platform::kIdOk;
            });
        OpenedZirok so;
        EXPECT_EQ(so.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0) << c.name;
        EXPECT_EQ(shown, std::vector<std::u16string>{c.message}) << c.name;
        EXPECT_EQ(context().baudRate, 0) << c.name;
        EXPECT_TRUE(so.options().paymentTypeMap.empty()) << c.name;
    }
}

// A device name with no key fails with 109 and error level 3. It puts the same message, naming the
// device, in both CheckHealthText and FptrErrorString, and it leaves tracing off. The Kassa key
// exists so that only the Nowhere key is missing.
TEST(OpenServiceSettings, AMissingKeyFailsWith109) {
    testing::LifecycleHome home;
    home.deviceKey(u"Kassa");
    OpenedZirok so;
    EXPECT_EQ(so.OpenService(u"FiscalPrinter", u"Nowhere", nullptr), 109);
    EXPECT_EQ(so.props().number(pidx::ResultCode), 109);
    EXPECT_EQ(so.props().number(pidx::FptrErrorLevel), 3);
    EXPECT_EQ(so.props().string(pidx::CheckHealthText), u"Не найдено устройтво Nowhere в реестре");
    EXPECT_EQ(so.props().string(pidx::FptrErrorString), u"Не найдено устройтво Nowhere в реестре");
    EXPECT_FALSE(so.tracing());
}

TEST(OpenServiceSettings, AKeyLostToADamagedStoreFileNamesTheFileAndLine) {
    testing::LifecycleHome home;
    home.deviceKey(u"Kassa");
    // Cut short where the Zirok key began.
    const std::string file = platform::registry().folder() + "HKEY_LOCAL_MACHINE.reg";
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The header is written without its closing bracket or a newline, so the file ends inside it.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << text << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPr";
    const std::size_t lines = std::count(text.begin(), text.end(), '\n') + 1;

    OpenedZirok so;
    EXPECT_EQ(so.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 109);
    const std::u16string expected =
        u"Не найдено устройтво Zirok в реестре (" + *platform::utf8ToWide(file) + u", line " +
        *platform::utf8ToWide(std::to_string(lines)) + u": cut short, the file ends inside it)";
    EXPECT_EQ(so.props().string(pidx::CheckHealthText), expected);
    EXPECT_EQ(so.props().string(pidx::FptrErrorString), expected);
    EXPECT_EQ(so.props().number(pidx::ResultCode), 109);
}

// Opening as CashDrawer reads the key under the FiscalPrinter path; the X key's port reaching the
// object shows this.
TEST(OpenServiceSettings, TheCashDrawerReadsTheFiscalPrintersKey) {
    testing::LifecycleHome home;
    auto key = home.deviceKey(u"X");
    key.writeInteger("Debug", 0);
    key.writeString("Port", "COM4");
    OpenedZirok so;
    EXPECT_EQ(so.OpenService(u"CashDrawer", u"X", nullptr), 0);
    EXPECT_EQ(so.port(), "COM4");
    EXPECT_EQ(so.props().number(pidx::FreezeEvents), 1);  // no control object to hear events
}

// With Debug as the string "1", the open starts the process-wide logger. CloseService stops it and
// clears context().currentLogger, so the later logInfo is dropped. Once the clock stamps are
// stripped, the day's single file holds just the three lines written by the open and the close.
TEST(OpenServiceTrace, TheDaysTraceFileHoldsTheOpeningAndTheClosing) {
    testing::LifecycleHome home;
    home.deviceKey().writeString("Debug", "1");
    {
        OpenedZirok so;
        ASSERT_EQ(so.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0);
        EXPECT_EQ(context().currentLogger != nullptr, true);
        EXPECT_EQ(so.CloseService(), 0);
        EXPECT_FALSE(so.tracing());
        EXPECT_EQ(context().currentLogger, nullptr);
        so.logInfo("after closing");  // goes nowhere
    }
    EXPECT_EQ(home.traceFiles(),
              std::vector<std::string>{"OPOSZirok_" +
                                       platform::formatShortDate(platform::localNow()) + ".log"});
    EXPECT_EQ(home.traceLines(),
              (std::vector<std::string>{"OpenService Ok!", "Driver version: 3.9.3.14",
                                        "Begin CloseService"}));
}

// A second OpenService on the same object rereads the key. Debug "0" there stops the logger that
// the first open started, so nothing written afterwards reaches the trace.
TEST(OpenServiceTrace, ReopeningWithTracingOffEndsTheEarlierTrace) {
    testing::LifecycleHome home;
    auto key = home.deviceKey();
    key.writeString("Debug", "1");
    OpenedZirok so;
    ASSERT_EQ(so.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0);
    key.writeString("Debug", "0");
    ASSERT_EQ(so.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0);
    EXPECT_FALSE(so.tracing());
    EXPECT_EQ(context().currentLogger, nullptr);
    so.logInfo("while off");
    EXPECT_EQ(home.traceLinesStartingWith("while off").size(), 0u);
}

// A status update and an error reach the control object only for a fiscal printer opened with a
// control, with DataEventEnabled 1 and events not frozen. The "as opened" case shows that opening
// with a control leaves events unfrozen.
TEST(Events, ReachTheControlObjectOnlyWhenItAskedAndDidNotFreezeThem) {
    struct Case {
        const char16_t* deviceClass;
        bool withControl;
        int dataEventEnabled;
        int freeze;  // -1: COFreezeEvents(true); 0: COFreezeEvents(false); 1: as opened
        bool heard;
    } cases[] = {
        {u"FiscalPrinter", true, 1, 1, true},
        {u"FiscalPrinter", true, 0, 1, false},
        {u"FiscalPrinter", true, 1, -1, false},
        {u"FiscalPrinter", true, 1, 0, true},
        {u"FiscalPrinter", false, 1, 0, false},
        {u"CashDrawer", true, 1, 0, false},  // the drawer's control object is never called
    };
    for (const Case& c : cases) {
        testing::LifecycleHome home;
        home.deviceKey().writeInteger("Debug", 0);
        auto control = std::make_shared<testing::RecordingControl>();
        OpenedZirok so;
        so.OpenService(c.deviceClass, u"Zirok", c.withControl ? control : nullptr);
        so.props().setNumber(pidx::DataEventEnabled, c.dataEventEnabled);
        if (c.freeze <= 0) so.COFreezeEvents(c.freeze < 0);
        so.setPrinterState(9);
        so.sendStatusUpdate();
        so.sendError(114, 241, 2);
        const std::string what = testing::cp1251(c.deviceClass) + " control " +
                                 std::to_string(c.withControl) + " enabled " +
                                 std::to_string(c.dataEventEnabled) + " freeze " +
                                 std::to_string(c.freeze);
        if (!c.heard) {
            EXPECT_TRUE(control->calls.empty()) << what;
            continue;
        }
        // When heard, the status call (id 5) carries the printer state 9. The error call (id 3)
        // carries the three sendError arguments plus a trailing 0 passed by reference, the slot in
        // which the control object answers.
        ASSERT_EQ(control->calls.size(), 2u) << what;
        EXPECT_EQ(control->calls[0].id, 5);
        EXPECT_EQ(control->calls[0].numbers, std::vector<std::int32_t>{9});
        EXPECT_EQ(control->calls[1].id, 3);
        EXPECT_EQ(control->calls[1].numbers, (std::vector<std::int32_t>{114, 241, 2, 0}));
        EXPECT_TRUE(control->calls[1].lastByRef);
    }
}

// A host behind the OPOS control objects cannot write DataEventEnabled: it
// hears its device while the device is enabled. One that wrote it is heard
// only while it is 1.
TEST(Events, AHostThatNeverChoseDataEventsHearsItsEnabledDevice) {
    // A case writes DataEventEnabled through SetPropertyNumber, as a host would, only when the
    // value is 0 or 1. Enabling the device adds a status call of its own, which is why the
    // never-written, enabled case hears id 5 twice before the error.
    struct Case {
        const char* what;
        int dataEventEnabled;  // -1: never written by the host
        bool claimAndEnable;
        std::vector<platform::DispId> heard;
    } cases[] = {
        {"never written, enabled", -1, true, {5, 5, 3}},
        {"never written, not enabled", -1, false, {}},
        {"written 0, enabled", 0, true, {}},
        {"written 1, not enabled", 1, false, {5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::LifecycleHome home;
        home.deviceKey().writeInteger("Debug", 0);
        auto control = std::make_shared<testing::RecordingControl>();
        OpenedZirok so;
        so.OpenService(u"FiscalPrinter", u"Zirok", control);
        if (c.dataEventEnabled >= 0)
            so.SetPropertyNumber(pidx::DataEventEnabled, c.dataEventEnabled);
        if (c.claimAndEnable) {
            so.props().setNumber(pidx::Claimed, 1);
            so.SetPropertyNumber(pidx::DeviceEnabled, 1);
        }
        so.sendStatusUpdate();
        so.sendError(114, 241, 2);
        std::vector<platform::DispId> heard;
        for (const auto& call : control->calls) heard.push_back(call.id);
        EXPECT_EQ(heard, c.heard);
    }
}

// Frozen events wait for the thaw and then come in the order raised, with
// the control object's error response taken as when raised at once.
TEST(Events, FrozenEventsComeInOrderWhenThawed) {
    testing::LifecycleHome home;
    home.deviceKey().writeInteger("Debug", 0);
    auto control = std::make_shared<testing::RecordingControl>();
    OpenedZirok so;
    so.OpenService(u"FiscalPrinter", u"Zirok", control);
    so.props().setNumber(pidx::DataEventEnabled, 1);
    so.COFreezeEvents(true);
    // Each queued status keeps the state that was set before it was raised, so the thaw delivers 2
    // and then 1, not the state current at the thaw.
    so.setPrinterState(2);
    so.sendStatusUpdate();
    so.sendError(114, 241, 2);
    so.setPrinterState(1);
    so.sendStatusUpdate();
    EXPECT_TRUE(control->calls.empty());
    // Thawing delivers all three at once, in the order raised: status, error, status.
    so.COFreezeEvents(false);
    ASSERT_EQ(control->calls.size(), 3u);
    EXPECT_EQ(control->calls[0].numbers, std::vector<std::int32_t>{2});
    EXPECT_EQ(control->calls[1].numbers, (std::vector<std::int32_t>{114, 241, 2, 0}));
    EXPECT_TRUE(control->calls[1].lastByRef);
    EXPECT_EQ(control->calls[2].numbers, std::vector<std::int32_t>{1});

    // Closing drops what a frozen control object never heard.
    so.COFreezeEvents(true);
    so.sendStatusUpdate();
    // CloseService discards the status queued under the freeze, so the later thaw delivers nothing
    // and the count stays at 3.
    so.CloseService();
    so.COFreezeEvents(false);
    EXPECT_EQ(control->calls.size(), 3u);
}

TEST(Events, FreezeEventsHoldsTheBooleanAsAutomationPassesIt) {
    so::TSOZirok so;
    so.COFreezeEvents(true);
    // An Automation boolean true is VARIANT_TRUE, which is -1, so the property reads -1 rather
    // than 1. No OpenService is needed for this.
    EXPECT_EQ(so.props().number(pidx::FreezeEvents), -1);
    so.COFreezeEvents(false);
    EXPECT_EQ(so.props().number(pidx::FreezeEvents), 0);
}

}  // namespace
}  // namespace zirok
