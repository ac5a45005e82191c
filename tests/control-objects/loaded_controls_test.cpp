// The real libopos-controls.so and libzirok.so, loaded through activation
// from a scratch class store: the host's dialogs travel from this process's
// hooks through the control object's library into the service object's.
#include <gtest/gtest.h>

#include "control-objects/opos_control.hpp"
#include "interfaces/opos_constants.hpp"
#include "platform/activation.hpp"
#include "platform/late_binding.hpp"
#include "platform/library.hpp"
#include "platform/ui_hooks.hpp"
#include "tests/service-object/lifecycle_fixture.hpp"

namespace zirok {
namespace {

using platform::Variant;

void registerLibrary(const std::string& file) {
    std::string error;
    auto library = platform::Library::load(testing::binaryFolder() + file, &error);
    ASSERT_TRUE(library) << error;
    auto entry = library->function<std::int32_t (*)()>("DllRegisterServer");
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry(), 0) << file;
}

class StatusEvents final : public controls::ControlEvents {
  public:
    std::vector<std::int32_t> statuses;
    void statusUpdateEvent(std::int32_t data) override { statuses.push_back(data); }
    void errorEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t&) override {}
    void directIOEvent(std::int32_t, std::int32_t&, std::u16string&) override {}
    void outputCompleteEvent(std::int32_t) override {}
    void dataEvent(std::int32_t) override {}
};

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
    key.writeString(std::u16string_view(u"AutoZ"),
                    u"yes");  // the wrong type: OpenService complains
    home.addFakeDevice("ttyUSB0");
    home.addFakeDevice("ttyUSB1");

    std::vector<std::u16string> boxes;
    std::vector<std::vector<std::u16string>> choices;
    platform::ScopedMessageBoxHook boxHook(
        [&](std::u16string_view text, std::u16string_view, unsigned) {
            boxes.emplace_back(text);
            return platform::kIdOk;
        });
    platform::ScopedChoosePortHook portHook(
        [&](std::u16string_view, std::u16string_view,
            const std::vector<std::u16string>& entries) -> std::optional<std::u16string> {
            choices.push_back(entries);
            return std::nullopt;
        });

    auto printer = platform::createObject(controls::kFiscalPrinterProgId111);
    EXPECT_EQ(call(*printer, u"Open", {Variant(u"Zirok")}), opos::SUCCESS);
    EXPECT_EQ(boxes.size(), 1u) << "the registry complaint is the host's message box";
    // The complaint ended the reading of the settings before Port.
    EXPECT_EQ(call(*printer, u"Close"), opos::SUCCESS);
    key.deleteValue(std::u16string_view(u"AutoZ"));
    EXPECT_EQ(call(*printer, u"Open", {Variant(u"Zirok")}), opos::SUCCESS);

    EXPECT_EQ(call(*printer, u"ClaimDevice", {Variant(1000)}), opos::E_NOTCLAIMED);
    ASSERT_EQ(choices.size(), 1u) << "the port choice is the host's dialog";
    EXPECT_EQ(choices[0].size(), 2u);
    EXPECT_EQ(platform::getProperty(*printer, u"ResultCode"), Variant(opos::E_NOHARDWARE));
    EXPECT_EQ(platform::getProperty(*printer, u"ErrorString"), Variant(u"Порт не выбран"));
    EXPECT_EQ(call(*printer, u"Close"), opos::SUCCESS);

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
    auto connection = platform::connectEvents(printer, events);
    ASSERT_EQ(call(*printer, u"Open", {Variant(u"Zirok")}), opos::SUCCESS);

    // Disabling needs no claim, and every accepted write of DeviceEnabled
    // reports the printer's state.
    platform::putProperty(*printer, u"DeviceEnabled", Variant(false));
    EXPECT_TRUE(events->statuses.empty()) << "an event with data events off";

    platform::putProperty(*printer, u"DataEventEnabled", Variant(true));
    EXPECT_EQ(platform::getProperty(*printer, u"DataEventEnabled"), Variant(true));
    platform::putProperty(*printer, u"DeviceEnabled", Variant(false));
    const auto state =
        coerce(platform::getProperty(*printer, u"PrinterState"), platform::VarType::I4).asInt();
    EXPECT_EQ(events->statuses, std::vector<std::int32_t>{state});
    EXPECT_EQ(call(*printer, u"Close"), opos::SUCCESS);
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
