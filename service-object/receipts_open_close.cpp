// Opening and closing a fiscal receipt: the shift-opening key check, the
// automatic Z report on an overdue shift, and the delayed-total close.
#include <cstdio>
#include <filesystem>
#include <string>

#include "interfaces/opos_constants.hpp"
#include "logging/client/log_folder.hpp"
#include "logging/client/logger.hpp"
#include "platform/ansi_text.hpp"
#include "platform/clock.hpp"
#include "platform/system.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/receipt_amounts.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

using platform::Windows1251Literal;

// Windows-1251 literals. All but the first label the summary block. The first is quoted in the
// wrong-state log message.
constexpr Windows1251Literal kWrongStateText{u8"Неверное состояние фискального принтера"};
constexpr Windows1251Literal kRounding{u8"Округление:"};
constexpr Windows1251Literal kSubtotal{u8"  Подытог:"};
constexpr Windows1251Literal kCash{u8"Наличными:"};
constexpr Windows1251Literal kTotal{u8"  Итог:"};
constexpr Windows1251Literal kElectronic{u8"Электронными:"};
constexpr Windows1251Literal kChange{u8"  Сдача:"};

// Receipt type values compared with FiscalReceiptType. Only these four open a document in
// BeginFiscalReceipt.
constexpr std::int32_t kFptrRtCashIn = 1;
constexpr std::int32_t kFptrRtCashOut = 2;
constexpr std::int32_t kFptrRtSales = 4;
constexpr std::int32_t kFptrRtRefund = 7;
constexpr std::int32_t kCapAdditionalHeader = pidx::Fptr(544);
// A DocumentOpen result that, with autoZ set, is answered by a Z report and a second open.
constexpr protocol::Result kShiftOver24Hours{10};
constexpr int kKeyStateRequest = 52;
constexpr int kFiscalReceiptClose = 5;
// Bit 7 of the document word. closeOutcome counts it as a stored receipt whose printed end is
// still pending.
constexpr std::int64_t kDocAwaitingClose = 0x80;
// After either of these two close results, the register may already hold the receipt, so
// EndFiscalReceipt asks it before reporting.
constexpr protocol::Result kPaperOut{8};
constexpr protocol::Result kPrinterNotReady{9};
// Joined to the log folder with no separator added.
constexpr const char* kKeysDateFile = "fiscal_printer.info";

// Label, spaces, value: `width` characters unless both are already longer.
std::string summaryPart(std::string_view label, const std::string& value, std::size_t width) {
    // For example, "Cash:" with "12.50" at width 26 gets 16 spaces between them. When label and
    // value together reach the width, no space is added.
    std::string part(label);
    if (part.size() + value.size() < width) part.append(width - part.size() - value.size(), ' ');
    return part + value;
}

}  // namespace

// value is in 1/10000 units. It is rounded half away from zero to decimals places on the unsigned
// magnitude. For example, 123456789 with 2 decimals gives (123456789+50)/100 = 1234568, whole
// 12345, fraction 68, so "12345.68", or "12,345.68" when grouped. Trimming drops trailing zeros
// and the point with them. A negative value that rounds to zero prints no minus.
std::string TSOZirok::receiptAmountText(std::int64_t value, int decimals, bool grouped,
                                        bool trimmed) {
    const bool negative = value < 0;
    // Magnitude as unsigned so the most negative value cannot overflow.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::uint64_t divisor = 1;
    for (int i = decimals; i < 4; ++i) divisor *= 10;
    magnitude = (magnitude + divisor / 2) / divisor;
    std::uint64_t unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    std::string whole = std::to_string(magnitude / unit);
    if (grouped)
        for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(at, ",");
    std::string fraction = std::to_string(magnitude % unit);
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    if (trimmed)
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = (negative && magnitude != 0 ? "-" : "") + whole;
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

std::int32_t TSOZirok::receiptWrongStateWithExit() {
    // The result comes from wrongState alone. The message only describes in the log the properties
    // it set, and only when tracing.
    const std::int32_t result = wrongState(true);
    if (!tracing()) return result;
    std::string message = "Exiting and";
    message += "\r\n\tSet Result := OPOS_E_EXTENDED";
    message += "\r\n\tSet CommonPropertyNumber[PIDX_ResultCode] := OPOS_E_EXTENDED";
    message += "\r\n\tSet CommonPropertyNumber[PIDX_ResultCodeExtended] := OPOS_EFPTR_WRONG_STATE";
    message += "\r\n\tSet CommonPropertyString[PIDX_CheckHealthText] := '";
    message += kWrongStateText.view();
    message += "'";
    message +=
        "\r\n\tSet PropertyString[PIDXFptr_ErrorString] := "
        "CommonPropertyString[PIDX_CheckHealthText]";
    logError(message);
    return result;
}

void TSOZirok::UpdateFnKeysDate() {
    MethodTrace trace(*this, "UpdateFnKeysDate");
    // The logger's folder is used when there is a logger, otherwise the current log folder.
    const std::string folder = logger_ ? logger_->LogFolder() : logging::currentLogFolder();
    const std::string path = folder + kKeysDateFile;
    const platform::LocalDateTime now = platform::localNow();
    const std::string line = platform::formatLongTime(now) + " " + platform::formatShortDate(now);
    // Written whole or not at all: a half-written date would read as a
    // different moment to the key update time reader.
    // Without tracing nobody has made the folder yet.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool written = file != nullptr;
    if (file) {
        written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
        written = std::fclose(file) == 0 && written;
    }
    // A failed open, write, close or rename removes the temporary file and only logs. The call
    // itself still returns normally.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        // The date only reminds the technician when the keys were last due;
        // the shift and the document it came with are open on the register,
        // and failing the call would make the application retry them.
        logWarning("Cannot write " + path + "; the key update date is not recorded");
    }
}

std::int32_t TSOZirok::BeginFiscalReceipt(bool printHeader) {
    MethodTrace trace(*this, "BeginFiscalReceipt");
    trace.arg("PrintHeader", printHeader ? "True" : "False");
    resetErrorState();
    if (const auto settled = settleBeforeChange(*this, "BeginFiscalReceipt"))
        return trace.withoutEnd(*settled);

    // Order matters here: fresh status first, then the monitor state, then paper, all before
    // anything is sent.
    if (const std::int32_t refreshed = RefreshStatus(); refreshed != opos::SUCCESS)
        return trace.withoutEnd(refreshed);
    if (printerState() != fptr::PS_MONITOR) return trace.withoutEnd(receiptWrongStateWithExit());
    if (const std::int32_t paper = receiptCheckPaper(); paper != opos::SUCCESS)
        return trace.withoutEnd(paper);

    protocol::Result code = protocol::result::Ok;
    // A DayOpened value of 0 means this document opens the shift. Only then are the key state
    // asked for and the timeout lengthened.
    const bool openingShift = props_.number(pidx::FptrDayOpened) == 0;
    bool keysDue = false;
    const int savedTimeout = link().defaultTimeout();
    if (openingShift) {
        protocol::FrameBuffer answer{};
        code = protocol::MarkCodeRequest(session(), kKeyStateRequest, "0", answer);
        // keysDue is set only from a successful answer whose field 1 is non-zero. A failed request
        // leaves it false.
        if (code == protocol::result::Ok) keysDue = protocol::answerInteger(answer, 1) != 0;
        // The timeout covers DocumentOpen with the extra server time. It is restored at the next
        // shift block whether or not the open succeeded.
        link().setDefaultTimeout(savedTimeout + link().okpServerTimeout());
        session().applyDefaultTimeout();
    }

    const std::int32_t type = props_.number(pidx::FptrFiscalReceiptType);
    int documentType = 0;
    // Cash in and cash out open types 4 and 5 with department 1. Sales and refund open types 2 and
    // 3 with the configured department. Any other type leaves documentType at 0: nothing is opened
    // or confirmed, and an Ok code still leads to opened().
    switch (type) {
        case kFptrRtCashIn:
        case kFptrRtCashOut:
            documentType = type == kFptrRtCashIn ? 4 : 5;
            code = protocol::DocumentOpen(session(), pending(), documentType, 1,
                                          options_.cashierName, options_.storeFiscalNumber);
            break;
        case kFptrRtSales:
        case kFptrRtRefund:
            documentType = type == kFptrRtSales ? 2 : 3;
            code = protocol::DocumentOpen(session(), pending(), documentType, options_.department,
                                          options_.cashierName, options_.storeFiscalNumber);
            break;
        default:
            break;
    }
    // What the driver takes on with the open receipt, now or when a later
    // call finds that the register opened it.
    const auto opened = [this, type] {
        setPrinterState(fptr::PS_FISCAL_RECEIPT);
        sendStatusUpdate();
        if (type == kFptrRtSales || type == kFptrRtRefund) receiptDetectExtras();
        if (props_.number(kCapAdditionalHeader) == 1)
            PrintRecMessage(props_.string(pidx::FptrAdditionalHeader));
        receipt_.itemCount = 0;
        receipt_.itemsTotal = 0;
        receipt_.itemDiscountsTotal = 0;
        receipt_.subtotalDiscount = 0;
        receipt_.cashPaid = 0;
        receipt_.nonCashPaid = 0;
        receipt_.lastPayment = -10000;
        receipt_.lastPaymentType = 0;
        receipt_.lastPaymentSent = false;
        receipt_.view.clear();
        receipt_.delayedSummaryPrinted = false;
        receipt_.cashAmountTaken = false;
        ctx().roundingAmount = 0;
        link().resetPacingCounter();
        props_.setNumber(pidx::FptrDayOpened, 1);
    };
    if (documentType != 0) {
        Change change;
        change.operation = "BeginFiscalReceipt";
        change.command = "DocumentOpen";
        // A low nibble equal to the type opened means Done, 0 means NotDone, and any other open
        // document means Unknown. For example, a sales open (2) reading 0x02 is Done.
        change.ask = [this, documentType](Finding& finding) {
            const auto doc = so::registerDocWord(*this, finding);
            if (!doc) return Outcome::Unknown;
            if ((*doc & 0x0F) == documentType) return Outcome::Done;
            return (*doc & 0x0F) == 0 ? Outcome::NotDone : Outcome::Unknown;
        };
        change.onDone = opened;
        change.insideDocument = false;
        code = confirmChange(*this, code, std::move(change));
    }

    if (openingShift) {
        link().setDefaultTimeout(savedTimeout);
        session().applyDefaultTimeout();
        if (keysDue) UpdateFnKeysDate();
    }

    // Any failure other than the overdue-shift code with autoZ is mapped and returned. opened() is
    // not run on a failure.
    if (code != protocol::result::Ok) {
        if (code != kShiftOver24Hours || !options_.autoZ)
            return trace.withoutEnd(GetSystemError(code));
        // Both calls come back already mapped: their codes stand as they are.
        // The retry has opened the receipt completely; going on here would
        // print the additional header a second time.
        if (const std::int32_t z = PrintZReport(); z != opos::SUCCESS) return trace.withoutEnd(z);
        // The recursive call returns its own mapped result, with opened() already run when it
        // succeeded.
        return trace.withoutEnd(BeginFiscalReceipt(printHeader));
    }

    opened();

    return GetSystemError(protocol::result::Ok);
}

// The block is skipped if GetData fails. An unparsable total counts as 0. Each line starts with
// the escape for style 5, which PrintRecMessage strips to attributes 1, then a 26-character and a
// 30-character column. Change is all paid minus the total: for example, 1000000 cash against
// 875000 gives 125000, printed as "12.50".
void TSOZirok::receiptSummaryBlock() {
    std::int32_t optArgs = 1;
    std::u16string totalWide;
    if (GetData(1, optArgs, totalWide) != opos::SUCCESS) return;
    const std::string totalText = platform::wideToAnsi(totalWide);
    const std::int64_t total = protocol::parseDecimal(totalText, 4).value_or(0);
    const auto money = [](std::int64_t value) { return receiptAmountText(value, 2, false); };
    const auto line = [&](std::string_view leftLabel, const std::string& leftValue,
                          std::string_view rightLabel, const std::string& rightValue) {
        const std::string text = "\x1b|5fT" + summaryPart(leftLabel, leftValue, 26) +
                                 summaryPart(rightLabel, rightValue, 30);
        PrintRecMessage(platform::ansiToWide(text));
    };
    line(kRounding.view(), money(receipt_.subtotalDiscount), kSubtotal.view(),
         money(receipt_.itemsTotal - receipt_.itemDiscountsTotal));
    line(kCash.view(), money(receipt_.cashPaid), kTotal.view(), totalText);
    line(kElectronic.view(), money(receipt_.nonCashPaid), kChange.view(),
         money(receipt_.cashPaid + receipt_.nonCashPaid - total));
}

// The state must be receipt ending. Then come, in order: the package-mode comparison, the held
// last payment, the paper check and DocumentClose with a longer timeout. A close whose answer
// failed is confirmed before it is reported.
std::int32_t TSOZirok::EndFiscalReceipt(bool printHeader) {
    MethodTrace trace(*this, "EndFiscalReceipt");
    trace.line([&] { return std::string("PrintHeader = ") + (printHeader ? "True" : "False"); });
    logInfo("Call ClearError");
    resetErrorState();
    trace.line([&] { return "PIDXFptr_PrinterState = " + std::to_string(printerState()); });
    if (printerState() != fptr::PS_FISCAL_RECEIPT_ENDING)
        return trace.withoutEnd(receiptWrongStateWithExit());

    if (const auto settled = settleBeforeChange(*this, "EndFiscalReceipt"))
        return trace.withoutEnd(*settled);

    const std::int32_t receiptType = props_.number(pidx::FptrFiscalReceiptType);
    const bool fiscalReceipt = receiptType == kFptrRtSales || receiptType == kFptrRtRefund;
    // In package mode, the register's own figures for a sales or refund receipt are compared
    // before any closing step. A difference ends the call.
    if (link().packageMode() && fiscalReceipt) {
        RegisterReceipt held;
        if (const protocol::Result read = readRegisterReceipt(held); read != protocol::result::Ok)
            return trace.withoutEnd(GetSystemError(read));
        if (const std::int32_t checked = receiptCheckRegisterView(held); checked != opos::SUCCESS)
            return trace.withoutEnd(checked);
    }

    // PrintRecTotal held back the final payment. It is sent here, after the summary block.
    if (pending().delayedTotal) {
        logInfo("Continue PrintRecTotal...");
        trace.line([&] {
            return "Last payment = " + receiptAmountText(receipt_.lastPayment, 4, false, true);
        });
        trace.line(
            [&] { return "Last payment type = " + std::to_string(receipt_.lastPaymentType); });
        // A retried close after a failed payment prints no second block.
        if (!receipt_.delayedSummaryPrinted) receiptSummaryBlock();
        receipt_.delayedSummaryPrinted = true;
        // Nothing is held back when the payments never reached the receipt's
        // sum here; sending the -1 marker would only fail the close.
        if (receipt_.lastPayment >= 0 && !receipt_.lastPaymentSent) {
            const std::int64_t held = receipt_.lastPayment;
            protocol::Result paid =
                protocol::AddPayment(session(), pending(), receipt_.lastPaymentType, held, "");
            Change change;
            change.operation = "EndFiscalReceipt";
            change.command = "AddPayment";
            // The held payment completes the receipt: the register then
            // stands ready to close.
            change.ask = [this](Finding& finding) {
                const auto doc = so::registerDocWord(*this, finding);
                if (!doc) return Outcome::Unknown;
                return (*doc & 0x40) != 0 ? Outcome::Done : Outcome::NotDone;
            };
            change.onDone = [this, held] {
                receipt_.lastPaymentSent = true;
                receipt_.view.pay(registerKopecks(held));
            };
            // The change is passed as a copy, not moved, because its onDone is called below.
            paid = confirmChange(*this, paid, change);
            if (paid != protocol::result::Ok) {
                logInfo("Add last payment error!");
                return trace.withoutEnd(GetSystemError(paid));
            }
            // onDone marks the payment sent, so a retried close does not send it twice, and adds
            // it to the receipt view.
            change.onDone();
        }
    }

    // The register stores the receipt before it prints its end: without
    // paper or with the cover open the storage would hold a receipt the
    // customer never got.
    if (const std::int32_t paper = receiptCheckPaper(); paper != opos::SUCCESS)
        return trace.withoutEnd(paper);

    const int savedTimeout = link().defaultTimeout();
    // Only the close gets the extra time. The default is restored before the result is examined.
    link().setDefaultTimeout(savedTimeout + ctx().closeTimeoutExtraMs);
    session().applyDefaultTimeout();
    protocol::Result code =
        protocol::DocumentClose(session(), pending(), ctx().cutAfterDocument, kFiscalReceiptClose);
    trace.line([&] { return "DocumentClose Result := " + protocol::to_string(code); });
    link().setDefaultTimeout(savedTimeout);
    session().applyDefaultTimeout();

    // Done when no document is left open or when the storage holds it and
    // only its printed end waits (bit 7).
    const auto closeOutcome = [this](Finding& finding) {
        // Besides giving the outcome, reading bit 7 records in the unsettled state that the
        // printed end is pending.
        const auto doc = so::registerDocWord(*this, finding);
        if (!doc) return Outcome::Unknown;
        if ((*doc & kDocAwaitingClose) != 0) {
            unsettled().printedEndPending = true;
            return Outcome::Done;
        }
        return (*doc & 0x0F) == 0 ? Outcome::Done : Outcome::NotDone;
    };
    if (code == kPaperOut || code == kPrinterNotReady) {
        // Paper ran out or the cover opened while the register closed it:
        // whether the storage took the receipt decides what the application
        // is told, since the register prints the end once it can.
        Finding finding;
        // The register is asked directly, without confirmChange. If it has stored the receipt, the
        // call reports success through receiptClosed. Otherwise the mapped error is returned and
        // the state stays receipt ending.
        if (closeOutcome(finding) == Outcome::Done) {
            logWarning("DocumentClose failed on the printer (" + protocol::to_string(code) +
                       ") after the receipt was stored, found by " + finding.how);
            return receiptClosed();
        }
        return GetSystemError(code);
    }
    Change change;
    change.operation = "EndFiscalReceipt";
    change.command = "DocumentClose";
    change.ask = closeOutcome;
    change.onDone = [this] { receiptClosed(); };
    change.closesDocument = true;
    change.insideDocument = false;
    code = confirmChange(*this, code, std::move(change));

    // The same ending as the paper path: monitor state, status update and success.
    if (code == protocol::result::Ok) return receiptClosed();
    trace.line([&] { return "Call GetSystemError(" + protocol::to_string(code) + ")"; });
    return GetSystemError(code);
}

std::int32_t TSOZirok::receiptClosed() {
    // The pacing counter is reset here, as when the receipt was opened.
    link().resetPacingCounter();
    logInfo("Set PropertyNumber[PIDXFptr_PrinterState] := FPTR_PS_MONITOR");
    setPrinterState(fptr::PS_MONITOR);
    sendStatusUpdate();
    logInfo("Call GetSystemError(0)");
    return GetSystemError(protocol::result::Ok);
}

}  // namespace zirok::so
