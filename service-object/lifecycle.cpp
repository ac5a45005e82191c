// Opening and closing the service, releasing the device, the two events into
// the control object, and the status checks the document groups run first.
#include <optional>
#include <string>
#include <vector>

#include "interfaces/opos_constants.hpp"
#include "interfaces/zirok_identity.hpp"
#include "logging/client/logger.hpp"
#include "platform/ansi_text.hpp"
#include "platform/ascii_case.hpp"
#include "platform/registry.hpp"
#include "platform/system.hpp"
#include "platform/ui_hooks.hpp"
#include "platform/unicode_text.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/codepage.hpp"
#include "protocol/commands.hpp"
#include "service-object/device_key.hpp"
#include "service-object/error_text.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

using platform::Windows1251Literal;

constexpr Windows1251Literal kKeyMissingHead{u8"Не найдено устройтво "};
constexpr Windows1251Literal kKeyMissingTail{u8" в реестре"};
constexpr Windows1251Literal kAdministrator{u8"Администратор"};

constexpr std::int32_t kDefaultBaudRate = 57600;
constexpr std::int32_t kMinTimeoutSeconds = 3;
constexpr std::int32_t kMaxTimeoutSeconds = 30;

constexpr protocol::Result kClockTooFarOff{11};
constexpr Windows1251Literal kClockOffText{
    u8"Рабочий день ККТ не начат: часы ККТ и компьютера расходятся больше чем на 8 минут. "
    u8"Исправьте время компьютера или установите время ККТ (SetDate) и повторите"};
constexpr Windows1251Literal kWorkDayRefusedHead{
    u8"Рабочий день ККТ не начат: ККТ отказала в начале работы, код "};

constexpr platform::DispId kDispIdSOError = 3;
constexpr platform::DispId kDispIdSOStatusUpdate = 5;

// A decimal integer with an optional sign, nothing around it, within 32 bits.
std::optional<std::int32_t> parseInt32(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 0x80000000LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The Debug value: an integer switches tracing by being non-zero, a text by
// being "1"; any other type leaves the switch as it is.
void readDebugSwitch(const platform::RegistryKey& key, bool& loggingOn) {
    switch (key.valueType("Debug")) {
        case platform::RegistryType::Integer:
            loggingOn = key.readInteger("Debug") != 0;
            break;
        case platform::RegistryType::String:
            loggingOn = key.readString("Debug") == "1";
            break;
        default:
            break;
    }
}

}  // namespace

std::int32_t TSOZirok::OpenService(const std::u16string& deviceClass,
                                   const std::u16string& deviceName,
                                   std::shared_ptr<platform::Dispatch> controlObject) {
    ServiceContext& shared = ctx();
    options_.paymentTypeMap.clear();
    heldEvents_.clear();
    shared.loggingOn = true;
    resetErrorState();
    std::int32_t result = opos::SUCCESS;
    options_.autoZ = false;

    if (deviceClass == u"FiscalPrinter") {
        controlObject_ = controlObject;
        props_.setNumber(pidx::FreezeEvents, controlObject_ ? 0 : 1);
    } else if (deviceClass == u"CashDrawer") {
        drawerControlObject_ = controlObject;
        props_.setNumber(pidx::FreezeEvents, drawerControlObject_ ? 0 : 1);
    }

    deviceName_ = deviceName;
    deviceClass_ = deviceClass;
    props_.setNumber(pidx::Claimed, 0);

    const platform::RegistryStore store = platform::registry();
    const std::u16string keyPath = deviceKeyPath(deviceName_);
    try {
        if (auto key = store.openKey(platform::RegistryHive::LocalMachine, keyPath)) {
            readDebugSwitch(*key, shared.loggingOn);
            // Any logger of an earlier opening goes: this opening's Debug
            // value alone decides whether there is one.
            if (shared.currentLogger == logger_.get()) {
                shared.link.setTrafficLog(nullptr);
                shared.currentLogger = nullptr;
            }
            logger_.reset();
            if (shared.loggingOn) {
                logger_ = std::make_unique<logging::TLogger>();
                logger_->AddInstance("OPOSZirok_" +
                                     platform::formatShortDate(platform::localNow()));
                shared.currentLogger = logger_.get();
                shared.link.setTrafficLog(logger_.get());
                logger_->Open();
            }

            if (key->valueType("Timeout") == platform::RegistryType::Integer) {
                const std::int32_t seconds = key->readInteger("Timeout");
                if (seconds >= kMinTimeoutSeconds && seconds <= kMaxTimeoutSeconds)
                    shared.link.setDefaultTimeout(seconds * 1000);
            }
            if (key->valueExists("AutoZ")) options_.autoZ = key->readBool("AutoZ");
            if (key->valueExists("CodePage")) {
                const std::string codePage = key->readString("CodePage");
                if (codePage == "866") shared.link.setConversionSetting(false);
                if (codePage == "1251") shared.link.setConversionSetting(true);
            }
            // A technician's way past a register whose receipt figures the
            // driver cannot follow; everything else stays as it is.
            switch (key->valueType("CheckRegisterReceipt")) {
                case platform::RegistryType::Integer:
                    options_.registerViewCheck = key->readInteger("CheckRegisterReceipt") != 0;
                    break;
                case platform::RegistryType::String:
                    options_.registerViewCheck = key->readString("CheckRegisterReceipt") != "0";
                    break;
                default:
                    options_.registerViewCheck = true;
                    break;
            }
            if (key->valueType("PackageMode") == platform::RegistryType::Integer)
                shared.link.setPackageMode(key->readInteger("PackageMode") != 0);
            session_.setPort(platform::upperAscii(key->readString("Port")));
            shared.baudRate = parseInt32(key->readString("BaudRate")).value_or(kDefaultBaudRate);

            options_.cashierName = protocol::toDeviceText(kAdministrator.view());
            logInfo("OpenService Ok!");
            logInfo("Driver version: " + std::string(interfaces::kDriverVersion));
        } else {
            std::u16string text = platform::ansiToWide(kKeyMissingHead.view()) + deviceName_ +
                                  platform::ansiToWide(kKeyMissingTail.view());
            // A damaged store file loses keys; the technician needs the file
            // and the line, not only the key that went missing with them.
            if (const std::string damage = store.damage(); !damage.empty())
                text += u" (" + platform::utf8ToWide(damage).value_or(u"") + u")";
            results_.setText(text);
            results_.setCode(opos::E_NOEXIST);
            results_.setLevel(fptr::EL_FATAL);
            result = opos::E_NOEXIST;
        }

        if (auto pays = store.openKey(platform::RegistryHive::LocalMachine, keyPath + u"\\Pays")) {
            for (const std::u16string& name : pays->valueNames()) {
                std::string entry = platform::wideToAnsi(name);
                if (pays->valueType(name) == platform::RegistryType::Integer)
                    entry += "=" + std::to_string(pays->readInteger(name));
                options_.paymentTypeMap.push_back(std::move(entry));
            }
        }
    } catch (const platform::RegistryError& e) {
        platform::messageBox(e.message(), u"Zirok", platform::mb::kOk | platform::mb::kIconError);
    }
    return result;
}

std::int32_t TSOZirok::ReleaseDevice() {
    session().disconnect();
    props_.setNumber(pidx::Claimed, 0);
    return succeeded();
}

std::int32_t TSOZirok::CloseService() {
    // Closing writes no End line: the trace goes with it.
    logInfo("Begin CloseService");
    options_.paymentTypeMap.clear();
    // Held events belong to the control object that is letting go.
    heldEvents_.clear();
    ServiceContext& shared = ctx();
    if (logger_ && shared.currentLogger == logger_.get()) {
        shared.link.setTrafficLog(nullptr);
        shared.currentLogger = nullptr;
    }
    logger_.reset();
    return opos::SUCCESS;
}

std::int32_t TSOZirok::COFreezeEvents(bool freeze) {
    props_.setNumber(pidx::FreezeEvents, freeze ? -1 : 0);
    // Thawed: what was held goes out in the order it was raised. Events a
    // handler raises meanwhile queue behind them; a handler that freezes
    // again holds the rest once more.
    while (props_.number(pidx::FreezeEvents) == 0 && !heldEvents_.empty()) {
        auto [id, numbers] = std::move(heldEvents_.front());
        heldEvents_.erase(heldEvents_.begin());
        deliverEvent(id, numbers);
    }
    return opos::SUCCESS;
}

// A host that wrote DataEventEnabled gets events only while it is 1. The
// OPOS fiscal-printer and cash-drawer control objects have no such property,
// so a host behind them never writes it: it gets the events of its device
// while that device is enabled, as OPOS delivers events to enabled devices.
bool TSOZirok::eventsWanted() const {
    if (!controlObject_) return false;
    if (props_.number(pidx::DataEventEnabled) == 1) return true;
    return !dataEventsChosen_ && props_.number(pidx::DeviceEnabled) == 1;
}

void TSOZirok::sendStatusUpdate() {
    sendStatusUpdate(printerState());
}

void TSOZirok::sendStatusUpdate(std::int32_t status) {
    if (eventsWanted()) raiseEvent(kDispIdSOStatusUpdate, {status});
}

void TSOZirok::sendError(std::int32_t resultCode, std::int32_t extended, std::int32_t level) {
    if (eventsWanted()) raiseEvent(kDispIdSOError, {resultCode, extended, level});
}

// While events are frozen they wait rather than being lost, and so does an
// event raised while older ones still wait: the control object hears them
// when it thaws them, in order.
void TSOZirok::raiseEvent(platform::DispId id, std::vector<std::int32_t> numbers) {
    if (props_.number(pidx::FreezeEvents) != 0 || !heldEvents_.empty()) {
        heldEvents_.emplace_back(id, std::move(numbers));
        return;
    }
    deliverEvent(id, numbers);
}

// A control object that fails the call changes nothing for the method that
// raised the event.
void TSOZirok::deliverEvent(platform::DispId id, const std::vector<std::int32_t>& numbers) {
    const auto control = controlObject_;  // a handler may close the service
    if (!control) return;
    std::vector<platform::Variant> args;
    for (std::int32_t n : numbers) args.emplace_back(n);
    // The control object may write its error response here; it is not used.
    platform::Variant response(std::int32_t{0});
    if (id == kDispIdSOError) args.push_back(platform::Variant::byRef(response));
    try {
        control->invoke(id, platform::kInvokeMethod, args);
    } catch (const platform::AutomationError&) {
    }
}

std::int32_t TSOZirok::RefreshStatus() {
    const protocol::Result code = protocol::GetStatus(session(), status_);
    if (code != protocol::result::Ok) return GetSystemError(code);
    switch (status_.doc & 0x0F) {
        case 0:
            setPrinterState(fptr::PS_MONITOR);
            break;
        case 1:
            setPrinterState(fptr::PS_NONFISCAL);
            break;
        default:
            break;
    }
    // A refusal to start the working day is the reason every document after
    // it fails: said here, in words, rather than by the register's refusal
    // of the document. A lost answer says nothing; the next command will.
    protocol::Result started = protocol::result::Ok;
    if (status_.fatal > 0 && (status_.flags & 0x40) != 0) started = protocol::StartWork(session());
    if (status_.flags > 0 && (status_.flags & 0x01) != 0) started = protocol::StartWork(session());
    if (registerRefused(started)) return workDayRefused(started);
    return opos::SUCCESS;
}

std::string TSOZirok::workDayRefusalText(protocol::Result code) {
    if (code == kClockTooFarOff) return std::string(kClockOffText.view());
    return std::string(kWorkDayRefusedHead.view()) + protocol::to_string(code);
}

std::int32_t TSOZirok::workDayRefused(protocol::Result code) {
    const std::string text = workDayRefusalText(code);
    logError(text);
    const std::int32_t result = GetSystemError(code);
    results_.setText(text);
    return result;
}

std::int32_t TSOZirok::CheckPaper() {
    std::int64_t flags = 0;
    std::string message;
    const protocol::Result code = protocol::GetPrinterStatus(session(), flags, message);
    // The status command's own failure goes back unmapped, as its number.
    if (code != protocol::result::Ok) return code.value();
    if (flags == 0) return opos::SUCCESS;
    constexpr protocol::Result kPrinterNotReady{9};
    constexpr protocol::Result kPaperOut{8};
    if (flags & 0x04) return GetSystemError(kPrinterNotReady);
    if (flags & 0x02) return GetSystemError(kPaperOut);
    return GetSystemError(protocol::result::Ok);
}

}  // namespace zirok::so
