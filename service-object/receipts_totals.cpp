// The subtotal, its adjustments and the payments, including the delayed-total
// mode that holds the last payment back until the receipt is ended.
#include <optional>
#include <string>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/codepage.hpp"
#include "protocol/commands.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/receipt_amounts.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

using platform::Windows1251Literal;

constexpr Windows1251Literal kDiscountName{u8"Скидка"};
constexpr Windows1251Literal kSurchargeName{u8"Наценка"};
constexpr Windows1251Literal kRoubles{u8"руб."};
constexpr Windows1251Literal kBadPaymentType{u8"Неверный тип платежа"};
constexpr Windows1251Literal kTotalHead{u8"Итог приложения "};
constexpr Windows1251Literal kTotalMiddle{u8" не совпадает с итогом чека в ККТ "};
constexpr Windows1251Literal kAdjustmentWithoutItem{
    u8"Скидка или надбавка на позицию задана, но позиции после неё не было"};

constexpr protocol::Result kBadParameter{3};
// The register's payment types and the length of a cashless payment detail.
constexpr std::int64_t kMaxPaymentType = 15;
constexpr std::size_t kMaxCashlessText = 128;

// Windows-1251 letters folded to lower case, Cyrillic included.
char lowerAnsi(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'A' && byte <= 'Z') return static_cast<char>(byte + 32);
    if (byte >= 0xC0 && byte <= 0xDF) return static_cast<char>(byte + 32);
    if (byte == 0xA8) return static_cast<char>(0xB8);  // Ё
    return c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAnsi(a[i]) != lowerAnsi(b[i])) return false;
    return true;
}

// A plain decimal integer with an optional sign.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
    if (i == text.size() || text.size() - i > 9) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

void TSOZirok::receiptStateFromDoc(std::int64_t doc) {
    if (doc & 0x08) setPrinterState(fptr::PS_FISCAL_RECEIPT);
    if (doc & 0x30) setPrinterState(fptr::PS_FISCAL_RECEIPT_TOTAL);
    if (doc & 0x40) setPrinterState(fptr::PS_FISCAL_RECEIPT_ENDING);
}

std::int32_t TSOZirok::PrintRecSubtotal(std::int64_t amount) {
    return receiptSubtotal(amount, true);
}

std::int32_t TSOZirok::receiptSubtotal(std::int64_t amount, bool compare) {
    MethodTrace trace(*this, "PrintRecSubtotal");
    trace.arg("Amount", [&] { return receiptAmountText(amount, 4, false, true); });
    resetErrorState();
    if (printerState() != fptr::PS_FISCAL_RECEIPT) return trace.withoutEnd(wrongState(false));
    if (compare && props_.number(pidx::FptrCheckTotal) != 0) {
        RegisterReceipt held;
        if (const protocol::Result read = readRegisterReceipt(held); read != protocol::result::Ok)
            return trace.withoutEnd(GetSystemError(read));
        if (const std::int32_t checked = receiptCheckTotal(amount, held); checked != opos::SUCCESS)
            return trace.withoutEnd(checked);
    }
    const protocol::Result code = protocol::Subtotal(session());
    if (code != protocol::result::Ok) return trace.withoutEnd(GetSystemError(code));
    if (protocol::GetStatus(session(), status_) == protocol::result::Ok)
        receiptStateFromDoc(status_.doc);
    sendStatusUpdate();
    return opos::SUCCESS;
}

std::int32_t TSOZirok::receiptCheckTotal(std::int64_t total, const RegisterReceipt& held) {
    // A total of nothing is no total given: the tester, and applications
    // written when this driver compared none, pay with 0 there.
    if (total == 0 || registerKopecks(total) == held.total) return opos::SUCCESS;
    // Nothing is paid and the receipt stays open: the application may put it
    // right or void it, as after any refused step of a receipt.
    return receiptMismatch(std::string(kTotalHead.view()) + receiptAmountText(total, 2, false) +
                           std::string(kTotalMiddle.view()) +
                           receiptAmountText(held.total, 2, false));
}

std::int32_t TSOZirok::PrintRecSubtotalAdjustment(std::int32_t adjustmentType,
                                                  const std::u16string& description,
                                                  std::int64_t amount) {
    std::string name = platform::wideToAnsi(description);
    MethodTrace trace(*this, "PrintRecSubtotalAdjustment");
    trace.arg("AdjustmentType", adjustmentType);
    trace.quoted("Description", name);
    trace.arg("Amount", [&] { return receiptAmountText(amount, 4, false, true); });
    resetErrorState();
    if (printerState() != fptr::PS_FISCAL_RECEIPT) return trace.withoutEnd(wrongState(false));

    if (name.empty()) {
        name = adjustmentType == 1 || adjustmentType == 3 ? kDiscountName.view()
                                                          : kSurchargeName.view();
        // Our own name goes out in the register's code page, as the command
        // itself converts it when conversion is on: converted twice it would
        // print as other letters. The application's text is left as it gave it.
        if (!link().activeConversion()) name = protocol::toDeviceText(name);
    } else if (std::string_view(name).substr(0, 4) == "\x1b|aP") {
        return trace.withoutEnd(receiptPresetAdjustment(std::string_view(name).substr(4), true));
    }
    if (auto refused = refuseFramingBytes("Description", name)) return trace.withoutEnd(*refused);

    if (adjustmentType >= 1 && adjustmentType <= 4) {
        const bool percentage = adjustmentType >= 3;
        const bool discount = adjustmentType == 1 || adjustmentType == 3;
        if (auto refused = refuseReceiptAdjustment(percentage, discount, amount)) {
            return *refused;
        }
    }

    receiptSubtotal(0, false);
    protocol::Result code = protocol::result::Ok;
    using Kind = protocol::AdjustmentKind;
    switch (adjustmentType) {
        case 1:
            receipt_.subtotalDiscount = amount;
            ctx().roundingAmount = amount;
            code = protocol::AddDiscount(session(), Kind::Sum, name, amount);
            code = receiptAdjustmentTaken(code, "AddDiscount", true, registerKopecks(amount));
            break;
        case 2:
            code = protocol::AddMarkup(session(), Kind::Sum, name, amount);
            code = receiptAdjustmentTaken(code, "AddMarkup", false, registerKopecks(amount));
            break;
        case 3:
        case 4: {
            // The register works the percentage out on its own total.
            const std::int64_t kept = receipt_.view.percentOfTotal(amount);
            const bool discount = adjustmentType == 3;
            code = discount ? protocol::AddDiscount(session(), Kind::Percentage, name, amount)
                            : protocol::AddMarkup(session(), Kind::Percentage, name, amount);
            code = receiptAdjustmentTaken(code, discount ? "AddDiscount" : "AddMarkup", discount,
                                          kept);
            break;
        }
        default:
            break;
    }
    return GetSystemError(code);
}

std::int32_t TSOZirok::PrintRecTotal(std::int64_t total, std::int64_t payment,
                                     const std::u16string& description) {
    const std::string text = platform::wideToAnsi(description);
    const std::string postLine = platform::wideToAnsi(props_.string(pidx::FptrPostLine));
    MethodTrace trace(*this, "PrintRecTotal");
    trace.arg("Total", [&] { return receiptAmountText(total, 4, false, true); });
    trace.arg("Payment", [&] { return receiptAmountText(payment, 4, false, true); });
    trace.quoted("Description", text);
    trace.quoted("PostLine", postLine);
    resetErrorState();
    // A refusal ends the method at error level and names its text after the End line.
    const auto errorLines = [&] {
        trace.endAsError();
        if (tracing())
            logError("CommonPropertyString[PIDX_CheckHealthText] := '" +
                     platform::wideToAnsi(props_.string(pidx::CheckHealthText)) + "'");
    };

    const std::int32_t state = printerState();
    if (state < fptr::PS_FISCAL_RECEIPT || state > fptr::PS_FISCAL_RECEIPT_ENDING) {
        const std::int32_t result = wrongState(true);
        errorLines();
        return result;
    }
    if (auto refused = refuseFramingBytes("PostLine", postLine)) {
        errorLines();
        return *refused;
    }
    // Nothing to the kopeck is no payment to the register.
    if (payment < kHalfKopeck || payment > kMaxRegisterSum) {
        const std::int32_t result = refuseValue("Payment", receiptAmountText(payment, 4, false));
        errorLines();
        return result;
    }
    if (receipt_.itemAdjustment.type != 0) {
        // The application's adjustment never reached a line: paying now would
        // close the receipt without it.
        const std::int32_t result = notSupported(std::string(kAdjustmentWithoutItem.view()));
        errorLines();
        return result;
    }
    const std::string operation = "PrintRecTotal " + std::to_string(payment) + " " + text;
    if (const auto settled = settleBeforeChange(*this, operation))
        return trace.withoutEnd(*settled);
    if (const std::int32_t paper = receiptCheckPaper(); paper != opos::SUCCESS)
        return trace.withoutEnd(paper);

    const std::int32_t receiptType = props_.number(pidx::FptrFiscalReceiptType);
    if (receiptType == 1 || receiptType == 2) {
        std::string roubles(kRoubles.view());
        if (!link().activeConversion()) roubles = protocol::toDeviceText(roubles);
        protocol::Result code = protocol::AddCashAmount(session(), roubles, payment);
        const auto taken = [this] {
            receipt_.cashAmountTaken = true;
            setPrinterState(fptr::PS_FISCAL_RECEIPT_ENDING);
            sendStatusUpdate();
        };
        code = confirmChange(*this, code,
                             cashAmountChange(*this, operation, receipt_.cashAmountTaken, taken));
        if (code != protocol::result::Ok) return trace.withoutEnd(GetSystemError(code));
        taken();
        return trace.withoutEnd(GetSystemError(protocol::result::Ok));
    }

    // The cashless payment details go with this payment, each as the
    // register's 128 bytes at most.
    for (const std::u16string& detail : pending().cashlessData) {
        const std::string bytes = platform::wideToAnsi(detail);
        auto refused = refuseFramingBytes("CashlessPaymentData", bytes);
        if (!refused) refused = refuseLongText("CashlessPaymentData", bytes, kMaxCashlessText);
        if (refused) {
            errorLines();
            return *refused;
        }
    }

    std::optional<std::int64_t> type;
    for (const std::string& entry : options_.paymentTypeMap) {
        const std::size_t equals = entry.rfind('=');
        if (equals == std::string::npos) continue;
        if (sameIgnoringCase(std::string_view(entry).substr(0, equals), text)) {
            type = decimalInteger(std::string_view(entry).substr(equals + 1));
            break;
        }
    }
    if (type) {
        trace.line(
            [&] { return "Description has find in Payments. TypePay=" + std::to_string(*type); });
    } else {
        type = decimalInteger(text);
        trace.line([&] {
            return "Description has not find in Payments. TypePay=" +
                   std::to_string(type.value_or(-1));
        });
    }
    if (!type || *type < 0 || *type > kMaxPaymentType) {
        const std::int32_t result = notSupported(std::string(kBadPaymentType.view()));
        errorLines();
        return result;
    }
    const int paymentType = static_cast<int>(*type);
    std::int64_t& paidOfType = paymentType == 0 ? receipt_.cashPaid : receipt_.nonCashPaid;

    // In package mode the register has answered nothing since the receipt
    // opened: what it holds is checked before the money is taken. In
    // delayed-total mode its own receipt sum is the sum due, and with
    // CheckTotal its total is the application's.
    RegisterReceipt held;
    const bool packaged = link().packageMode();
    const bool checkTotal = props_.number(pidx::FptrCheckTotal) != 0;
    if (packaged || pending().delayedTotal || checkTotal) {
        if (const protocol::Result read = readRegisterReceipt(held); read != protocol::result::Ok) {
            const std::int32_t result = GetSystemError(read);
            errorLines();
            return result;
        }
        std::int32_t checked = receiptCheckRegisterView(held);
        if (checked == opos::SUCCESS && checkTotal) checked = receiptCheckTotal(total, held);
        if (checked != opos::SUCCESS) {
            errorLines();
            return checked;
        }
    }
    // Only cash can be given back as change: the register refuses more of
    // any other kind than is due, which in package mode it would say only
    // at the close.
    if (packaged && !pending().delayedTotal && paymentType != 0) {
        const std::int64_t due = held.total - held.paid.value_or(receipt_.view.paid());
        if (registerKopecks(payment) > due) {
            logInfo("Non-cash payment error, diff = " +
                    receiptAmountText(due - payment, 4, false, true));
            const std::int32_t result = GetSystemError(kBadParameter);
            errorLines();
            return result;
        }
    }

    if (pending().delayedTotal) {
        const std::int64_t due = held.total;
        const std::int64_t paid = payment + receipt_.cashPaid + receipt_.nonCashPaid;
        trace.line(
            [&] { return "Current receipt summ = " + receiptAmountText(due, 4, false, true); });
        trace.line([&] { return "Current payment = " + receiptAmountText(paid, 4, false, true); });
        if (due <= paid) {
            if (paymentType != 0 && due != paid) {
                logInfo("Non-cash payment error, diff = " +
                        receiptAmountText(due - receipt_.cashPaid - receipt_.nonCashPaid - payment,
                                          4, false, true));
                return trace.withoutEnd(GetSystemError(kBadParameter));
            }
            receipt_.lastPayment = payment;
            receipt_.lastPaymentType = paymentType;
            paidOfType += payment;
            setPrinterState(fptr::PS_FISCAL_RECEIPT_ENDING);
            sendStatusUpdate();
            logInfo("Delay PrintRecTotal until EndFiscalReceipt call...");
            return trace.withoutEnd(opos::SUCCESS);
        }
    }

    // Whether a payment reached the receipt is told by the register only
    // when it completes the receipt: then, and only then, the receipt stands
    // ready to close.
    const bool wasComplete = printerState() == fptr::PS_FISCAL_RECEIPT_ENDING;
    const bool completes = receipt_.view.paid() + registerKopecks(payment) >= receipt_.view.total();
    protocol::Result code =
        protocol::AddPayment(session(), pending(), paymentType, payment, postLine);
    props_.setString(pidx::FptrPostLine, {});
    const auto paidIn = [this, payment, paymentType] {
        (paymentType == 0 ? receipt_.cashPaid : receipt_.nonCashPaid) += payment;
        receipt_.view.pay(registerKopecks(payment));
    };
    Change change;
    change.operation = operation;
    change.command = "AddPayment";
    change.ask = [this, wasComplete, completes](Finding& finding) {
        const auto doc = so::registerDocWord(*this, finding);
        if (!doc || wasComplete) return Outcome::Unknown;
        if ((*doc & 0x40) != 0) return Outcome::Done;
        return completes ? Outcome::NotDone : Outcome::Unknown;
    };
    change.onDone = [this, paidIn] {
        paidIn();
        Finding finding;
        if (const auto doc = so::registerDocWord(*this, finding)) receiptStateFromDoc(*doc);
        sendStatusUpdate();
    };
    code = confirmChange(*this, code, std::move(change));
    if (code != protocol::result::Ok) {
        const std::int32_t result = GetSystemError(code);
        errorLines();
        return result;
    }
    paidIn();
    std::int64_t doc = 0;
    if (const protocol::Result status = protocol::GetStatus(session(), status_);
        status == protocol::result::Ok) {
        doc = status_.doc;
    } else {
        // The payment is on the receipt: failing the call now would have the
        // application pay it again. The stage comes from the sums instead.
        logWarning("Payment taken, but the status after it could not be read (" +
                   protocol::to_string(status) + ")");
        if (receipt_.view.paid() >= receipt_.view.total()) doc = 0x40;
    }
    receiptStateFromDoc(doc);
    sendStatusUpdate();
    return GetSystemError(protocol::result::Ok);
}

}  // namespace zirok::so
