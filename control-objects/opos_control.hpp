#pragma once
// The OPOS control objects as a host sees them: created by ProgID or class id
// through activation, driven late-bound by name, raising their events into a
// sink the host connects. On POSIX libopos-controls.so provides them; on
// Windows an OPOS installation does, under the same names and class ids.
// Header only: a host links nothing of the system but the platform layer.
//
//   auto printer = platform::createObject(controls::kFiscalPrinterProgId);
//   auto events = platform::connectEvents(printer, std::make_shared<MyEvents>());
//   platform::callMethod(*printer, u"Open", {Variant(u"Zirok")});
//   platform::callMethod(*printer, u"ClaimDevice", {Variant(1000)});
//   platform::putProperty(*printer, u"DeviceEnabled", Variant(true));
//   platform::getProperty(*printer, u"PrinterState");
//
// Members (names compare without regard to case):
//   Open(DeviceName) -> result: reads the device key
//     HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\<class>\<DeviceName>, creates the
//     service object by the ProgID in its default value, calls its
//     OpenService with the control object as event target. The result is
//     OPOS_SUCCESS, OPOS_E_ILLEGAL (already open), OPOS_E_NOEXIST (no device
//     key), OPOS_E_NOSERVICE (no service object) or the service object's own
//     failure; the property OpenResult tells which step failed (opos::OR_*).
//   Close() -> result: CloseService, then the service object is released.
//   The methods of the class, with the parameters and out parameters of the
//   OPOS service object (ClaimDevice, ReleaseDevice, CheckHealth, DirectIO,
//   BeginFiscalReceipt, PrintRecItem, GetData, OpenDrawer, ...): forwarded as
//   they are; out parameters come back through the caller's by-reference
//   variants. While closed every method returns OPOS_E_CLOSED.
//   Properties of the class by their OPOS names (ResultCode, State, Claimed,
//   DeviceEnabled, FreezeEvents, PrinterState, CapHasVatTable, ErrorString,
//   DrawerOpened, ...): booleans are automation booleans, numbers 32-bit
//   integers, texts wide strings. Read-only ones refuse a put with
//   kMemberNotFound. The control object's own: OpenResult,
//   ControlObjectDescription, ControlObjectVersion, and for the cash drawer,
//   which a host holds as a control, Enabled (true until the host says).
//   While closed, State reads OPOS_S_CLOSED and other device properties read
//   0, false or "" with ResultCode OPOS_E_CLOSED.
//
// Events, by DISPID on the connected sink (the arguments of each are those of
// the OPOS control-object events), delivered on the thread that drives the
// control object, only while it is open, one at a time, and held while
// FreezeEvents is true until it is set false again:
//   FiscalPrinter: DirectIOEvent, ErrorEvent, OutputCompleteEvent, StatusUpdateEvent
//   CashDrawer:    DirectIOEvent, StatusUpdateEvent
// By-reference arguments (ErrorEvent's response, DirectIOEvent's data and
// string) go back to the service object when the event is delivered at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation.hpp"

namespace zirok::controls {

inline constexpr std::u16string_view kFiscalPrinterProgId = u"OPOS.FiscalPrinter";
inline constexpr std::u16string_view kFiscalPrinterProgId111 = u"OPOS.FiscalPrinter.1.11";
inline constexpr std::u16string_view kFiscalPrinterClassId =
    u"{CCB90072-B81E-11D2-AB74-0040054C3719}";
inline constexpr std::u16string_view kCashDrawerProgId = u"OPOS.CashDrawer";
inline constexpr std::u16string_view kCashDrawerProgId111 = u"OPOS.CashDrawer.1.11";
inline constexpr std::u16string_view kCashDrawerClassId = u"{CCB90042-B81E-11D2-AB74-0040054C3719}";

// The control objects' version, as ControlObjectVersion reports it.
inline constexpr std::int32_t kControlObjectVersion = 1011000;

// For a host's own tests: read as a property by this reserved DISPID, the
// dispatch the control object handed its open service object for callbacks
// (SOData, SODirectIO, SOError, SOOutputComplete, SOStatusUpdate, SOProcessID
// by name); a null dispatch while closed. Calling it is what the service object does
// when it raises an event, so a test can raise a device's events for real
// while the device itself has none to raise.
inline constexpr platform::DispId kDispIdServiceCallbacks = -0x7F10;

// DISPIDs of the control-object events.
inline constexpr platform::DispId kDataEvent = 1;
inline constexpr platform::DispId kDirectIOEvent = 2;
inline constexpr platform::DispId kErrorEvent = 3;
inline constexpr platform::DispId kOutputCompleteEvent = 4;
inline constexpr platform::DispId kStatusUpdateEvent = 5;

// A sink for the control-object events: override the ones the host wants.
// By-reference arguments are handed over as references the handler may
// change.
class ControlEvents : public platform::Dispatch {
  public:
    virtual void dataEvent(std::int32_t /*status*/) {}
    virtual void directIOEvent(std::int32_t /*eventNumber*/, std::int32_t& /*data*/,
                               std::u16string& /*text*/) {}
    virtual void errorEvent(std::int32_t /*resultCode*/, std::int32_t /*resultCodeExtended*/,
                            std::int32_t /*errorLocus*/, std::int32_t& /*errorResponse*/) {}
    virtual void outputCompleteEvent(std::int32_t /*outputId*/) {}
    virtual void statusUpdateEvent(std::int32_t /*data*/) {}

    std::optional<platform::DispId> getIdsOfNames(std::u16string_view name) const override {
        static constexpr std::pair<std::string_view, platform::DispId> kNames[] = {
            {"DataEvent", kDataEvent},
            {"DirectIOEvent", kDirectIOEvent},
            {"ErrorEvent", kErrorEvent},
            {"OutputCompleteEvent", kOutputCompleteEvent},
            {"StatusUpdateEvent", kStatusUpdateEvent}};
        for (const auto& [n, id] : kNames) {
            if (platform::namesEqual(name, n)) return id;
        }
        return std::nullopt;
    }

    platform::Variant invoke(platform::DispId id, unsigned,
                             std::vector<platform::Variant>& args) override {
        using platform::VarType;
        auto number = [&](std::size_t i) {
            return i < args.size() ? platform::coerce(args[i], VarType::I4).asInt() : 0;
        };
        switch (id) {
            case kDataEvent:
                dataEvent(number(0));
                break;
            case kDirectIOEvent: {
                std::int32_t data = number(1);
                std::u16string text =
                    args.size() > 2 ? platform::coerce(args[2], VarType::BStr).asString() : u"";
                directIOEvent(number(0), data, text);
                if (args.size() > 1 && args[1].isByRef()) args[1].store(platform::Variant(data));
                if (args.size() > 2 && args[2].isByRef()) args[2].store(platform::Variant(text));
                break;
            }
            case kErrorEvent: {
                std::int32_t response = number(3);
                errorEvent(number(0), number(1), number(2), response);
                if (args.size() > 3 && args[3].isByRef())
                    args[3].store(platform::Variant(response));
                break;
            }
            case kOutputCompleteEvent:
                outputCompleteEvent(number(0));
                break;
            case kStatusUpdateEvent:
                statusUpdateEvent(number(0));
                break;
            default:
                throw platform::AutomationError(platform::hresult::kMemberNotFound,
                                                "no event with this DISPID");
        }
        return {};
    }
};

}  // namespace zirok::controls
