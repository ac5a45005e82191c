// The control objects in-process, against a service object that exists only
// in the test: how Open fails, what is forwarded, and which of the service
// object's callbacks reach the host as events.
#include "control-objects/control_object.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "control-objects/control_registration.hpp"
#include "control-objects/opos_control.hpp"
#include "emulator_process.hpp"
#include "fake_service.hpp"
#include "interfaces/opos_constants.hpp"
#include "platform/activation.hpp"
#include "platform/late_binding.hpp"
#include "platform/registry.hpp"
#include "platform/unicode_text.hpp"

namespace zirok {
namespace {

using controls::ControlObject;
using controls::DeviceClass;
using platform::AutomationError;
using platform::Variant;
using testing::FakeService;

// Class id and ProgID of the fake service object. SetUp maps the ProgID to this class id and
// registers a factory under it.
constexpr std::u16string_view kFakeClassId = u"{0F0F0F0F-1111-2222-3333-444455556666}";
constexpr std::u16string_view kFakeProgId = u"Fake.Service";

// Writes the default (unnamed) value of a LocalMachine key, creating the key. A failed ASSERT_TRUE
// in this void helper returns only from the helper, not from the test.
void setDefault(const std::u16string& path, std::u16string_view value) {
    auto key = platform::registry().createKey(platform::RegistryHive::LocalMachine, path);
    ASSERT_TRUE(key);
    key->writeString(std::u16string_view(), value);
}

// An OPOS device entry: ServiceOPOS\<class>\<name>, whose default value is the service object's
// ProgID. Passing an empty progId gives the "NoProgId" case.
void deviceKey(std::u16string_view deviceClass, std::u16string_view name,
               std::u16string_view progId) {
    setDefault(u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\" + std::u16string(deviceClass) + u"\\" +
                   std::u16string(name),
               progId);
}

// Maps a ProgID to its class id through Classes\<ProgID>\CLSID.
void progIdKey(std::u16string_view progId, std::u16string_view classId) {
    setDefault(u"SOFTWARE\\Classes\\" + std::u16string(progId) + u"\\CLSID", classId);
}

// The host's side: every event as one line, with answers for the
// by-reference arguments.
class RecordingEvents final : public controls::ControlEvents {
  public:
    // One line per event in arrival order; the tests compare the whole vector.
    std::vector<std::string> lines;
    // Written back into every ErrorEvent's response. Tests pass ER_CLEAR in, so finding ER_RETRY
    // afterwards proves the host's answer reached the raiser.
    std::int32_t errorResponse = opos::ER_RETRY;
    // A one-shot hook. std::exchange clears it before it runs, so a StatusUpdateEvent raised from
    // inside the hook is only logged and does not run the hook again.
    std::function<void()> onStatus;

    void statusUpdateEvent(std::int32_t data) override {
        lines.push_back("StatusUpdateEvent " + std::to_string(data));
        if (onStatus) std::exchange(onStatus, nullptr)();
    }
    void errorEvent(std::int32_t rc, std::int32_t rce, std::int32_t locus,
                    std::int32_t& response) override {
        lines.push_back("ErrorEvent " + std::to_string(rc) + "," + std::to_string(rce) + "," +
                        std::to_string(locus) + "," + std::to_string(response));
        response = errorResponse;
    }
    void directIOEvent(std::int32_t number, std::int32_t& data, std::u16string& text) override {
        lines.push_back("DirectIOEvent " + std::to_string(number) + "," + std::to_string(data) +
                        "," + platform::wideToUtf8(text));
        // Both by-reference arguments are changed so tests can see them come back, for example 3
        // becomes 103 and "a" becomes "a seen".
        data += 100;
        text += u" seen";
    }
    void outputCompleteEvent(std::int32_t id) override {
        lines.push_back("OutputCompleteEvent " + std::to_string(id));
    }
    void dataEvent(std::int32_t status) override {
        lines.push_back("DataEvent " + std::to_string(status));
    }
};

class ControlObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The factory captures this and returns whatever fake_ holds when it is called, so a test
        // that replaces fake_ before creating a control object gets the new fake. It holds no
        // reference of its own, so resetting fake_ can let the fake die.
        registration_ = platform::registerClassObject(kFakeClassId, [this](std::string_view) {
            return std::static_pointer_cast<platform::Dispatch>(fake_);
        });
        progIdKey(kFakeProgId, kFakeClassId);
        deviceKey(u"FiscalPrinter", u"Dev", kFakeProgId);
        // Both device classes name the same "Dev" device, which leads to the fake ProgID.
        deviceKey(u"CashDrawer", u"Dev", kFakeProgId);
    }

    std::shared_ptr<ControlObject> control(DeviceClass c = DeviceClass::FiscalPrinter) {
        if (c == DeviceClass::CashDrawer) {
            // A drawer needs a fake built on the drawer interface, and it must be in place before
            // the factory hands fake_ out.
            fake_ = std::make_shared<FakeService>(interfaces::cashDrawerInterface());
        }
        return ControlObject::create(c);
    }

    static std::int32_t call(platform::Dispatch& co, std::u16string_view name,
                             std::vector<Variant> args = {}) {
        // Arguments made with Variant::byRef are written back by callMethodWithOuts; the result is
        // coerced to a 32-bit integer.
        return coerce(platform::callMethodWithOuts(co, name, args), platform::VarType::I4).asInt();
    }
    static Variant get(platform::Dispatch& co, std::u16string_view name) {
        return platform::getProperty(co, name);
    }
    bool called(const std::string& line) const {
        // An exact match against the fake's call log, in the format built by FakeService::handle,
        // for example "CloseService" or "SetPropertyNumber 3,1".
        return std::find(fake_->calls.begin(), fake_->calls.end(), line) != fake_->calls.end();
    }

    testing::TempZirokHome home_;
    std::shared_ptr<FakeService> fake_ =
        std::make_shared<FakeService>(interfaces::svcFiscalInterface());
    std::unique_ptr<platform::ClassRegistration> registration_;
};

// Each case breaks one step of Open and checks the return value, OpenResult, the closed state, and
// whether OpenService and CloseService reached the fake. The cases follow Open's steps: device
// key, ProgID, class, server, interface, OpenService, version.
TEST_F(ControlObjectTest, OpenResultNamesTheStepThatFailed) {
    struct Case {
        const char* what;
        std::u16string device;
        std::function<void(FakeService&)> prepare;
        std::int32_t result;
        std::int32_t openResult;
        bool openedTheService;
        bool closedTheService;
    };
    // Class ids with no factory. NoServer has no InprocServer32 key, and BadServer's key names a
    // library path that does not exist.
    const std::u16string noServer = u"{0F0F0F0F-0000-0000-0000-000000000001}";
    const std::u16string badServer = u"{0F0F0F0F-0000-0000-0000-000000000002}";
    deviceKey(u"FiscalPrinter", u"NoProgId", u"");
    deviceKey(u"FiscalPrinter", u"Unknown", u"Nobody.Here");
    deviceKey(u"FiscalPrinter", u"NoServer", u"No.Server");
    progIdKey(u"No.Server", noServer);
    deviceKey(u"FiscalPrinter", u"BadServer", u"Bad.Server");
    progIdKey(u"Bad.Server", badServer);
    setDefault(u"SOFTWARE\\Classes\\CLSID\\" + badServer + u"\\InprocServer32",
               u"/nonexistent/libnothing.so");
    // In the table, a missing method fails before OpenService unless the interface check depends
    // on the version, as in the 1.9 case. There and in the version-2 case the service object is
    // opened, then closed again. A failing OpenService is never followed by CloseService.
    // GetOpenResult replaces OR_FAILEDOPEN only when it returns something other than 0, and a code
    // outside the OPOS results is passed back unchanged.
    auto none = [](FakeService&) {};
    // clang-format off
    const Case cases[] = {
        {"no device key", u"Missing", none, opos::E_NOEXIST, opos::OR_REGBADNAME, false, false},
        {"a device key naming no service object", u"NoProgId", none, opos::E_NOSERVICE, opos::OR_REGPROGID, false, false},
        {"an unregistered ProgID", u"Unknown", none, opos::E_NOSERVICE, opos::OR_REGPROGID, false, false},
        {"a class without a server", u"NoServer", none, opos::E_NOSERVICE, opos::OR_CREATE, false, false},
        {"a server that does not load", u"BadServer", none, opos::E_NOSERVICE, opos::OR_CREATE, false, false},
        {"no COFreezeEvents", u"Dev", [](FakeService& f) { f.missing = {"COFreezeEvents"}; },
         opos::E_NOSERVICE, opos::OR_BADIF, false, false},
        {"no PrintRecItem, a method of the class's first release", u"Dev",
         [](FakeService& f) { f.missing = {"PrintRecItem"}; }, opos::E_NOSERVICE, opos::OR_BADIF, false, false},
        {"a 1.9 service object without UpdateFirmware", u"Dev",
         [](FakeService& f) { f.numbers[pidx::ServiceObjectVersion] = 1009000; f.missing = {"UpdateFirmware"}; },
         opos::E_NOSERVICE, opos::OR_BADIF, true, true},
        {"OpenService fails", u"Dev", [](FakeService& f) { f.openResult = opos::E_NOEXIST; },
         opos::E_NOEXIST, opos::OR_FAILEDOPEN, true, false},
        {"OpenService fails with a code outside the OPOS results", u"Dev",
         [](FakeService& f) { f.openResult = opos::ORS_CONFIG; }, opos::ORS_CONFIG, opos::OR_FAILEDOPEN, true, false},
        {"OpenService fails and GetOpenResult says why", u"Dev",
         [](FakeService& f) { f.openResult = opos::E_NOHARDWARE; f.getOpenResult = opos::ORS_NOPORT; },
         opos::E_NOHARDWARE, opos::ORS_NOPORT, true, false},
        {"OpenService fails and GetOpenResult has nothing to say", u"Dev",
         [](FakeService& f) { f.openResult = opos::E_NOHARDWARE; f.getOpenResult = 0; },
         opos::E_NOHARDWARE, opos::OR_FAILEDOPEN, true, false},
        {"OpenService fails as a call", u"Dev", [](FakeService& f) { f.openThrows = true; },
         opos::E_NOSERVICE, opos::OR_FAILEDOPEN, true, false},
        {"version 2", u"Dev", [](FakeService& f) { f.numbers[pidx::ServiceObjectVersion] = 2000000; },
         opos::E_NOSERVICE, opos::OR_BADVERSION, true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fake per case keeps the call log and settings from leaking between cases;
        // control() then gives a new control object.
        fake_ = std::make_shared<FakeService>(interfaces::svcFiscalInterface());
        c.prepare(*fake_);
        auto co = control();
        EXPECT_EQ(call(*co, u"Open", {Variant(c.device)}), c.result);
        EXPECT_EQ(get(*co, u"OpenResult"), Variant(c.openResult));
        // After a failed Open, ResultCode reports the closed state, not the failure code.
        EXPECT_EQ(get(*co, u"ResultCode"), Variant(opos::E_CLOSED)) << "closed is closed";
        EXPECT_EQ(get(*co, u"State"), Variant(opos::S_CLOSED));
        EXPECT_EQ(
            called("OpenService FiscalPrinter," + platform::wideToUtf8(c.device) + ",dispatch"),
            c.openedTheService);
        EXPECT_EQ(called("CloseService"), c.closedTheService);
        // Still closed: nothing reaches the service object.
        const auto before = fake_->calls.size();
        EXPECT_EQ(call(*co, u"ClaimDevice", {Variant(1000)}), opos::E_CLOSED);
        EXPECT_EQ(fake_->calls.size(), before);
    }
}

// A throwing ReleaseDevice still leads to CloseService, and Close succeeds. A throwing
// CloseService makes Close return E_NOSERVICE. In both cases the state ends closed and the service
// object is released.
TEST_F(ControlObjectTest, CloseAlwaysReachesCloseServiceAndLetsTheServiceObjectGo) {
    struct Case {
        const char* what;
        std::set<std::string> throwing;
        std::int32_t result;
    } cases[] = {
        {"ReleaseDevice fails as a call", {"ReleaseDevice"}, opos::SUCCESS},
        {"CloseService fails as a call", {"CloseService"}, opos::E_NOSERVICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_ = std::make_shared<FakeService>(interfaces::svcFiscalInterface());
        auto co = control();
        ASSERT_EQ(call(*co, u"Open", {Variant(u"Dev")}), opos::SUCCESS);
        // With the Claimed index set, Close releases the device before closing the service.
        fake_->numbers[pidx::Claimed] = 1;
        fake_->throwing = c.throwing;
        std::weak_ptr<FakeService> service = fake_;
        // After this reset only the control object holds the fake; lock() then takes a second,
        // temporary reference so the log can still be read after Close.
        fake_.reset();  // the control object holds the last reference
        auto closing = service.lock();
        EXPECT_EQ(call(*co, u"Close"), c.result);
        EXPECT_EQ(closing->calls.back(), "CloseService");
        closing.reset();
        // Dropping the temporary reference must destroy the fake; a fake still alive means the
        // control object kept its reference after Close.
        EXPECT_TRUE(service.expired()) << "the service object was kept";
        EXPECT_EQ(get(*co, u"State"), Variant(opos::S_CLOSED));
        EXPECT_EQ(get(*co, u"ResultCode"), Variant(opos::E_CLOSED));
    }
}

TEST_F(ControlObjectTest, AnOlderReleaseNeedsOnlyItsOwnMethods) {
    // An older ServiceObjectVersion, where the methods hidden below are not required at Open.
    fake_->numbers[pidx::ServiceObjectVersion] = 1005000;
    fake_->missing = {"UpdateFirmware", "ResetStatistics", "PrintRecCash"};
    auto co = control();
    EXPECT_EQ(call(*co, u"Open", {Variant(u"Dev")}), opos::SUCCESS);
    // A method the release does not have is no service, not a failed call.
    EXPECT_EQ(call(*co, u"PrintRecCash", {Variant(platform::Currency{10000})}), opos::E_NOSERVICE);
}

TEST_F(ControlObjectTest, OpenHandsTheServiceObjectACallbackAndCloseGivesTheDeviceUp) {
    auto co = control();
    ASSERT_EQ(call(*co, u"Open", {Variant(u"Dev")}), opos::SUCCESS);
    EXPECT_TRUE(called("OpenService FiscalPrinter,Dev,dispatch"));
    EXPECT_EQ(get(*co, u"OpenResult"), Variant(0));
    ASSERT_TRUE(fake_->control);
    // The callback handed to OpenService is a separate object, not the control object.
    EXPECT_NE(fake_->control, std::static_pointer_cast<platform::Dispatch>(co))
        << "the service object must not hold the control object itself";

    // A host's test reaches the same callback object through the reserved DISPID.
    std::vector<Variant> none;
    EXPECT_EQ(co->invoke(controls::kDispIdServiceCallbacks, platform::kInvokePropertyGet, none)
                  .asDispatch(),
              fake_->control);

    // A second Open while open is refused with E_ILLEGAL and OR_ALREADYOPEN, and leaves the first
    // session intact.
    EXPECT_EQ(call(*co, u"Open", {Variant(u"Dev")}), opos::E_ILLEGAL);
    EXPECT_EQ(get(*co, u"OpenResult"), Variant(opos::OR_ALREADYOPEN));

    fake_->numbers[pidx::Claimed] = 1;
    EXPECT_EQ(call(*co, u"Close"), opos::SUCCESS);
    // The last three calls must be, in order, reading the Claimed index, ReleaseDevice and
    // CloseService.
    const std::vector<std::string> tail(fake_->calls.end() - 3, fake_->calls.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"GetPropertyNumber 1", "ReleaseDevice", "CloseService"}));
    EXPECT_EQ(get(*co, u"State"), Variant(opos::S_CLOSED));
    EXPECT_EQ(call(*co, u"Close"), opos::E_CLOSED);
    // After Close the reserved DISPID yields no callback object.
    EXPECT_FALSE(co->invoke(controls::kDispIdServiceCallbacks, platform::kInvokePropertyGet, none)
                     .asDispatch());
}

TEST_F(ControlObjectTest, MethodsCarryTheirOutParametersBothWays) {
    auto co = control();
    ASSERT_EQ(call(*co, u"Open", {Variant(u"Dev")}), opos::SUCCESS);

    Variant optArgs(0), data(u"in");
    // The fake writes 7 and prefixes "data ", and both by-reference values must come back to the
    // caller.
    EXPECT_EQ(call(*co, u"GetData", {Variant(1), Variant::byRef(optArgs), Variant::byRef(data)}),
              0);
    EXPECT_EQ(optArgs, Variant(7));
    EXPECT_EQ(data, Variant(u"data in"));

    Variant number(21), text(u"ping");
    // The fake logs what it received ("DirectIO 5,21,ping"), doubles the number to 42, appends
    // "!", and returns the command number 5.
    EXPECT_EQ(call(*co, u"DirectIO", {Variant(5), Variant::byRef(number), Variant::byRef(text)}),
              5);
    EXPECT_TRUE(called("DirectIO 5,21,ping"));
    EXPECT_EQ(number, Variant(42));
    EXPECT_EQ(text, Variant(u"ping!"));

    // The control object checks the call the way the interface declares it.
    EXPECT_THROW(call(*co, u"DirectIO", {Variant(5), Variant(1), Variant::byRef(text)}),
                 AutomationError);
}

TEST_F(ControlObjectTest, PropertiesAreTheServiceObjectsIndexesByName) {
    auto co = control();
    // Closed: the control object's own values, defaults for the device's.
    EXPECT_EQ(get(*co, u"ControlObjectVersion"), Variant(controls::kControlObjectVersion));
    EXPECT_EQ(get(*co, u"Claimed"), Variant(false));
    EXPECT_EQ(get(*co, u"ResultCode"), Variant(opos::E_CLOSED));
    // Set while closed, FreezeEvents is kept by the control object and sent with COFreezeEvents
    // during Open.
    platform::putProperty(*co, u"FreezeEvents", Variant(true));

    ASSERT_EQ(call(*co, u"Open", {Variant(u"Dev")}), opos::SUCCESS);
    EXPECT_TRUE(called("COFreezeEvents true,0")) << "a freeze set before Open reaches the service";
    fake_->numbers[pidx::Claimed] = 1;
    fake_->numbers[pidx::FptrPrinterState] = 2;
    fake_->strings[pidx::FptrErrorString] = u"Конец бумаги";
    // Names are matched regardless of case, since "claimed" finds Claimed.
    EXPECT_EQ(get(*co, u"claimed"), Variant(true));
    EXPECT_EQ(get(*co, u"PrinterState"), Variant(2));
    EXPECT_EQ(get(*co, u"ErrorString"), Variant(u"Конец бумаги"));
    EXPECT_EQ(get(*co, u"FreezeEvents"), Variant(true));

    platform::putProperty(*co, u"DeviceEnabled", Variant(true));
    platform::putProperty(*co, u"DataEventEnabled", Variant(true));
    platform::putProperty(*co, u"FiscalReceiptType", Variant(7));
    platform::putProperty(*co, u"AdditionalHeader", Variant(u"шапка"));
    // Each write is forwarded as SetPropertyNumber or SetPropertyString with the property's index
    // and the value.
    EXPECT_TRUE(called("SetPropertyNumber 3,1"));
    EXPECT_TRUE(called("SetPropertyNumber 2,1"));
    EXPECT_TRUE(called("SetPropertyNumber 16034,7"));
    EXPECT_TRUE(called("SetPropertyString 1016004,шапка"));

    try {
        platform::putProperty(*co, u"PrinterState", Variant(1));
        ADD_FAILURE() << "a read-only property was written";
    } catch (const AutomationError& e) {
        // A write to a read-only property fails as a member that is not found, and nothing is
        // forwarded.
        EXPECT_EQ(e.code(), platform::hresult::kMemberNotFound);
    }
    // getIdsOfNames gives nothing for a property of another device class.
    EXPECT_FALSE(co->getIdsOfNames(u"DrawerOpened")) << "a drawer property on a printer";
}

TEST_F(ControlObjectTest, EventsReachTheHostOnlyAsOposAllows) {
    auto co = control();
    auto events = std::make_shared<RecordingEvents>();
    auto connection = platform::connectEvents(co, events);
    // The status event raised inside OpenService must not reach the host.
    fake_->duringOpen = [this] { fake_->raise(5, {Variant(9)}); };
    ASSERT_EQ(call(*co, u"Open", {Variant(u"Dev")}), opos::SUCCESS);
    EXPECT_TRUE(events->lines.empty()) << "an event while opening";

    fake_->raise(5, {Variant(1)});
    Variant response(opos::ER_CLEAR);
    // The first argument of raise is the callback's member id. From the expected lines below, 5 is
    // StatusUpdateEvent, 3 ErrorEvent, 2 DirectIOEvent, 4 OutputCompleteEvent and 1 DataEvent.
    fake_->raise(3, {Variant(114), Variant(241), Variant(2), Variant::byRef(response)});
    EXPECT_EQ(response, Variant(opos::ER_RETRY)) << "the host's answer goes back";
    Variant data(3), text(u"a");
    fake_->raise(2, {Variant(7), Variant::byRef(data), Variant::byRef(text)});
    EXPECT_EQ(data, Variant(103));
    EXPECT_EQ(text, Variant(u"a seen"));
    fake_->raise(4, {Variant(12)});
    // DataEvent is dropped for a fiscal printer, so it is missing from the expected lines.
    fake_->raise(1, {Variant(0)});  // a printer has no data events
    EXPECT_EQ(events->lines,
              (std::vector<std::string>{"StatusUpdateEvent 1", "ErrorEvent 114,241,2,12",
                                        "DirectIOEvent 7,3,a", "OutputCompleteEvent 12"}));

    // Frozen: the service object is told, and holding its events is its
    // own affair; whatever it raises still reaches the host with the answer.
    events->lines.clear();
    platform::putProperty(*co, u"FreezeEvents", Variant(true));
    // The freeze is forwarded as COFreezeEvents. The fake does not hold events, so the error
    // raised while frozen still arrives and gets the answer.
    EXPECT_EQ(fake_->calls.back(), "COFreezeEvents true,0");
    Variant frozenResponse(opos::ER_CLEAR);
    fake_->raise(3, {Variant(114), Variant(8), Variant(2), Variant::byRef(frozenResponse)});
    EXPECT_EQ(frozenResponse, Variant(opos::ER_RETRY));
    platform::putProperty(*co, u"FreezeEvents", Variant(false));
    EXPECT_EQ(fake_->calls.back(), "COFreezeEvents false,0");
    EXPECT_EQ(events->lines, (std::vector<std::string>{"ErrorEvent 114,8,2,12"}));

    // An event raised inside a handler is delivered there and then, so its
    // answer reaches the raiser too.
    events->lines.clear();
    Variant nestedResponse(opos::ER_CLEAR);
    // The nested ErrorEvent is delivered before the handler returns, so it is logged before
    // "handler done" and its answer is already in nestedResponse.
    events->onStatus = [&] {
        fake_->raise(3, {Variant(111), Variant(0), Variant(2), Variant::byRef(nestedResponse)});
        events->lines.push_back("handler done");
    };
    fake_->raise(5, {Variant(4)});
    EXPECT_EQ(events->lines, (std::vector<std::string>{"StatusUpdateEvent 4",
                                                       "ErrorEvent 111,0,2,12", "handler done"}));
    EXPECT_EQ(nestedResponse, Variant(opos::ER_RETRY));

    // A closed device raises nothing.
    events->lines.clear();
    // The callback object is kept past Close; invoking it afterwards must deliver nothing.
    const auto callbacks = fake_->control;
    EXPECT_EQ(call(*co, u"Close"), opos::SUCCESS);
    std::vector<Variant> late{Variant(7)};
    callbacks->invoke(5, platform::kInvokeMethod, late);
    EXPECT_TRUE(events->lines.empty());

    // A disconnected sink hears nothing more.
    ASSERT_EQ(call(*co, u"Open", {Variant(u"Dev")}), opos::SUCCESS);
    // Dropping the connection disconnects the sink, while the control object stays open.
    connection.reset();
    fake_->raise(5, {Variant(8)});
    EXPECT_TRUE(events->lines.empty());
}

TEST_F(ControlObjectTest, AnEventFromAnotherThreadReachesTheHostOnItsOwnThread) {
    auto co = control();
    auto events = std::make_shared<RecordingEvents>();
    auto connection = platform::connectEvents(co, events);
    ASSERT_EQ(call(*co, u"Open", {Variant(u"Dev")}), opos::SUCCESS);
    std::thread::id heardOn;
    events->onStatus = [&] { heardOn = std::this_thread::get_id(); };
    Variant response(opos::ER_CLEAR);
    // Events raised on another thread are queued rather than delivered on it. The raiser returns
    // at once, so response stays ER_CLEAR.
    std::thread([&] {
        fake_->raise(5, {Variant(3)});
        fake_->raise(3, {Variant(114), Variant(8), Variant(2), Variant::byRef(response)});
    }).join();
    EXPECT_TRUE(events->lines.empty()) << "delivered on the service object's thread";
    EXPECT_EQ(response, Variant(opos::ER_CLEAR)) << "the raiser does not wait for the host";

    // This property read is a host call, so the queued events are delivered on the test's thread
    // before it returns.
    EXPECT_EQ(get(*co, u"State"), Variant(0));  // any call of the host delivers them first
    EXPECT_EQ(events->lines,
              (std::vector<std::string>{"StatusUpdateEvent 3", "ErrorEvent 114,8,2,12"}));
    EXPECT_EQ(heardOn, std::this_thread::get_id());
}

TEST_F(ControlObjectTest, ACashDrawerRaisesOnlyStatusAndDirectIOEvents) {
    auto co = control(DeviceClass::CashDrawer);
    auto events = std::make_shared<RecordingEvents>();
    auto connection = platform::connectEvents(co, events);
    ASSERT_EQ(call(*co, u"Open", {Variant(u"Dev")}), opos::SUCCESS);
    EXPECT_TRUE(called("OpenService CashDrawer,Dev,dispatch"));
    Variant response(opos::ER_CLEAR);
    // A drawer drops ErrorEvent and OutputCompleteEvent, so only the status event is logged.
    fake_->raise(3, {Variant(114), Variant(8), Variant(2), Variant::byRef(response)});
    fake_->raise(4, {Variant(1)});
    fake_->raise(5, {Variant(1)});
    EXPECT_EQ(events->lines, (std::vector<std::string>{"StatusUpdateEvent 1"}));
    fake_->numbers[pidx::CashDrawerOpened] = 1;
    EXPECT_EQ(get(*co, u"DrawerOpened"), Variant(true));
    EXPECT_EQ(call(*co, u"OpenDrawer"), 0);
    EXPECT_TRUE(called("OpenDrawer"));
    // A printer method is not part of a drawer control object.
    EXPECT_FALSE(co->getIdsOfNames(u"PrintRecItem"));
    EXPECT_EQ(get(*co, u"Enabled"), Variant(true));
    platform::putProperty(*co, u"Enabled", Variant(false));
    EXPECT_EQ(get(*co, u"Enabled"), Variant(false));
    // Enabled lives in the control object, so writing it sends no SetPropertyNumber.
    EXPECT_FALSE(called("SetPropertyNumber 0,0")) << "Enabled is the control's own";
}

TEST_F(ControlObjectTest, RegistrationLeadsTheStandardNamesToTheLibrary) {
    auto store = platform::registry();
    // Registration maps both fiscal printer ProgIDs and the cash drawer ProgID to their class ids,
    // and writes the library path as the default value of each class's InprocServer32.
    controls::registerControls(store, u"/opt/lib/libopos-controls.so");
    for (auto progId : {controls::kFiscalPrinterProgId, controls::kFiscalPrinterProgId111}) {
        EXPECT_EQ(platform::classIdFromProgId(progId),
                  std::u16string(controls::kFiscalPrinterClassId));
    }
    EXPECT_EQ(platform::classIdFromProgId(controls::kCashDrawerProgId),
              std::u16string(controls::kCashDrawerClassId));
    auto server =
        store.openKey(platform::RegistryHive::LocalMachine,
                      u"SOFTWARE\\Classes\\CLSID\\" + std::u16string(controls::kCashDrawerClassId) +
                          u"\\InprocServer32");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->readString(std::u16string_view()), u"/opt/lib/libopos-controls.so");
    // classOfId accepts a lowercase id without braces.
    EXPECT_EQ(controls::classOfId("ccb90072-b81e-11d2-ab74-0040054c3719"),
              DeviceClass::FiscalPrinter);

    // Unregistering removes both the ProgID mapping and the class's CLSID key.
    controls::unregisterControls(store);
    EXPECT_FALSE(platform::classIdFromProgId(controls::kFiscalPrinterProgId));
    EXPECT_FALSE(store.keyExists(
        platform::RegistryHive::LocalMachine,
        u"SOFTWARE\\Classes\\CLSID\\" + std::u16string(controls::kFiscalPrinterClassId)));
}

}  // namespace
}  // namespace zirok
