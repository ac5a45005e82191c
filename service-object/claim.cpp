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
#include "platform/clock.hpp"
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

// How long a candidate gets to answer the status query while the register is
// looked for. A register answers it within a few milliseconds at any of its
// speeds, so a port that stays silent this long has no register behind it;
// a register slower than that on its configured port still gets the full
// answer time-out once nothing else answered.
constexpr int kProbeTimeoutMs = 80;

// What the application reads in the status update the claim sends for each
// thing it did to what was left behind (the printer states stay below 100).
constexpr std::int32_t kSueReceiptCompleted = 5101;
constexpr std::int32_t kSueDocumentAnnulled = 5102;
constexpr std::int32_t kSueNonFiscalClosed = 5103;
constexpr std::int32_t kSueDocumentLeftOpen = 5104;
constexpr std::int32_t kSueEarlierDone = 5105;
constexpr std::int32_t kSueEarlierNotDone = 5106;
constexpr std::int32_t kSueEarlierUnknown = 5107;

// Status bits the claim acts on.
constexpr std::int64_t kFatalDayNotStarted = 0x40;
constexpr std::int64_t kFlagStartWorkNeeded = 0x01;
constexpr std::int64_t kFlagShiftOpen = 0x04;
constexpr std::int64_t kFlagShiftMustClose = 0x100;
constexpr std::int64_t kDocAwaitingClose = 0x80;
constexpr std::int64_t kDocFullyPaid = 0x40;
constexpr std::int64_t kDocTypeMask = 0x0F;
constexpr std::int64_t kDocNonFiscal = 1;
constexpr std::int64_t kDocSale = 2;
constexpr std::int64_t kDocReturn = 3;
constexpr std::int64_t kDocCashOut = 5;
constexpr int kNonFiscalClose = 1;
constexpr int kFiscalReceiptClose = 5;
constexpr std::int64_t kPrinterNotReadyBits = 0x06;

constexpr Windows1251Literal kKindSale{u8"чек продажи"};
constexpr Windows1251Literal kKindReturn{u8"чек возврата"};
constexpr Windows1251Literal kKindCashIn{u8"документ внесения"};
constexpr Windows1251Literal kKindCashOut{u8"документ выплаты"};
constexpr Windows1251Literal kKindNonFiscal{u8"нефискальный документ"};
constexpr Windows1251Literal kAtClaim{u8"При подключении "};
constexpr Windows1251Literal kCompleted{u8" завершен и сохранен в ФН, документ № "};
constexpr Windows1251Literal kStoredUnprinted{
    u8"; окончание будет напечатано, когда принтер будет готов"};
constexpr Windows1251Literal kAnnulled{u8"аннулирован оставленный открытым "};
constexpr Windows1251Literal kNotAnnulled{u8"не удалось аннулировать оставленный открытым "};
constexpr Windows1251Literal kNonFiscalClosed{
    u8"закрыт оставленный открытым нефискальный документ"};
constexpr Windows1251Literal kLeftOpen{u8"оставленный открытым "};
constexpr Windows1251Literal kCloseUnknown{
    u8": закрытие отправлено, но ККТ не ответила, сохранен ли он в ФН, неизвестно; следующая "
    u8"операция сначала спросит ККТ"};
constexpr Windows1251Literal kEarlierHead{u8"При подключении выяснен исход операции "};
constexpr Windows1251Literal kEarlierDone{u8", ответ на которую был потерян: выполнена"};
constexpr Windows1251Literal kEarlierNotDone{u8", ответ на которую был потерян: не выполнена"};
constexpr Windows1251Literal kEarlierUnknownHead{u8"При подключении исход операции "};
constexpr Windows1251Literal kEarlierUnknown{
    u8", ответ на которую был потерян, остался неизвестен"};

std::string_view kindText(std::int64_t kind) {
    switch (kind) {
        case kDocNonFiscal:
            return kKindNonFiscal;
        case kDocSale:
            return kKindSale;
        case kDocReturn:
            return kKindReturn;
        case kDocCashOut:
            return kKindCashOut;
        default:
            return kKindCashIn;
    }
}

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
std::optional<int> secondsSettingMs(protocol::RegisterSession& session, int table) {
    protocol::FrameBuffer answer{};
    if (protocol::ReadTable(session, table, 0, answer) != protocol::result::Ok) return std::nullopt;
    const auto seconds = protocol::parseInteger(protocol::answerText(answer, 0));
    if (!seconds || *seconds < 0 || *seconds > std::numeric_limits<int>::max() / 1000)
        return std::nullopt;
    return static_cast<int>(*seconds * 1000);
}

}  // namespace

// What the device key says about reaching the register, the ports the
// machine offers, and how long the claim may take.
struct TSOZirok::ClaimPlan {
    bool search = true;
    bool handshake = false;
    std::string password = "MNVK";
    std::vector<std::string> allPorts;
    std::vector<std::string> usbPorts;
    int answerMs = protocol::RegisterLink::kDefaultTimeoutMs;  // for real work
    std::optional<std::uint64_t> deadline;                     // monotonic ms

    // What is left of the claim's time, as much as an answer may wait when
    // the claim has no bound.
    int timeLeft() const {
        if (!deadline) return answerMs;
        const std::uint64_t now = platform::monotonicMillis();
        return now >= *deadline
                   ? 0
                   : static_cast<int>(std::min<std::uint64_t>(*deadline - now, answerMs));
    }
};

struct TSOZirok::ClaimReport {
    std::vector<std::string> texts;  // Windows-1251
    std::vector<std::int32_t> updates;
    void add(std::string text, std::int32_t update) {
        texts.push_back(std::move(text));
        if (update) updates.push_back(update);
    }
};

std::int32_t TSOZirok::claimFailWithoutPort(std::string_view text) {
    results_.fail(opos::E_NOHARDWARE, opos::E_NOHARDWARE, fptr::EL_FATAL, text);
    return opos::E_NOTCLAIMED;
}

std::optional<std::int32_t> TSOZirok::claimChoosePort(ClaimPlan& plan) {
    protocol::listAllPorts(plan.allPorts);
    protocol::listUsbPorts(plan.usbPorts);

    const platform::RegistryStore store = platform::registry();
    auto key = store.openKey(platform::RegistryHive::LocalMachine, deviceKeyPath(deviceName_));
    if (!key) return std::nullopt;

    plan.search = key->readString("Autosearch") != "0";
    if (port() != "USB" && plan.allPorts.empty() && !plan.search)
        return claimFailWithoutPort(kNoPort);
    if (key->valueExists("Password")) plan.password = key->readString("Password");
    plan.handshake = platform::upperAscii(key->readString("Protocol")) == "CTS";
    if (plan.search && port() == "USB") {
        if (plan.usbPorts.empty()) {
            // Nothing to fall back on: the port list is as empty as the
            // USB one, and "USB" names no port to connect to.
            if (plan.allPorts.empty()) return claimFailWithoutPort(kNoPort);
            session_.setPort(plan.allPorts.front());
            plan.handshake = true;
        } else if (plan.usbPorts.size() == 1) {
            session_.setPort(plan.usbPorts.front());
            plan.handshake = false;
        } else {
            const auto chosen = protocol::selectUsbPort();
            if (!chosen) return claimFailWithoutPort(kNoPortChosen);
            session_.setPort(*chosen);
            plan.handshake = false;
        }
    }
    if (contains(plan.usbPorts, port())) plan.handshake = false;
    return std::nullopt;
}

protocol::Result TSOZirok::claimTryPort(const ClaimPlan& plan, std::int32_t baud, bool searching,
                                        bool handshake, int answerMs) {
    protocol::RegisterLink& line = link();
    // A port that does not open never reached the register: the link's own
    // code for that, not an OPOS result in a register result's place.
    constexpr protocol::Result kNotOpened = protocol::result::NotConnected;

    logInfo(connectLine(port(), baud, handshake));
    // The try's own time-out is in force for its status query only.
    line.setDefaultTimeout(std::max(1, answerMs));
    const bool connected = session_.connect(plan.password, port(), baud, searching, handshake);
    const protocol::Result code = connected ? protocol::GetStatus(session(), status_) : kNotOpened;
    line.setDefaultTimeout(plan.answerMs);
    if (code != protocol::result::Ok) {
        logInfo(portOutcome(line, port(), baud, connected, code));
        logInfo("Call Disconnect(" + port() + ")");
        session().disconnect();
    } else {
        session().applyDefaultTimeout();
    }
    return code;
}

bool TSOZirok::claimSearch(const ClaimPlan& plan) {
    ServiceContext& shared = ctx();
    const std::string firstPort = port();
    const std::int32_t firstBaud = shared.baudRate;
    const auto outOfTime = [&] {
        if (plan.timeLeft() > 0) return false;
        logWarning("ClaimDevice: its time-out ran out before the register answered");
        return true;
    };

    // Without the search the configured port is all there is: it gets the
    // full answer time-out at once.
    if (!plan.search)
        return claimTryPort(plan, firstBaud, false, plan.handshake, plan.timeLeft()) ==
               protocol::result::Ok;

    const protocol::Result first = claimTryPort(plan, firstBaud, false, plan.handshake,
                                                std::min(kProbeTimeoutMs, plan.timeLeft()));
    if (first == protocol::result::Ok) return true;

    // Every port at every speed, the configured port first.
    std::vector<std::string> candidates = plan.allPorts;
    if (auto at = std::find(candidates.begin(), candidates.end(), firstPort);
        at != candidates.end())
        std::rotate(candidates.begin(), at, at + 1);
    for (const std::string& candidate : candidates) {
        const bool candidateHandshake = !contains(plan.usbPorts, candidate);
        for (const std::int32_t speed : kSearchSpeeds) {
            if (candidate == firstPort && speed == firstBaud) continue;
            if (outOfTime()) return false;
            session_.setPort(candidate);
            shared.baudRate = speed;
            if (claimTryPort(plan, speed, true, candidateHandshake,
                             std::min(kProbeTimeoutMs, plan.timeLeft())) == protocol::result::Ok)
                return true;
        }
    }
    // A register slower than the probe where it was configured: one more
    // try there with the full answer time-out. A port that did not even open
    // cannot be helped by waiting.
    if (first == protocol::result::NotConnected || outOfTime()) return false;
    logInfo("No port answered the quick status query; the configured port once more");
    session_.setPort(firstPort);
    shared.baudRate = firstBaud;
    return claimTryPort(plan, firstBaud, true, plan.handshake, plan.timeLeft()) ==
           protocol::result::Ok;
}

// Each step is a best effort: a register that refuses one is still claimed,
// and the application meets the problem on its next call. What the claim
// does to a document left open goes into the report.
void TSOZirok::claimRecover(ClaimReport& report) {
    bool refusalReported = false;
    const auto startWork = [&] {
        const protocol::Result code = protocol::StartWork(session());
        if (!registerRefused(code) || refusalReported) return;
        // The claim goes on: the application can still set the clock and
        // read the register, and the first document says what to do.
        logWarning("StartWork refused (" + protocol::to_string(code) +
                   "): " + workDayRefusalText(code));
        report.add(workDayRefusalText(code), 0);
        refusalReported = true;
    };
    if (status_.fatal & kFatalDayNotStarted) {
        logInfo("((status.fatal and Bit6) = Bit6) => Call StartWork");
        startWork();
        if (status_.flags & kFlagShiftMustClose) {
            logInfo("((status.flags and Bit8) = Bit8) => Call PrintZReport");
            if (needsCommandA0(protocol::PrintZReport(session(), options_.cashierName)))
                protocol::CommandA0(session());
        }
    }
    if (status_.flags & kFlagStartWorkNeeded) {
        logInfo("((status.flags and 1) <> 0) => Call StartWork");
        startWork();
    }
    props_.setNumber(pidx::FptrDayOpened, (status_.flags & kFlagShiftOpen) ? 1 : 0);
    props_.setNumber(pidx::Claimed, 1);

    // The register's word from here on: a printed end the driver waited for
    // is the register's to ask for again (bit 7).
    unsettled().printedEndPending = false;
    if (status_.doc & kDocAwaitingClose) {
        // The fiscal storage already holds this document; only its printed
        // end is missing.
        const std::int64_t kind = status_.doc & kDocTypeMask;
        logInfo("(Status.doc and bit7 = bit7) => Call DocumentClose");
        protocol::DocumentClose(session(), pending(), false, 1);
        const bool read = protocol::GetStatus(session(), status_) == protocol::result::Ok;
        Finding finding;
        const auto number = lastFiscalDocument(*this, finding);
        std::string text = std::string(kAtClaim.view()) + std::string(kindText(kind)) +
                           std::string(kCompleted.view()) +
                           (number ? std::to_string(*number) : std::string("?"));
        if (!read || (status_.doc & kDocAwaitingClose)) {
            unsettled().printedEndPending = true;
            text += kStoredUnprinted.view();
        }
        logWarning("A document stored before the claim was completed (" + finding.how + ")");
        report.add(std::move(text), kSueReceiptCompleted);
        if (unsettled().printedEndPending) {
            // Nothing of it can be annulled; the next state-changing call
            // prints its end first.
            setPrinterState(fptr::PS_MONITOR);
            return;
        }
    }

    static constexpr Windows1251Literal kOpenNonFiscal{
        u8"Have opened non-fiscal document => Call DocumentClose"};
    const std::int64_t openDocument = status_.doc & kDocTypeMask;
    if (openDocument == 0) {
        setPrinterState(fptr::PS_MONITOR);
    } else if (openDocument == kDocNonFiscal) {
        // Left open it blocks every receipt; nothing in it is fiscal.
        logWarning(kOpenNonFiscal.view());
        if (protocol::DocumentClose(session(), pending(), false, kNonFiscalClose) ==
            protocol::result::Ok) {
            setPrinterState(fptr::PS_MONITOR);
            report.add(std::string(kAtClaim.view()) + std::string(kNonFiscalClosed.view()),
                       kSueNonFiscalClosed);
        } else {
            logWarning("Opened non-fiscal document has not closed");
            setPrinterState(fptr::PS_NONFISCAL);
        }
    } else if ((openDocument == kDocSale || openDocument == kDocReturn) &&
               (status_.doc & kDocFullyPaid) != 0) {
        claimCompletePaid(report, openDocument);
    } else if (openDocument >= kDocSale && openDocument <= kDocCashOut) {
        claimAnnul(report, openDocument);
    }
}

void TSOZirok::claimAnnul(ClaimReport& report, std::int64_t kind) {
    static constexpr Windows1251Literal kOpenSale{
        u8"Have opened sale receipt => Call DocumentAnnul"};
    static constexpr Windows1251Literal kOpenReturn{
        u8"Have opened return receipt => Call DocumentAnnul"};
    static constexpr Windows1251Literal kOpenCashIn{u8"Have opened cashin => Call DocumentAnnul"};
    static constexpr Windows1251Literal kOpenCashOut{u8"Have opened cashout => Call DocumentAnnul"};
    const std::string_view notes[] = {kOpenSale, kOpenReturn, kOpenCashIn, kOpenCashOut};
    logWarning(notes[kind - kDocSale]);
    if (protocol::DocumentAnnul(session()) == protocol::result::Ok) {
        logInfo("Opened fiscal document has closed successfully");
        setPrinterState(fptr::PS_MONITOR);
        report.add(std::string(kAtClaim.view()) + std::string(kAnnulled.view()) +
                       std::string(kindText(kind)),
                   kSueDocumentAnnulled);
    } else {
        logWarning("Opened fiscal document has not closed");
        setPrinterState(fptr::PS_FISCAL_RECEIPT);
        report.add(std::string(kAtClaim.view()) + std::string(kNotAnnulled.view()) +
                       std::string(kindText(kind)),
                   kSueDocumentLeftOpen);
    }
}

void TSOZirok::claimCompletePaid(ClaimReport& report, std::int64_t kind) {
    protocol::RegisterLink& line = link();
    // Paid in full: the buyer has paid, so the receipt is issued rather than
    // taken back. A printer that cannot print it leaves annulling as before.
    std::int64_t printer = 0;
    std::string printerText;
    if (protocol::GetPrinterStatus(session(), printer, printerText) != protocol::result::Ok ||
        (printer & kPrinterNotReadyBits) != 0) {
        logWarning("A paid receipt is open and the printer is not ready to close it");
        claimAnnul(report, kind);
        return;
    }
    logWarning(kind == kDocSale ? "Have opened paid sale receipt => Call DocumentClose"
                                : "Have opened paid return receipt => Call DocumentClose");
    const int savedTimeout = line.defaultTimeout();
    line.setDefaultTimeout(savedTimeout + ctx().closeTimeoutExtraMs);
    session().applyDefaultTimeout();
    protocol::Result code =
        protocol::DocumentClose(session(), pending(), ctx().cutAfterDocument, kFiscalReceiptClose);
    line.setDefaultTimeout(savedTimeout);
    session().applyDefaultTimeout();

    // Stored when nothing is left open, or when only the printed end waits.
    bool unprinted = false;
    const auto stored = [this, &unprinted](Finding& finding) {
        const auto doc = so::registerDocWord(*this, finding);
        if (!doc) return Outcome::Unknown;
        unprinted = (*doc & kDocAwaitingClose) != 0;
        return unprinted || (*doc & kDocTypeMask) == 0 ? Outcome::Done : Outcome::NotDone;
    };
    if (registerRefused(code)) {
        // Paper or cover at the last moment: the storage may hold it anyway.
        Finding finding;
        if (stored(finding) != Outcome::Done) {
            logWarning("DocumentClose refused (" + protocol::to_string(code) + ")");
            claimAnnul(report, kind);
            return;
        }
        code = protocol::result::Ok;
    } else {
        Change change;
        change.operation = "ClaimDevice";
        change.command = "DocumentClose";
        change.ask = stored;
        change.closesDocument = true;
        change.insideDocument = false;
        code = confirmChange(*this, code, std::move(change));
    }
    if (code == kOutcomeUnknown) {
        // Asked again before the next state-changing call.
        setPrinterState(fptr::PS_FISCAL_RECEIPT_ENDING);
        report.add(std::string(kAtClaim.view()) + std::string(kLeftOpen.view()) +
                       std::string(kindText(kind)) + std::string(kCloseUnknown.view()),
                   kSueEarlierUnknown);
        return;
    }
    if (code != protocol::result::Ok) {
        claimAnnul(report, kind);
        return;
    }
    Finding finding;
    const auto number = lastFiscalDocument(*this, finding);
    std::string text = std::string(kAtClaim.view()) + std::string(kLeftOpen.view()) +
                       std::string(kindText(kind)) + std::string(kCompleted.view()) +
                       (number ? std::to_string(*number) : std::string("?"));
    if (unprinted) {
        unsettled().printedEndPending = true;
        text += kStoredUnprinted.view();
    }
    logWarning("The paid receipt left open was completed (" + finding.how + ")");
    setPrinterState(fptr::PS_MONITOR);
    report.add(std::move(text), kSueReceiptCompleted);
}

void TSOZirok::claimReadSettings() {
    protocol::RegisterLink& line = link();
    protocol::ClearTable5Bit1(session());
    constexpr int kOkpServerTable = 94;
    constexpr int kOismServerTable = 204;
    if (const auto ms = secondsSettingMs(session(), kOkpServerTable)) {
        line.setOkpServerTimeout(*ms);
        logInfo("OkpServerTimeout=" + std::to_string(*ms));
    }
    if (const auto ms = secondsSettingMs(session(), kOismServerTable)) {
        line.setOismServerTimeout(*ms);
        logInfo("OismServerTimeout=" + std::to_string(*ms));
    }
}

void TSOZirok::claimReadIdentity() {
    factoryNumber_.clear();
    protocol::FrameBuffer answer{};
    if (protocol::GetDeviceInfo(session(), 1, answer) == protocol::result::Ok)
        factoryNumber_ = protocol::fromDeviceText(protocol::answerText(answer, 1));
    std::optional<std::int64_t> firmware;
    if (protocol::GetDeviceInfo(session(), 2, answer) == protocol::result::Ok)
        firmware = protocol::parseInteger(protocol::answerText(answer, 1));
    if (firmware && *firmware >= std::numeric_limits<std::int32_t>::min() &&
        *firmware <= std::numeric_limits<std::int32_t>::max())
        firmwareVersion_ = static_cast<std::int32_t>(*firmware);
    else
        logInfo("FirmWare ver. used as default - 560");

    logInfo("PropertyNumber[PIDXFptr_PrinterState] = " + std::to_string(printerState()));
    const std::string description =
        "ZIROK OPOS Driver (FirmWare ver." + std::to_string(firmwareVersion_) + ") on " + port();
    props_.setString(pidx::DeviceDescription, platform::ansiToWide(description));
    logInfo("CommonPropertyString[PIDX_DeviceDescription] = '" + description + "'");
}

std::int32_t TSOZirok::ClaimDevice(std::int32_t timeout) {
    MethodTrace trace(*this, "ClaimDevice");
    trace.arg("TimeOut", timeout);
    logInfo("Call ClearError");
    resetErrorState();

    ClaimPlan plan;
    plan.answerMs = link().defaultTimeout();
    // A positive time-out bounds the search for the register; 0 and
    // OPOS_FOREVER (-1) wait on nobody else, so only each step's own
    // time-out applies.
    if (timeout > 0)
        plan.deadline = platform::monotonicMillis() + static_cast<std::uint64_t>(timeout);
    if (const auto refused = claimChoosePort(plan)) return trace.withoutEnd(*refused);

    if (!claimSearch(plan)) {
        results_.fail(opos::E_NOEXIST, opos::E_NOHARDWARE, fptr::EL_FATAL, kNotFound.view());
        logError(kNotFoundTrace.view());
        return trace.withoutEnd(opos::E_EXTENDED);
    }

    logInfo("Port " + port() + " has opened");
    // The register found may not be the one of an earlier claim.
    receipt_.dataExtras = OpenReceipt::DataExtras::Unknown;
    logInfo("Status.fatal=" + std::to_string(status_.fatal));
    logInfo("Status.flags=" + std::to_string(status_.flags));
    logInfo("Status.doc=" + std::to_string(status_.doc));

    ClaimReport report;
    if (const auto earlier = settleAtClaim(*this)) {
        switch (earlier->outcome) {
            case Outcome::Done:
                report.add(std::string(kEarlierHead.view()) + earlier->operation +
                               std::string(kEarlierDone.view()),
                           kSueEarlierDone);
                break;
            case Outcome::NotDone:
                report.add(std::string(kEarlierHead.view()) + earlier->operation +
                               std::string(kEarlierNotDone.view()),
                           kSueEarlierNotDone);
                break;
            case Outcome::Unknown:
                report.add(std::string(kEarlierUnknownHead.view()) + earlier->operation +
                               std::string(kEarlierUnknown.view()),
                           kSueEarlierUnknown);
                break;
        }
    }
    claimRecover(report);
    claimReadSettings();
    claimReadIdentity();

    const std::int32_t result = GetSystemError(protocol::result::Ok);
    // The claim succeeded; what it did on the way is the health text until
    // the next call, and a status update each.
    if (!report.texts.empty()) {
        std::string text;
        for (const std::string& line : report.texts) {
            if (!text.empty()) text += "\r\n";
            text += line;
        }
        props_.setString(pidx::CheckHealthText, platform::ansiToWide(text));
        logWarning("CheckHealthText := '" + text + "'");
    }
    for (const std::int32_t update : report.updates) sendStatusUpdate(update);
    return result;
}

}  // namespace zirok::so
