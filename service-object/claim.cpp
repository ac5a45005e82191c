// Claiming the register: finding it on a serial port (the configured one
// first, then every port at every speed), then bringing a register that was
// left mid-document or before its working day back to a known state.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/ascii_case.hpp"
#include "platform/registry.hpp"
#include "platform/serial_ports.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/codepage.hpp"
#include "protocol/commands.hpp"
#include "protocol/open_refusal.hpp"
#include "protocol/port_discovery.hpp"
#include "service-object/device_key.hpp"
#include "service-object/error_text.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

using platform::Windows1251Literal;

constexpr Windows1251Literal kNoPort{u8"Порт не не найден"};
constexpr Windows1251Literal kNoPortChosen{u8"Порт не выбран"};
constexpr Windows1251Literal kNotFound{u8"Фискальный регистратор не обнаружен"};
constexpr Windows1251Literal kNotFoundTrace{
    u8"Exiting and\r\n"
    u8"\tSet Result := OPOS_E_EXTENDED\r\n"
    u8"\tSet CommonPropertyNumber[PIDX_ResultCode] := OPOS_E_NOEXIST\r\n"
    u8"\tSet CommonPropertyNumber[PIDX_ResultCodeExtended] := OPOS_E_NOHARDWARE\r\n"
    u8"\tSet CommonPropertyString[PIDX_CheckHealthText] := 'Фискальный регистратор не "
    u8"обнаружен'\r\n"
    u8"\tSet PropertyNumber[PIDXFptr_ErrorLevel] := FPTR_EL_FATAL\r\n"
    u8"\tSet PropertyString[PIDXFptr_ErrorString] := CommonPropertyString[PIDX_CheckHealthText]"};

constexpr std::array<std::int32_t, 3> kSearchSpeeds{57600, 19200, 9600};

// Status bits the claim acts on.
constexpr std::int64_t kFatalDayNotStarted = 0x40;
constexpr std::int64_t kFlagStartWorkNeeded = 0x01;
constexpr std::int64_t kFlagShiftOpen = 0x04;
constexpr std::int64_t kFlagShiftMustClose = 0x100;
constexpr std::int64_t kDocAwaitingClose = 0x80;
constexpr std::int64_t kDocTypeMask = 0x0F;

// Fiscal storage failures of the Z report after which the register is sent
// command A0 before anything else.
bool needsCommandA0(protocol::Result result) {
    const auto code = result.value();
    return (code >= 66 && code <= 70) || (code >= 74 && code <= 75);
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string connectLine(const std::string& port, std::int32_t baud, bool handshake) {
    return "Call Connect(" + port + ", " + std::to_string(baud) + ", " +
           (handshake ? "True" : "False") + ", false)";
}

constexpr protocol::Result kWrongPassword{6};

// What one try of a port came to, in words a technician can act on: the
// results alone (114, 109, 107) are the same for every cause.
std::string portOutcome(const protocol::RegisterLink& line, const std::string& port,
                        std::int32_t baud, bool connected, protocol::Result code) {
    const std::string head = "Port " + port + " at " + std::to_string(baud) + " baud: ";
    if (!connected) {
        if (!line.transportLoaded())
            return head + "the serial transport cannot be loaded: " + line.transportLoadError();
        const int opened = line.lastOpenResult();
        if (const auto refusal = protocol::portRefusal(opened))
            return head + platform::serialPortProblem(port, *refusal);
        if (protocol::lineSetupRefused(opened))
            return head + "the line cannot be set up at this speed";
        return head + "the serial transport refused the port (" + std::to_string(opened) + ")";
    }
    using namespace protocol::result;
    if (code == Ok) return head + "the register answers";
    if (code == SendFailed) return head + "opened, but the line takes no data (flow control?)";
    if (code == NoAnswer) return head + "opened but silent: no answer to the status query";
    if (code == WrongPacketId || code == WrongCommand || code == BadChecksum)
        return head + "opened, but the answer is garbled (another speed or device?)";
    if (code == kWrongPassword) return head + "the register refused the password";
    return head + "the register refused the status query with error " + protocol::to_string(code);
}

// A whole-seconds setting from the register, in milliseconds; nothing when
// the answer holds no usable number.
std::optional<int> secondsSettingMs(protocol::RegisterLink& link, const std::string& port,
                                    int table) {
    protocol::FrameBuffer answer{};
    if (protocol::ReadTable(link, port, table, 0, answer) != protocol::result::Ok)
        return std::nullopt;
    const auto seconds = protocol::parseInteger(protocol::answerText(answer, 0));
    if (!seconds || *seconds < 0 || *seconds > std::numeric_limits<int>::max() / 1000)
        return std::nullopt;
    return static_cast<int>(*seconds * 1000);
}

}  // namespace

// What the device key says about reaching the register, and the ports the
// machine offers.
struct TSOZirok::ClaimPlan {
    bool search = true;
    bool handshake = false;
    std::string password = "MNVK";
    std::vector<std::string> allPorts;
    std::vector<std::string> usbPorts;
};

std::int32_t TSOZirok::claimFailWithoutPort(std::string_view text) {
    props_.setNumber(pidx::ResultCode, opos::E_NOHARDWARE);
    props_.setNumber(pidx::ResultCodeExtended, opos::E_NOHARDWARE);
    props_.setNumber(pidx::FptrErrorLevel, fptr::EL_FATAL);
    setErrorText(props_, text);
    return opos::E_NOTCLAIMED;
}

std::optional<std::int32_t> TSOZirok::claimChoosePort(ClaimPlan& plan) {
    protocol::listAllPorts(plan.allPorts);
    protocol::listUsbPorts(plan.usbPorts);

    const platform::RegistryStore store = platform::registry();
    auto key = store.openKey(platform::RegistryHive::LocalMachine, deviceKeyPath(deviceName_));
    if (!key) return std::nullopt;

    plan.search = key->readString("Autosearch") != "0";
    if (portName_ != "USB" && plan.allPorts.empty() && !plan.search)
        return claimFailWithoutPort(kNoPort);
    if (key->valueExists("Password")) plan.password = key->readString("Password");
    plan.handshake = platform::upperAscii(key->readString("Protocol")) == "CTS";
    if (plan.search && portName_ == "USB") {
        if (plan.usbPorts.empty()) {
            // Nothing to fall back on: the port list is as empty as the
            // USB one, and "USB" names no port to connect to.
            if (plan.allPorts.empty()) return claimFailWithoutPort(kNoPort);
            portName_ = plan.allPorts.front();
            plan.handshake = true;
        } else if (plan.usbPorts.size() == 1) {
            portName_ = plan.usbPorts.front();
            plan.handshake = false;
        } else {
            const auto chosen = protocol::selectUsbPort();
            if (!chosen) return claimFailWithoutPort(kNoPortChosen);
            portName_ = *chosen;
            plan.handshake = false;
        }
    }
    if (contains(plan.usbPorts, portName_)) plan.handshake = false;
    return std::nullopt;
}

protocol::Result TSOZirok::claimTryPort(const ClaimPlan& plan, std::int32_t baud, bool searching,
                                        bool handshake) {
    protocol::RegisterLink& line = link();
    // A port that does not open never reached the register: the link's own
    // code for that, not an OPOS result in a register result's place.
    constexpr protocol::Result kNotOpened = protocol::result::NotConnected;

    logInfo(connectLine(portName_, baud, handshake));
    const bool connected = line.connect(plan.password, portName_, baud, searching, handshake);
    const protocol::Result code =
        connected ? protocol::GetStatus(line, portName_, status_) : kNotOpened;
    if (code != protocol::result::Ok) {
        logInfo(portOutcome(line, portName_, baud, connected, code));
        logInfo("Call Disconnect(" + portName_ + ")");
        line.disconnect(portName_);
    }
    return code;
}

bool TSOZirok::claimSearch(const ClaimPlan& plan) {
    ServiceContext& shared = context();
    const std::string firstPort = portName_;
    const std::int32_t firstBaud = shared.baudRate;

    if (claimTryPort(plan, firstBaud, false, plan.handshake) == protocol::result::Ok) return true;
    if (!plan.search) return false;

    // Every port at every speed, the configured port first.
    std::vector<std::string> candidates = plan.allPorts;
    if (auto at = std::find(candidates.begin(), candidates.end(), firstPort);
        at != candidates.end())
        std::rotate(candidates.begin(), at, at + 1);
    for (const std::string& candidate : candidates) {
        const bool candidateHandshake = !contains(plan.usbPorts, candidate);
        for (const std::int32_t speed : kSearchSpeeds) {
            if (candidate == firstPort && speed == firstBaud) continue;
            portName_ = candidate;
            shared.baudRate = speed;
            if (claimTryPort(plan, speed, true, candidateHandshake) == protocol::result::Ok)
                return true;
        }
    }
    return false;
}

// Each step is a best effort: a register that refuses one is still claimed,
// and the application meets the problem on its next call.
void TSOZirok::claimRecover() {
    protocol::RegisterLink& line = link();
    if (status_.fatal & kFatalDayNotStarted) {
        logInfo("((status.fatal and Bit6) = Bit6) => Call StartWork");
        protocol::StartWork(line, portName_);
        if (status_.flags & kFlagShiftMustClose) {
            logInfo("((status.flags and Bit8) = Bit8) => Call PrintZReport");
            if (needsCommandA0(protocol::PrintZReport(line, portName_, cashierName_)))
                protocol::CommandA0(line, portName_);
        }
    }
    if (status_.flags & kFlagStartWorkNeeded) {
        logInfo("((status.flags and 1) <> 0) => Call StartWork");
        protocol::StartWork(line, portName_);
    }
    props_.setNumber(pidx::FptrDayOpened, (status_.flags & kFlagShiftOpen) ? 1 : 0);
    props_.setNumber(pidx::Claimed, 1);

    if (status_.doc & kDocAwaitingClose) {
        logInfo("(Status.doc and bit7 = bit7) => Call DocumentClose");
        protocol::DocumentClose(line, portName_, false, 1);
        protocol::GetStatus(line, portName_, status_);
    }

    static constexpr Windows1251Literal kOpenSale{
        u8"Have opened sale receipt => Call DocumentAnnul"};
    static constexpr Windows1251Literal kOpenReturn{
        u8"Have opened return receipt => Call DocumentAnnul"};
    static constexpr Windows1251Literal kOpenCashIn{u8"Have opened cashin => Call DocumentAnnul"};
    static constexpr Windows1251Literal kOpenCashOut{u8"Have opened cashout => Call DocumentAnnul"};
    const std::int64_t openDocument = status_.doc & kDocTypeMask;
    if (openDocument == 0) {
        setPrinterState(fptr::PS_MONITOR);
    } else if (openDocument == 1) {
        setPrinterState(fptr::PS_NONFISCAL);
    } else if (openDocument >= 2 && openDocument <= 5) {
        const std::string_view notes[] = {kOpenSale, kOpenReturn, kOpenCashIn, kOpenCashOut};
        logWarning(notes[openDocument - 2]);
        if (protocol::DocumentAnnul(line, portName_) == protocol::result::Ok) {
            logInfo("Opened fiscal document has closed successfully");
            setPrinterState(fptr::PS_MONITOR);
        } else {
            logWarning("Opened fiscal document has not closed");
            setPrinterState(fptr::PS_FISCAL_RECEIPT);
        }
    }
}

void TSOZirok::claimReadSettings() {
    protocol::RegisterLink& line = link();
    protocol::ClearTable5Bit1(line, portName_);
    constexpr int kOkpServerTable = 94;
    constexpr int kOismServerTable = 204;
    if (const auto ms = secondsSettingMs(line, portName_, kOkpServerTable)) {
        line.setOkpServerTimeout(*ms);
        logInfo("OkpServerTimeout=" + std::to_string(*ms));
    }
    if (const auto ms = secondsSettingMs(line, portName_, kOismServerTable)) {
        line.setOismServerTimeout(*ms);
        logInfo("OismServerTimeout=" + std::to_string(*ms));
    }
}

void TSOZirok::claimReadIdentity() {
    protocol::RegisterLink& line = link();
    factoryNumber_.clear();
    protocol::FrameBuffer answer{};
    if (protocol::GetDeviceInfo(line, portName_, 1, answer) == protocol::result::Ok)
        factoryNumber_ = protocol::fromDeviceText(protocol::answerText(answer, 1));
    std::optional<std::int64_t> firmware;
    if (protocol::GetDeviceInfo(line, portName_, 2, answer) == protocol::result::Ok)
        firmware = protocol::parseInteger(protocol::answerText(answer, 1));
    if (firmware && *firmware >= std::numeric_limits<std::int32_t>::min() &&
        *firmware <= std::numeric_limits<std::int32_t>::max())
        firmwareVersion_ = static_cast<std::int32_t>(*firmware);
    else
        logInfo("FirmWare ver. used as default - 560");

    logInfo("PropertyNumber[PIDXFptr_PrinterState] = " + std::to_string(printerState()));
    const std::string description =
        "ZIROK OPOS Driver (FirmWare ver." + std::to_string(firmwareVersion_) + ") on " + portName_;
    props_.setString(pidx::DeviceDescription, platform::ansiToWide(description));
    logInfo("CommonPropertyString[PIDX_DeviceDescription] = '" + description + "'");
}

std::int32_t TSOZirok::ClaimDevice(std::int32_t timeout) {
    MethodTrace trace(*this, "ClaimDevice");
    trace.arg("TimeOut", timeout);
    logInfo("Call ClearError");
    resetErrorState();

    ClaimPlan plan;
    if (const auto refused = claimChoosePort(plan)) return trace.withoutEnd(*refused);

    if (!claimSearch(plan)) {
        props_.setNumber(pidx::ResultCode, opos::E_NOEXIST);
        props_.setNumber(pidx::ResultCodeExtended, opos::E_NOHARDWARE);
        props_.setNumber(pidx::FptrErrorLevel, fptr::EL_FATAL);
        setErrorText(props_, kNotFound.view());
        logError(kNotFoundTrace.view());
        return trace.withoutEnd(opos::E_EXTENDED);
    }

    logInfo("Port " + portName_ + " has opened");
    // The register found may not be the one of an earlier claim.
    receiptDataExtras_ = ReceiptDataExtras::Unknown;
    logInfo("Status.fatal=" + std::to_string(status_.fatal));
    logInfo("Status.flags=" + std::to_string(status_.flags));
    logInfo("Status.doc=" + std::to_string(status_.doc));

    claimRecover();
    claimReadSettings();
    claimReadIdentity();

    return GetSystemError(protocol::result::Ok);
}

}  // namespace zirok::so
