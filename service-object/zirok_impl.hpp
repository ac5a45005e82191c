#pragma once
// TSOZirok: the OPOS FiscalPrinter and CashDrawer service object. Typed OPOS
// methods over the register protocol; the adapters (dispatch on POSIX, COM on
// Windows) call these. Each method group lives in its own source file.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation.hpp"
#include "protocol/param_buffer.hpp"
#include "protocol/result_codes.hpp"
#include "protocol/status.hpp"
#include "service-object/call_result.hpp"
#include "service-object/device_options.hpp"
#include "service-object/open_receipt.hpp"
#include "service-object/property_store.hpp"
#include "service-object/receipt_view.hpp"
#include "service-object/service_context.hpp"
#include "service-object/state_change.hpp"

namespace zirok::logging {
class TLogger;
}

namespace zirok::so {

// A failure that must fail the OPOS call as a call (the COM exception path):
// the adapter turns it into a failed call carrying the message.
class CallFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The marking code of the item being sold and the answer of its last
// validation: they belong to the instance and stay until changed.
struct MarkCodeInstanceValues {
    std::string receiptMarkCode;  // 8-bit, passed to the register byte for byte
    std::string validationBuffer;
};

class TSOZirok {
  public:
    // `shared` is what this instance shares with the others of the process:
    // the process-wide one, unless a test hands it its own.
    explicit TSOZirok(ServiceContext& shared = context());
    ~TSOZirok();
    TSOZirok(const TSOZirok&) = delete;
    TSOZirok& operator=(const TSOZirok&) = delete;

    // --- lifecycle (lifecycle.cpp, claim.cpp) ---
    std::int32_t OpenService(const std::u16string& deviceClass, const std::u16string& deviceName,
                             std::shared_ptr<platform::Dispatch> controlObject);
    std::int32_t ClaimDevice(std::int32_t timeout);
    std::int32_t ReleaseDevice();
    std::int32_t CloseService();
    std::int32_t COFreezeEvents(bool freeze);

    // --- properties and results (properties.cpp, health.cpp) ---
    // `callerValue` is what the caller passed in the out-and-return slot; it
    // comes back for the indexes that return nothing.
    std::int32_t GetPropertyNumber(std::int32_t index, std::int32_t callerValue = 0);
    std::u16string GetPropertyString(std::int32_t index);
    void SetPropertyNumber(std::int32_t index, std::int32_t number);
    void SetPropertyString(std::int32_t index, const std::u16string& text);
    std::int32_t CheckHealth(std::int32_t level);
    std::int32_t ClearError();

    // --- data queries (data_queries.cpp) ---
    std::int32_t GetData(std::int32_t dataItem, std::int32_t& optArgs, std::u16string& data);
    std::int32_t GetDate(std::u16string& date);
    std::int32_t GetTotalizer(std::int32_t vatId, std::int32_t optArgs, std::u16string& data);
    std::int32_t GetVatEntry(std::int32_t vatId, std::int32_t optArgs, std::int32_t& vatRate);

    // --- fiscal receipts (receipts*.cpp) ---
    std::int32_t BeginFiscalReceipt(bool printHeader);
    std::int32_t EndFiscalReceipt(bool printHeader);
    std::int32_t PrintRecItem(const std::u16string& description, std::int64_t price,
                              std::int32_t quantity, std::int32_t vatInfo, std::int64_t unitPrice,
                              const std::u16string& unitName);
    std::int32_t PrintRecItemAdjustment(std::int32_t adjustmentType,
                                        const std::u16string& description, std::int64_t amount,
                                        std::int32_t vatInfo);
    std::int32_t PrintRecSubtotal(std::int64_t amount);
    std::int32_t PrintRecSubtotalAdjustment(std::int32_t adjustmentType,
                                            const std::u16string& description, std::int64_t amount);
    std::int32_t PrintRecTotal(std::int64_t total, std::int64_t payment,
                               const std::u16string& description);
    std::int32_t PrintRecVoid(const std::u16string& description);
    std::int32_t PrintRecVoidItem(const std::u16string& description, std::int64_t amount,
                                  std::int32_t quantity, std::int32_t adjustmentType,
                                  std::int64_t adjustment, std::int32_t vatInfo);
    std::int32_t PrintRecRefundVoid(const std::u16string& description, std::int64_t amount,
                                    std::int32_t vatInfo);
    std::int32_t PrintRecMessage(const std::u16string& message);
    // Records when the fiscal storage's verification keys were last found due.
    void UpdateFnKeysDate();

    // --- reports, non-fiscal output, settings and drawer (reports*.cpp, settings*.cpp) ---
    std::int32_t PrintXReport();
    std::int32_t PrintZReport();
    std::int32_t PrintReport(std::int32_t reportType, const std::u16string& startNum,
                             const std::u16string& endNum);
    std::int32_t PrintperiodicTotalsReport(const std::u16string& date1,
                                           const std::u16string& date2);
    std::int32_t ResetPrinter();
    std::int32_t BeginNonFiscal();
    std::int32_t PrintNormal(std::int32_t station, const std::u16string& data);
    std::int32_t EndNonFiscal();
    std::int32_t PrintRecCash(std::int64_t amount);
    std::int32_t SetDate(const std::u16string& date);
    std::int32_t SetHeaderLine(std::int32_t lineNumber, const std::u16string& text,
                               bool doubleWidth);
    std::int32_t SetTrailerLine(std::int32_t lineNumber, const std::u16string& text,
                                bool doubleWidth);
    std::int32_t SetPOSID(const std::u16string& posId, const std::u16string& cashierId);
    std::int32_t SetStoreFiscalID(const std::u16string& id);
    std::int32_t SetVatValue(std::int32_t vatId, const std::u16string& vatValue);
    std::int32_t SetVatTable();
    std::int32_t OpenDrawer();
    std::int32_t WaitForDrawerClose(std::int32_t timeout, std::int32_t beepFrequency,
                                    std::int32_t beepDuration, std::int32_t beepDelay);
    // Not supported: each answers 106 and does nothing else.
    std::int32_t BeginFiscalDocument(std::int32_t documentAmount);
    std::int32_t EndFiscalDocument();
    std::int32_t PrintFiscalDocumentLine(const std::u16string& documentLine);
    std::int32_t BeginFixedOutput(std::int32_t station, std::int32_t documentType);
    std::int32_t PrintFixedOutput(std::int32_t documentType, std::int32_t lineNumber,
                                  const std::u16string& data);
    std::int32_t EndFixedOutput();
    std::int32_t BeginInsertion(std::int32_t timeout);
    std::int32_t EndInsertion();
    std::int32_t BeginRemoval(std::int32_t timeout);
    std::int32_t EndRemoval();
    std::int32_t BeginItemList(std::int32_t vatId);
    std::int32_t EndItemList();
    std::int32_t BeginTraining();
    std::int32_t EndTraining();
    std::int32_t PrintDuplicateReceipt();
    std::int32_t PrintPowerLossReport();
    std::int32_t PrintRecItemFuel(const std::u16string& description, std::int64_t price,
                                  std::int32_t quantity, std::int32_t vatInfo,
                                  std::int64_t unitPrice, const std::u16string& unitName,
                                  std::int64_t specialTax, const std::u16string& specialTaxName);
    std::int32_t PrintRecItemFuelVoid(const std::u16string& description, std::int64_t price,
                                      std::int32_t vatInfo, std::int64_t specialTax);
    std::int32_t PrintRecNotPaid(const std::u16string& description, std::int64_t amount);
    std::int32_t PrintRecPackageAdjustment(std::int32_t adjustmentType,
                                           const std::u16string& description,
                                           const std::u16string& vatAdjustment);
    std::int32_t PrintRecPackageAdjustVoid(std::int32_t adjustmentType,
                                           const std::u16string& vatAdjustment);
    std::int32_t PrintRecRefund(const std::u16string& description, std::int64_t amount,
                                std::int32_t vatInfo);
    std::int32_t PrintRecSubtotalAdjustVoid(std::int32_t adjustmentType, std::int64_t amount);
    std::int32_t PrintrecTaxID(const std::u16string& taxId);
    std::int32_t ClearOutput();
    std::int32_t ClearInput();
    std::int32_t CompareFirmwareVersion(const std::u16string& firmwareFileName,
                                        std::int32_t& result);
    std::int32_t UpdateFirmware(const std::u16string& firmwareFileName);
    std::int32_t ResetStatistics(const std::u16string& statisticsBuffer);
    std::int32_t RetrieveStatistics(std::u16string& statisticsBuffer);
    std::int32_t UpdateStatistics(const std::u16string& statisticsBuffer);
    std::int32_t SetCurrency(std::int32_t newCurrency);
    std::int32_t VerifyItem(const std::u16string& itemName, std::int32_t vatId);

    // The barcode escape ESC "|" <symbology> <marker> <data>, shared with
    // PrintRecMessage. False when `text` (Windows-1251) is not one; else true
    // with the call's result in `result`. `upcFromSettings` gives UPC-A the
    // configured sizes instead of its fixed ones; `inDocument` lets package
    // mode skip the answer.
    bool printBarcodeEscape(const std::string& text, bool upcFromSettings, bool inDocument,
                            std::int32_t& result);

    // --- vendor commands (directio*.cpp) ---
    std::int32_t DirectIO(std::int32_t command, std::int32_t& data, std::u16string& text);

    // --- result protocol shared by every method group (results.cpp) ---
    void resetErrorState();
    // A method that succeeded: its result properties say so, whatever an
    // earlier call left in them; the device state is not touched.
    std::int32_t succeeded();
    // Maps a register or link code to the OPOS result, sets the result
    // properties, traces and raises SOError.
    std::int32_t GetSystemError(protocol::Result code);
    std::int32_t wrongState(bool withText = true);
    std::int32_t notSupported(const std::string& text = {});

    // --- operations for the other groups (lifecycle.cpp) ---
    std::int32_t RefreshStatus();
    // The paper check; a failing status command comes back as its own number.
    std::int32_t CheckPaper();
    void sendStatusUpdate();
    // A status update carrying `status` in place of the printer state: the
    // claim's documented codes for what it did to a document left open.
    void sendStatusUpdate(std::int32_t status);
    // The failure of a call that needs the working day the register refused
    // to start: the register's code, with words saying what to do.
    std::int32_t workDayRefused(protocol::Result code);
    static std::string workDayRefusalText(protocol::Result code);
    void sendError(std::int32_t resultCode, std::int32_t extended, std::int32_t level);
    // Whether the control object is owed an event now (see lifecycle.cpp).
    bool eventsWanted() const;
    void raiseEvent(platform::DispId id, std::vector<std::int32_t> numbers);
    void deliverEvent(platform::DispId id, const std::vector<std::int32_t>& numbers);

    // --- tracing: Windows-1251 texts; nothing happens when tracing is off ---
    void logInfo(std::string_view text);
    void logWarning(std::string_view text);
    void logError(std::string_view text);
    bool tracing() const { return logger_ != nullptr; }

    // --- state other groups read and write ---
    PropertyStore& props() { return props_; }
    // ResultCode, ResultCodeExtended, the error level and words of the call.
    CallResult& results() { return results_; }
    ServiceContext& ctx() { return ctx_; }
    protocol::RegisterLink& link() { return ctx_.link; }
    // This device's conversation with the register: its port on the shared link.
    protocol::RegisterSession& session() { return session_; }
    const std::string& port() const { return session_.port(); }
    protocol::PendingValues& pending() { return ctx_.pending; }
    const protocol::Status& lastStatus() const { return status_; }
    UnsettledChange& unsettled() { return receipt_.unsettled; }
    const std::u16string& deviceName() const { return deviceName_; }
    // The marking code of the item being sold, kept for its commands.
    MarkCodeInstanceValues& markCode() { return markCode_; }
    // The trace client of this instance; null while tracing is off.
    logging::TLogger* logger() const { return logger_.get(); }

    // 106 naming `field` when `text` holds a byte the request guard would
    // refuse in a field of `kind` (always STX and ETX; FS and other control
    // bytes as the kind says); nothing when the text may be sent. Where a
    // call keeps a text for a later command, or sends several frames, this
    // refuses it before anything happens; every other text meets the same
    // guard in the request itself.
    std::optional<std::int32_t> refuseFramingBytes(
        std::string_view field, std::string_view text,
        protocol::TextKind kind = protocol::TextKind::Plain);
    // `value` in 1/10000 as text with `decimals` places, rounded half away from
    // zero; `grouped` puts "," between thousands, `trimmed` drops trailing zeros.
    static std::string receiptAmountText(std::int64_t value, int decimals, bool grouped,
                                         bool trimmed = false);

    // The receipt the application is building, and how the device is set up.
    OpenReceipt& receipt() { return receipt_; }
    const OpenReceipt& receipt() const { return receipt_; }
    DeviceOptions& options() { return options_; }
    const DeviceOptions& options() const { return options_; }

    std::int32_t printerState() const;
    void setPrinterState(std::int32_t state);

  protected:
    // The steps of ClaimDevice (claim.cpp): which port, finding the register,
    // bringing it back to a known state, and what it says about itself.
    struct ClaimPlan;
    // What the claim did to a document or an operation left behind, for the
    // application to read once the claim returns.
    struct ClaimReport;
    // The failure result when no port can be tried at all; nothing otherwise.
    std::optional<std::int32_t> claimChoosePort(ClaimPlan& plan);
    std::int32_t claimFailWithoutPort(std::string_view text);
    // One connection and status query on the session's port; a failed try is traced
    // in words and disconnected.
    protocol::Result claimTryPort(const ClaimPlan& plan, std::int32_t baud, bool searching,
                                  bool handshake, int answerMs);
    // The chosen port first, then, when searching, every port at every speed.
    bool claimSearch(const ClaimPlan& plan);
    void claimRecover(ClaimReport& report);
    // A fully paid receipt left open: closed, so the buyer's receipt is issued.
    void claimCompletePaid(ClaimReport& report, std::int64_t kind);
    void claimAnnul(ClaimReport& report, std::int64_t kind);
    void claimReadSettings();
    void claimReadIdentity();

    ServiceContext& ctx_;
    protocol::RegisterSession session_;  // names the port, upper case, COMn

    // Instance state; the receipt and report groups add theirs beside it.
    PropertyStore props_;
    CallResult results_{props_};
    std::u16string deviceName_ = u"Zirok";
    std::u16string deviceClass_;
    std::int32_t firmwareVersion_ = 560;
    std::string factoryNumber_;  // Windows-1251
    std::shared_ptr<platform::Dispatch> controlObject_;
    std::shared_ptr<platform::Dispatch> drawerControlObject_;
    // Events raised while the control object froze them, in order: the
    // callback's DISPID and its by-value arguments.
    std::vector<std::pair<platform::DispId, std::vector<std::int32_t>>> heldEvents_;
    // The host wrote DataEventEnabled itself, so that property alone decides.
    bool dataEventsChosen_ = false;
    std::unique_ptr<logging::TLogger> logger_;
    MarkCodeInstanceValues markCode_;
    protocol::Status status_;  // the last GetStatus answer
    DeviceOptions options_;
    OpenReceipt receipt_;

    // Shared steps of the receipt methods.
    std::int32_t receiptWrongStateWithExit();
    void receiptStateFromDoc(std::int64_t doc);
    std::int32_t receiptPresetAdjustment(std::string_view number, bool subtotalFirst);
    void receiptSummaryBlock();
    // The paper check with its failure passed through the error mapper.
    std::int32_t receiptCheckPaper();
    // 106 naming `field` and the control byte it may not carry.
    std::int32_t refuseControlByte(std::string_view field, unsigned char byte);
    // 106 naming `field` when `text` has more than `limit` bytes, the most the
    // register takes in that field; nothing when it fits.
    std::optional<std::int32_t> refuseLongText(std::string_view field, std::string_view text,
                                               std::size_t limit);
    // 106 naming `field` and the value of it the register would refuse.
    std::int32_t refuseValue(std::string_view field, std::string_view value);
    // A discount or surcharge on the receipt (`percentage` or a sum) that the
    // register would refuse, answered as it would answer; nothing when it may
    // be sent.
    std::optional<std::int32_t> refuseReceiptAdjustment(bool percentage, bool discount,
                                                        std::int64_t amount);

    // What the register holds of the open receipt (its receipt data request 1).
    // The paid sum and the line count only from a register found to answer them.
    struct RegisterReceipt {
        std::int64_t total = 0;
        std::int64_t discounts = 0;
        std::int64_t surcharges = 0;
        std::optional<std::int64_t> paid;
        std::optional<std::int64_t> lines;
    };
    protocol::Result readRegisterReceipt(RegisterReceipt& receipt);
    // Right after a receipt opens: whether the register answers the extras.
    void receiptDetectExtras();
    // In package mode, before the closing steps: any error the register held
    // back comes out through the mapper, and a receipt that differs from what
    // the application built fails the call. 0 when they agree.
    std::int32_t receiptCheckRegisterView(const RegisterReceipt& receipt);
    // A failure that leaves the receipt open for the application to void.
    std::int32_t receiptMismatch(const std::string& text);

    // After a state-changing command ended with a line result (its answer was
    // lost, damaged or not its own), asks the register what happened instead
    // of sending the command again: `ask` tells whether the command was
    // carried out and fills in how that was found. The result is 0 when it
    // was, the line result otherwise.
    enum class Carried { Yes, No, Unknown };
    protocol::Result reconcileLost(protocol::Result code, std::string_view command,
                                   const std::function<Carried(std::string& how)>& ask);
    // The result of a discount or surcharge of `kept` (whole kopecks, as the
    // register works it out) on the receipt, confirmed with the register when
    // its answer was lost, and kept in the driver's view.
    protocol::Result receiptAdjustmentTaken(protocol::Result code, std::string_view command,
                                            bool discount, std::int64_t kept);
    // A void of `quantity` of the line `name` at `priceMillionths`, sent and
    // followed in the driver's view.
    protocol::Result receiptVoidLine(const std::string& name, std::int32_t vatInfo,
                                     std::int64_t priceMillionths, std::int64_t quantity);
    // PrintRecSubtotal; `compare` with CheckTotal on (the application's own
    // call, not the one an adjustment makes first).
    std::int32_t receiptSubtotal(std::int64_t amount, bool compare);
    // With CheckTotal: the application's `total` against the register's.
    std::int32_t receiptCheckTotal(std::int64_t total, const RegisterReceipt& held);
    // The end of a successful EndFiscalReceipt.
    std::int32_t receiptClosed();

    // --- report and settings state (reports*.cpp, settings*.cpp) ---
};

}  // namespace zirok::so
