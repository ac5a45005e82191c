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
//   Open(DeviceName) -> result: a string value DeviceName under the class key
//     HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\<class> is a logical name and
//     names the device key under it; otherwise DeviceName is the key's own
//     name. Open reads the device key, creates the service object by the
//     ProgID in its default value, checks that it has the methods of the
//     class's first release, calls its OpenService with the device key's
//     name and the control object's callbacks, then checks its release
//     (ServiceObjectVersion 1.x) and that release's methods. The result is
//     OPOS_SUCCESS, OPOS_E_ILLEGAL (already open), OPOS_E_NOEXIST (no device
//     key), OPOS_E_NOSERVICE (no service object, or not a usable one) or
//     whatever OpenService returned; OpenResult tells which step failed
//     (opos::OR_*), after a failed OpenService the service object's own
//     GetOpenResult where it answers one, else OPOS_OR_FAILEDOPEN.
//   Close() -> result: ReleaseDevice when the device is claimed, then
//     CloseService, whose result it is (OPOS_E_NOSERVICE when the call
//     itself fails); the service object is released on every path.
//   The methods of the class, with the parameters and out parameters of the
//   OPOS service object (ClaimDevice, ReleaseDevice, CheckHealth, DirectIO,
//   BeginFiscalReceipt, PrintRecItem, GetData, OpenDrawer, ...), through
//   OPOS 1.12 (PrintRecItemVoid, PrintRecItemAdjustmentVoid,
//   PrintRecItemRefund, PrintRecItemRefundVoid; the cash drawer's
//   statistics and firmware methods): forwarded as they are; out parameters
//   come back through the caller's by-reference variants. A method newer
//   than the service object's release, or one it does not serve, returns
//   OPOS_E_NOSERVICE. While closed every method returns OPOS_E_CLOSED.
//   Properties of the class by their OPOS names (ResultCode, State, Claimed,
//   DeviceEnabled, FreezeEvents, PrinterState, CapHasVatTable, ErrorString,
//   DrawerOpened, CapPositiveSubtotalAdjustment, ...): booleans are
//   automation booleans, numbers 32-bit integers, texts wide strings.
//   Read-only ones refuse a put with kMemberNotFound. A property newer than
//   the service object's release reads 0, false or "" and is not written,
//   with ResultCode OPOS_E_NOSERVICE. The control object's own: OpenResult,
//   ControlObjectDescription, ControlObjectVersion, and for the cash drawer,
//   which a host holds as a control, Enabled (true until the host says).
//   DataEventEnabled, which the OPOS fiscal-printer and cash-drawer control
//   objects lack, is passed on for hosts that use it; none needs it.
//   ResultCode: while closed always OPOS_E_CLOSED; after a failure the
//   control object found itself (OPOS_E_ILLEGAL for Open while open,
//   OPOS_E_NOSERVICE for a member the service object lacks) that failure,
//   with ResultCodeExtended 0, until the next call reaches the service
//   object; otherwise the service object's. While closed, State reads
//   OPOS_S_CLOSED and other device properties read 0, false or "".
//
// Events, by DISPID on the connected sink (the arguments of each are those of
// the OPOS control-object events), only while the device is open:
//   FiscalPrinter: DirectIOEvent, ErrorEvent, OutputCompleteEvent, StatusUpdateEvent
//   CashDrawer:    DirectIOEvent, StatusUpdateEvent
// FreezeEvents is passed on to the service object, which holds its events
// while it is true and raises them, in order, when it is set false again
// (the Zirok service object does; OPOS makes it every service object's duty).
// An event the service object raises on the thread that created the control
// object is delivered at once, inside the raising call, also while another
// event's handler runs; what the handler writes into the by-reference
// arguments (ErrorEvent's response, DirectIOEvent's data and string) goes
// back to the service object. An event raised on any other thread is queued
// and delivered on the creating thread when the host next calls any member
// of the control object; the raising thread does not wait for it (it could
// wait on a host that is itself waiting in the service object), so such an
// event's by-reference arguments come back unchanged.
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
inline constexpr std::int32_t kControlObjectVersion = 1012000;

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
