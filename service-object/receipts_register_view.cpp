// What keeps the receipt the register closes the receipt the application
// built: texts that would break a frame, and texts and amounts the register
// would refuse, are refused before they are sent, the register's own view of
// the open receipt is checked before the closing steps in package mode, and a
// command whose answer was lost is confirmed by asking the register rather
// than by sending it again.
#include <string>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands.hpp"
#include "protocol/frame_limits.hpp"
#include "protocol/text_helpers.hpp"
#include "service-object/error_text.hpp"
#include "service-object/receipt_amounts.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

using platform::Windows1251Literal;

constexpr Windows1251Literal kFieldHead{u8"Поле "};
constexpr Windows1251Literal kFieldTail{u8" содержит управляющий символ с кодом "};
constexpr Windows1251Literal kFieldEnd{u8", недопустимый в тексте для ККТ"};
constexpr Windows1251Literal kLengthHead{u8" длиной "};
constexpr Windows1251Literal kLengthTail{u8" символов, ККТ принимает не больше "};
constexpr Windows1251Literal kValueHead{u8"Недопустимое для ККТ значение поля "};
constexpr Windows1251Literal kMismatchHead{u8"Чек в ККТ не совпадает с чеком приложения: "};
constexpr Windows1251Literal kMismatchLines{u8"позиций в ККТ "};
constexpr Windows1251Literal kMismatchTotal{u8"сумма в ККТ "};
constexpr Windows1251Literal kMismatchPaid{u8"оплачено в ККТ "};
constexpr Windows1251Literal kMismatchDiscounts{u8"скидки в ККТ "};
constexpr Windows1251Literal kMismatchSurcharges{u8"надбавки в ККТ "};
constexpr Windows1251Literal kMismatchExpected{u8", ожидалось "};

constexpr int kReceiptDataOpen = 1;
constexpr std::int64_t kWholePercent = 100'0000;  // 1/10000

bool lineResult(protocol::Result code) {
    return code >= protocol::result::NoAnswer && code <= protocol::result::BadChecksum;
}

std::string hexByte(unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 15];
}

}  // namespace

std::int32_t TSOZirok::receiptCheckPaper() {
    const std::int32_t paper = CheckPaper();
    // The paper check hands back the status command's own failure unmapped;
    // an application that tests ResultCode would take it for success.
    if (paper != opos::SUCCESS && results_.extended() == 0)
        return GetSystemError(static_cast<protocol::Result>(paper));
    return paper;
}

std::optional<std::int32_t> TSOZirok::refuseFramingBytes(std::string_view field,
                                                         std::string_view text,
                                                         protocol::TextKind kind) {
    if (const auto refused = protocol::refusedByte(text, kind))
        return refuseControlByte(field, refused->byte);
    return std::nullopt;
}

std::int32_t TSOZirok::refuseControlByte(std::string_view field, unsigned char byte) {
    // Inside a frame the byte would end the frame or split the field, and
    // the register would take some other command than the one intended.
    const std::string message = std::string(kFieldHead.view()) + std::string(field) +
                                std::string(kFieldTail.view()) + hexByte(byte) +
                                std::string(kFieldEnd.view());
    logError("Refused before sending: " + message);
    return notSupported(message);
}

std::optional<std::int32_t> TSOZirok::refuseLongText(std::string_view field, std::string_view text,
                                                     std::size_t limit) {
    if (text.size() <= limit) return std::nullopt;
    // In package mode the register's refusal would come only at the total,
    // long after this call had reported the text taken.
    const std::string message = std::string(kFieldHead.view()) + std::string(field) +
                                std::string(kLengthHead.view()) + std::to_string(text.size()) +
                                std::string(kLengthTail.view()) + std::to_string(limit);
    logError("Refused before sending: " + message);
    return notSupported(message);
}

std::int32_t TSOZirok::refuseValue(std::string_view field, std::string_view value) {
    const std::string message =
        std::string(kValueHead.view()) + std::string(field) + ": " + std::string(value);
    logError("Refused before sending: " + message);
    return notSupported(message);
}

std::optional<std::int32_t> TSOZirok::refuseReceiptAdjustment(bool percentage, bool discount,
                                                              std::int64_t amount) {
    // A sum goes to the kopeck, a percentage to the millionth of a percent,
    // and neither may be nothing; a percentage goes up to the whole receipt.
    const bool none = percentage ? amount <= 0 : amount < kHalfKopeck;
    if (none || amount > (percentage ? kWholePercent : kMaxRegisterSum))
        return refuseValue("Amount", receiptAmountText(amount, 4, false));
    if (discount && (percentage ? receipt_.view.percentOfTotal(amount) : registerKopecks(amount)) >
                        receipt_.view.total())
        return GetSystemError(kNegativeResult);
    return std::nullopt;
}

protocol::Result TSOZirok::readRegisterReceipt(RegisterReceipt& receipt) {
    protocol::FrameBuffer answer{};
    const protocol::Result code = protocol::GetReceiptData(session(), kReceiptDataOpen, answer);
    if (code != protocol::result::Ok) return code;
    const auto money = [&answer](std::size_t k) {
        return protocol::parseDecimal(protocol::answerText(answer, k), 4);
    };
    receipt = {};
    receipt.total = money(1).value_or(0);
    receipt.discounts = money(2).value_or(0);
    receipt.surcharges = money(3).value_or(0);
    if (receipt_.dataExtras == OpenReceipt::DataExtras::Present) {
        receipt.paid = money(4);
        receipt.lines = protocol::parseInteger(protocol::answerText(answer, 6));
    }
    return protocol::result::Ok;
}

void TSOZirok::receiptDetectExtras() {
    if (receipt_.dataExtras != OpenReceipt::DataExtras::Unknown) return;
    protocol::FrameBuffer answer{};
    if (protocol::GetReceiptData(session(), kReceiptDataOpen, answer) != protocol::result::Ok)
        return;  // asked again at the next receipt
    // The protocol defines the total, discounts and surcharges. A register
    // that answers a paid sum, change and line count after them is trusted
    // with those only when, on the receipt just opened, every field reads as
    // the nothing it must be.
    bool present = true;
    for (std::size_t k = 1; k <= 6; ++k) {
        const auto value = protocol::parseDecimal(protocol::answerText(answer, k), 4);
        present = present && value && *value == 0;
    }
    present = present && protocol::parseInteger(protocol::answerText(answer, 6)).has_value();
    receipt_.dataExtras =
        present ? OpenReceipt::DataExtras::Present : OpenReceipt::DataExtras::Absent;
    logInfo(present ? "The register's receipt data has the paid sum, change and line count "
                      "beyond the total, discounts and surcharges: paid sum and line count "
                      "are compared and confirm payments and lines"
                    : "The register's receipt data has the total, discounts and surcharges "
                      "only: those, the status and the counters are compared and confirm");
}

std::int32_t TSOZirok::receiptMismatch(const std::string& text) {
    resetErrorState();
    results_.failExtended(efptr::FISCAL_TOTALS_ERROR, fptr::EL_RECOVERABLE, text);
    logError("Receipt differs from the register's: " + text);
    sendError(opos::E_EXTENDED, efptr::FISCAL_TOTALS_ERROR, fptr::EL_RECOVERABLE);
    return opos::E_EXTENDED;
}

std::int32_t TSOZirok::receiptCheckRegisterView(const RegisterReceipt& receipt) {
    if (!options_.registerViewCheck) {
        logInfo("The register's receipt is not compared: CheckRegisterReceipt is 0");
        return opos::SUCCESS;
    }
    const auto money = [](std::int64_t value) { return receiptAmountText(value, 2, false); };
    const auto differs = [&](std::string_view what, const std::string& held,
                             const std::string& expected) {
        return std::string(what) + held + std::string(kMismatchExpected.view()) + expected;
    };
    std::string difference;
    if (receipt.lines && *receipt.lines != static_cast<std::int64_t>(receipt_.view.lineCount())) {
        difference = differs(kMismatchLines.view(), std::to_string(*receipt.lines),
                             std::to_string(receipt_.view.lineCount()));
    } else if (receipt.total != receipt_.view.total()) {
        difference =
            differs(kMismatchTotal.view(), money(receipt.total), money(receipt_.view.total()));
    } else if (receipt.discounts != receipt_.view.discounts()) {
        difference = differs(kMismatchDiscounts.view(), money(receipt.discounts),
                             money(receipt_.view.discounts()));
    } else if (receipt.surcharges != receipt_.view.surcharges()) {
        difference = differs(kMismatchSurcharges.view(), money(receipt.surcharges),
                             money(receipt_.view.surcharges()));
    } else if (receipt.paid && *receipt.paid != receipt_.view.paid()) {
        difference =
            differs(kMismatchPaid.view(), money(*receipt.paid), money(receipt_.view.paid()));
    }
    if (difference.empty()) return opos::SUCCESS;
    return receiptMismatch(std::string(kMismatchHead.view()) + difference);
}

protocol::Result TSOZirok::receiptAdjustmentTaken(protocol::Result code, std::string_view command,
                                                  bool discount, std::int64_t kept) {
    code = reconcileLost(code, command, [&](std::string& how) {
        RegisterReceipt receipt;
        const protocol::Result read = readRegisterReceipt(receipt);
        how = "receipt data total = " + receiptAmountText(receipt.total, 2, false);
        if (read != protocol::result::Ok || kept == 0) return Carried::Unknown;
        if (receipt.total == receipt_.view.total()) return Carried::No;
        return receipt.total == receipt_.view.total() + (discount ? -kept : kept)
                   ? Carried::Yes
                   : Carried::Unknown;
    });
    if (code == protocol::result::Ok) receipt_.view.adjust(discount, kept);
    return code;
}

protocol::Result TSOZirok::reconcileLost(protocol::Result code, std::string_view command,
                                         const std::function<Carried(std::string& how)>& ask) {
    if (!lineResult(code)) return code;
    const std::string name(command);
    logWarning("No valid answer to " + name + " (" + protocol::to_string(code) +
               "); asking the register whether it was carried out");
    std::string how;
    switch (ask(how)) {
        case Carried::Yes:
            logWarning("Answer to " + name + " lost; the register carried it out, confirmed by " +
                       how);
            return protocol::result::Ok;
        case Carried::No:
            logWarning(name + " was not carried out by the register, confirmed by " + how);
            return code;
        case Carried::Unknown:
            break;
    }
    logWarning(name + " could not be confirmed" + (how.empty() ? "" : " (" + how + ")"));
    return code;
}

}  // namespace zirok::so
