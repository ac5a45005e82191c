// The real libopos-controls.so and libzirok.so, loaded through activation
// from a scratch class store: the host's dialogs travel from this process's
// hooks through the control object's library into the service object's.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "control-objects/opos_control.hpp"
#include "emulator_process.hpp"
#include "interfaces/opos_constants.hpp"
#include "platform/activation.hpp"
#include "platform/late_binding.hpp"
#include "platform/library.hpp"
#include "platform/ui_hooks.hpp"
#include "platform/unicode_text.hpp"
#include "tests/service-object/lifecycle_fixture.hpp"

namespace zirok {
namespace {

using platform::Variant;

void registerLibrary(const std::string& file) {
    std::string error;
    // The error text is filled only when loading fails, and the assertion prints it. An ASSERT
    // inside a void helper returns from the helper alone, so the calling test goes on after a
    // failed registration.
    auto library = platform::Library::load(testing::binaryFolder() + file, &error);
    ASSERT_TRUE(library) << error;
    // The registration entry takes no arguments and returns a 32-bit status. Zero is the only
    // accepted answer, and the file name is printed beside a non-zero one.
    auto entry = library->function<std::int32_t (*)()>("DllRegisterServer");
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry(), 0) << file;
}

// Keeps the data of every status update in arrival order and ignores the other events, so a test
// can compare the whole sequence with one vector.
class StatusEvents final : public controls::ControlEvents {
  public:
    std::vector<std::int32_t> statuses;
    void statusUpdateEvent(std::int32_t data) override { statuses.push_back(data); }
    void errorEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t&) override {}
    void directIOEvent(std::int32_t, std::int32_t&, std::u16string&) override {}
    void outputCompleteEvent(std::int32_t) override {}
    void dataEvent(std::int32_t) override {}
};

// Calls a method by name through late binding and coerces its result to a 4-byte integer, so a
// result code compares directly with the opos constants.
std::int32_t call(platform::Dispatch& object, std::u16string_view name,
                  std::vector<Variant> args = {}) {
    return coerce(platform::callMethod(object, name, std::move(args)), platform::VarType::I4)
        .asInt();
}

TEST(LoadedControls, TheHostsDialogsReachTheServiceObjectThroughTheControlObject) {
    testing::LifecycleHome home;
    registerLibrary("libzirok.so");
    registerLibrary("libopos-controls.so");
    auto key = home.deviceKey();
    key.writeString(std::u16string_view(u"Port"), u"USB");
    key.writeString(std::u16string_view(u"Autosearch"), u"1");
    // The two keys written above and this one make up the device's settings; Open reads them from
    // the scratch home's device key.
    key.writeString(std::u16string_view(u"AutoZ"),
                    u"yes");  // the wrong type: OpenService complains
    // Two fake devices exist, so the port dialog is offered exactly two entries, as the check on
    // choices[0] expects.
    home.addFakeDevice("ttyUSB0");
    home.addFakeDevice("ttyUSB1");

    std::vector<std::u16string> boxes;
    std::vector<std::vector<std::u16string>> choices;
    // Stands in for the host's message box for the whole test: it records the text and answers OK,
    // so Open carries on after the complaint.
    platform::ScopedMessageBoxHook boxHook(
        [&](std::u16string_view text, std::u16string_view, unsigned) {
            boxes.emplace_back(text);
            return platform::kIdOk;
        });
    // Records the list the port dialog was offered and answers with no port. Choosing none is what
    // makes ClaimDevice fail below and leaves E_NOHARDWARE in ResultCode.
    platform::ScopedChoosePortHook portHook(
        [&](std::u16string_view, std::u16string_view,
            const std::vector<std::u16string>& entries) -> std::optional<std::u16string> {
            choices.push_back(entries);
            return std::nullopt;
        });

    // The ProgID resolves only through the class store that the two registrations above wrote.
    auto printer = platform::createObject(controls::kFiscalPrinterProgId111);
    // The settings complaint is shown to the host but does not fail Open: the result is still
    // SUCCESS.
    EXPECT_EQ(call(*printer, u"Open", {Variant(u"Zirok")}), opos::SUCCESS);
    EXPECT_EQ(boxes.size(), 1u) << "the registry complaint is the host's message box";
    // The complaint ended the reading of the settings before Port.
    EXPECT_EQ(call(*printer, u"Close"), opos::SUCCESS);
    // With the mistyped value gone, the second Open reads the settings past the point where the
    // first one stopped, so ClaimDevice gets as far as the port dialog.
    key.deleteValue(std::u16string_view(u"AutoZ"));
    EXPECT_EQ(call(*printer, u"Open", {Variant(u"Zirok")}), opos::SUCCESS);

    EXPECT_EQ(call(*printer, u"ClaimDevice", {Variant(1000)}), opos::E_NOTCLAIMED);
    ASSERT_EQ(choices.size(), 1u) << "the port choice is the host's dialog";
    EXPECT_EQ(choices[0].size(), 2u);
    EXPECT_EQ(platform::getProperty(*printer, u"ResultCode"), Variant(opos::E_NOHARDWARE));
    EXPECT_EQ(platform::getProperty(*printer, u"ErrorString"), Variant(u"Порт не выбран"));
    EXPECT_EQ(call(*printer, u"Close"), opos::SUCCESS);

    // createObject is expected to throw for a ProgID no registration wrote. ADD_FAILURE is reached
    // only if it returns an object.
    try {
        platform::createObject(u"OPOS.FiscalPrinter.1.7");
        ADD_FAILURE() << "an unregistered ProgID made an object";
    } catch (const platform::AutomationError& e) {
        EXPECT_EQ(e.code(), platform::hresult::kBadClassString);
    }
}

// The service object holds its status events back until the host enables
// data events; a host reaches that switch only through the control object.
TEST(LoadedControls, StatusEventsReachTheHostOnceItEnablesDataEvents) {
    testing::LifecycleHome home;
    registerLibrary("libzirok.so");
    registerLibrary("libopos-controls.so");
    auto printer = platform::createObject(controls::kFiscalPrinterProgId111);
    auto events = std::make_shared<StatusEvents>();
    // The connection must stay alive for the whole test, because status events reach `events` only
    // through it.
    auto connection = platform::connectEvents(printer, events);
    ASSERT_EQ(call(*printer, u"Open", {Variant(u"Zirok")}), opos::SUCCESS);

    // Disabling needs no claim, and every accepted write of DeviceEnabled
    // reports the printer's state.
    platform::putProperty(*printer, u"DeviceEnabled", Variant(false));
    // The write above reported the state while DataEventEnabled was still false, so the service
    // object kept the event back.
    EXPECT_TRUE(events->statuses.empty()) << "an event with data events off";

    platform::putProperty(*printer, u"DataEventEnabled", Variant(true));
    EXPECT_EQ(platform::getProperty(*printer, u"DataEventEnabled"), Variant(true));
    // The same write now delivers exactly one status update, and it carries the value PrinterState
    // reads.
    platform::putProperty(*printer, u"DeviceEnabled", Variant(false));
    const auto state =
        coerce(platform::getProperty(*printer, u"PrinterState"), platform::VarType::I4).asInt();
    EXPECT_EQ(events->statuses, std::vector<std::int32_t>{state});
    EXPECT_EQ(call(*printer, u"Close"), opos::SUCCESS);
}

// What a host written against the OPOS control objects sees, one row per
// difference, through the real libraries and the emulated register: events
// and the host's own steps go into one log, in the order they happen.
class EventLog final : public controls::ControlEvents {
  public:
    // Keeps a reference to the test's log. The loop declares the log before the connection that
    // holds this object, so the log outlives every call into it.
    explicit EventLog(std::vector<std::string>& log) : log_(log) {}
    void statusUpdateEvent(std::int32_t data) override {
        log_.push_back("StatusUpdateEvent " + std::to_string(data));
    }
    // Logs the result code and the extended code; the other two arguments play no part in the
    // comparison.
    void errorEvent(std::int32_t rc, std::int32_t rce, std::int32_t, std::int32_t&) override {
        log_.push_back("ErrorEvent " + std::to_string(rc) + "," + std::to_string(rce));
    }

  private:
    std::vector<std::string>& log_;
};

// The host's side of a row. Calls and reads go into the same vector the events append to, so the
// log shows steps and events interleaved in the order they happened.
struct Host {
    platform::Dispatch& co;
    std::vector<std::string>& log;

    // Logs the method name followed by its result coerced to an integer, for example "ClaimDevice
    // 0".
    void call(std::u16string_view name, std::vector<Variant> args = {}) {
        const Variant result = platform::callMethod(co, name, std::move(args));
        log.push_back(platform::wideToUtf8(name) + " " +
                      std::to_string(coerce(result, platform::VarType::I4).asInt()));
    }
    void get(std::u16string_view name) {
        const Variant value = platform::getProperty(co, name);
        // A Bool is printed as true or false, because coercing it to I4 would hide the type;
        // CapPositiveSubtotalAdjustment is expected as "false".
        log.push_back(platform::wideToUtf8(name) + " " +
                      (value.type() == platform::VarType::Bool
                           ? std::string(value.asBool() ? "true" : "false")
                           : std::to_string(coerce(value, platform::VarType::I4).asInt())));
    }
    // Writes leave no line of their own. Only the events they cause show up, which is why
    // DeviceEnabled appears in the expected lines just as status events.
    void put(std::u16string_view name, Variant value) {
        platform::putProperty(co, name, std::move(value));
    }
    void note(std::string text) { log.push_back(std::move(text)); }
};

TEST(LoadedControls, AnswerAsTheOposControlObjectsDo) {
    using Lines = std::vector<std::string>;
    struct Row {
        const char* what;
        std::u16string_view progId;
        std::function<void(Host&)> steps;
        Lines expected;
    };
    // This ProgID is not the 1.11 one the other tests use; rows built on it read
    // ControlObjectVersion as 1012000.
    const auto printer = controls::kFiscalPrinterProgId;
    const auto drawer = controls::kCashDrawerProgId;
    // Opens the device under its service name and claims it with a 1000 timeout; most rows start
    // from this state.
    const auto claimed = [](Host& h) {
        h.call(u"Open", {Variant(u"Zirok")});
        h.call(u"ClaimDevice", {Variant(1000)});
    };
    // clang-format off
    const Row rows[] = {
        {"a host without DataEventEnabled hears the status of its enabled device", printer,
         [&](Host& h) {
             claimed(h);
             h.put(u"DeviceEnabled", Variant(true));
             h.call(u"BeginFiscalReceipt", {Variant(true)});
             h.call(u"PrintRecVoid", {Variant(u"")});
         },
         {"Open 0", "ClaimDevice 0", "StatusUpdateEvent 1", "StatusUpdateEvent 2", "BeginFiscalReceipt 0",
          "StatusUpdateEvent 1", "PrintRecVoid 0"}},
        {"events raised while frozen arrive, in order, when thawed", printer,
         [&](Host& h) {
             claimed(h);
             // With events frozen, everything raised below is held. PrintRecItem still returns 114
             // at once, and its ErrorEvent arrives only after the thaw, behind the two status
             // updates.
             h.put(u"FreezeEvents", Variant(true));
             h.put(u"DeviceEnabled", Variant(true));
             h.call(u"BeginFiscalReceipt", {Variant(true)});
             // VAT group 99 is no group of the register's: a device error.
             h.call(u"PrintRecItem", {Variant(u"x"), Variant(platform::Currency{10000}), Variant(1000),
                                      Variant(99), Variant(platform::Currency{10000}), Variant(u"")});
             // Marks the thaw in the log, so the expected lines show every held event falling
             // after this point.
             h.note("thaw");
             h.put(u"FreezeEvents", Variant(false));
         },
         {"Open 0", "ClaimDevice 0", "BeginFiscalReceipt 0", "PrintRecItem 114", "thaw",
          "StatusUpdateEvent 1", "StatusUpdateEvent 2", "ErrorEvent 114,3"}},
        {"ResultCode reads 101 while closed, after a failed Open and after Close", printer,
         [&](Host& h) {
             // No device is configured under this name, so Open fails. ResultCode reads 101 both
             // here and after the later Close.
             h.call(u"Open", {Variant(u"Nowhere")});
             h.get(u"ResultCode");
             h.get(u"OpenResult");
             h.call(u"Open", {Variant(u"Zirok")});
             h.call(u"Close");
             h.get(u"ResultCode");
         },
         {"Open 109", "ResultCode 101", "OpenResult 302", "Open 0", "Close 0", "ResultCode 101"}},
        {"Open while open is OPOS_E_ILLEGAL in ResultCode too", printer,
         [&](Host& h) {
             h.call(u"Open", {Variant(u"Zirok")});
             // A second Open on an already open object is refused with 106, and ResultCode and
             // OpenResult keep reporting that refusal.
             h.call(u"Open", {Variant(u"Zirok")});
             h.get(u"ResultCode");
             h.get(u"OpenResult");
         },
         {"Open 0", "Open 106", "ResultCode 106", "OpenResult 301"}},
        {"a logical device name leads to its device", printer,
         [&](Host& h) {
             // "Till 1" is the logical name the loop below writes under the FiscalPrinter and
             // CashDrawer class keys, pointing at the Zirok service.
             h.call(u"Open", {Variant(u"Till 1")});
             h.call(u"ClaimDevice", {Variant(1000)});
         },
         {"Open 0", "ClaimDevice 0"}},
        {"the 1.11 and 1.12 members the service object lacks answer OPOS_E_NOSERVICE", printer,
         [&](Host& h) {
             claimed(h);
             h.get(u"ControlObjectVersion");
             h.call(u"PrintRecItemVoid", {Variant(u"x"), Variant(platform::Currency{10000}), Variant(1000),
                                          Variant(1), Variant(platform::Currency{10000}), Variant(u"")});
             h.get(u"ResultCode");
             h.call(u"PrintRecItemRefund", {Variant(u"x"), Variant(platform::Currency{10000}), Variant(1000),
                                            Variant(1), Variant(platform::Currency{10000}), Variant(u"")});
             // A missing capability property reads as false instead of failing. ResultCode still
             // holds 104 from PrintRecItemRefund until PrintXReport, which the service object has,
             // resets it to 0.
             h.get(u"CapPositiveSubtotalAdjustment");
             h.get(u"ResultCode");
             h.call(u"PrintXReport");
             h.get(u"ResultCode");
         },
         {"Open 0", "ClaimDevice 0", "ControlObjectVersion 1012000", "PrintRecItemVoid 104", "ResultCode 104",
          "PrintRecItemRefund 104", "CapPositiveSubtotalAdjustment false", "ResultCode 104", "PrintXReport 0",
          "ResultCode 0"}},
        {"the drawer's statistics methods answer OPOS_E_NOSERVICE", drawer,
         [&](Host& h) {
             claimed(h);
             // RetrieveStatistics takes its buffer by reference, so the call goes through
             // callMethodWithOuts and the result is logged by hand instead of through Host::call.
             Variant buffer(u"");
             std::vector<Variant> args{Variant::byRef(buffer)};
             const Variant rc = platform::callMethodWithOuts(h.co, u"RetrieveStatistics", args);
             h.note("RetrieveStatistics " + std::to_string(rc.asInt()));
             h.get(u"ResultCode");
             h.call(u"UpdateFirmware", {Variant(u"firmware.bin")});
         },
         {"Open 0", "ClaimDevice 0", "RetrieveStatistics 104", "ResultCode 104", "UpdateFirmware 104"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row gets its own scratch home, fresh registrations, a fresh registry and a fresh
        // emulator, so no row sees what an earlier row left behind.
        testing::LifecycleHome home;
        registerLibrary("libzirok.so");
        registerLibrary("libopos-controls.so");
        auto key = home.deviceKey();
        // The port number in this setting and the 7 handed to portLink below are the same, so the
        // service object reaches the emulator the test starts.
        key.writeString(std::u16string_view(u"Port"), u"COM7");
        key.writeInteger(std::u16string_view(u"Debug"), 0);
        for (const auto* cls : {u"FiscalPrinter", u"CashDrawer"}) {
            auto classKey = platform::registry().createKey(
                platform::RegistryHive::LocalMachine,
                u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\" + std::u16string(cls));
            ASSERT_TRUE(classKey);
            classKey->writeString(std::u16string_view(u"Till 1"), u"Zirok");
        }
        testing::EmulatorProcess emulator(home.portLink(7));
        ASSERT_TRUE(emulator.started());

        Lines log;
        auto co = platform::createObject(row.progId);
        auto connection = platform::connectEvents(co, std::make_shared<EventLog>(log));
        Host host{*co, log};
        // An automation failure is logged as a line, so the log comparison shows where in the row
        // it happened.
        try {
            row.steps(host);
        } catch (const platform::AutomationError& e) {
            log.push_back(std::string("failed as a call: ") + e.what());
        }
        EXPECT_EQ(log, row.expected);
        // Close runs after the comparison, so its result never enters the log; the result is not
        // checked.
        platform::callMethod(*co, u"Close", {});
    }
}

// CheckTotal reaches the service object through the control object's
// property table: on from the start, with its capability, and writable.
TEST(LoadedControls, CheckTotalIsOnAndWritableThroughTheControlObject) {
    testing::LifecycleHome home;
    registerLibrary("libzirok.so");
    registerLibrary("libopos-controls.so");
    auto printer = platform::createObject(controls::kFiscalPrinterProgId111);
    ASSERT_EQ(call(*printer, u"Open", {Variant(u"Zirok")}), opos::SUCCESS);
    EXPECT_EQ(platform::getProperty(*printer, u"CapCheckTotal"), Variant(true));
    EXPECT_EQ(platform::getProperty(*printer, u"CheckTotal"), Variant(true));
    platform::putProperty(*printer, u"CheckTotal", Variant(false));
    EXPECT_EQ(platform::getProperty(*printer, u"CheckTotal"), Variant(false));
    EXPECT_EQ(call(*printer, u"Close"), opos::SUCCESS);
}

}  // namespace
}  // namespace zirok
