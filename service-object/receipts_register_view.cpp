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
    if (paper != opos::SUCCESS && props_.number(pidx::ResultCodeExtended) == 0)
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
    if (!percentage && discount && expectedKnown_ && registerKopecks(amount) > expectedTotal_)
        return GetSystemError(kNegativeResult);
    return std::nullopt;
}

protocol::Result TSOZirok::readRegisterReceipt(RegisterReceipt& receipt) {
    protocol::FrameBuffer answer{};
    const protocol::Result code =
        protocol::GetReceiptData(link(), portName_, kReceiptDataOpen, answer);
    if (code != protocol::result::Ok) return code;
    const auto money = [&answer](std::size_t k) {
        return protocol::parseDecimal(protocol::answerText(answer, k), 4).value_or(0);
    };
    receipt.total = money(1);
    receipt.discounts = money(2);
    receipt.surcharges = money(3);
    receipt.paid = money(4);
    receipt.lines = protocol::answerInteger(answer, 6);
    return protocol::result::Ok;
}

std::int32_t TSOZirok::receiptMismatch(const std::string& text) {
    resetErrorState();
    props_.setNumber(pidx::ResultCode, opos::E_EXTENDED);
    props_.setNumber(pidx::ResultCodeExtended, efptr::FISCAL_TOTALS_ERROR);
    props_.setNumber(pidx::FptrErrorLevel, fptr::EL_RECOVERABLE);
    setErrorText(props_, text);
    logError("Receipt differs from the register's: " + text);
    sendError(opos::E_EXTENDED, efptr::FISCAL_TOTALS_ERROR, fptr::EL_RECOVERABLE);
    return opos::E_EXTENDED;
}

std::int32_t TSOZirok::receiptCheckRegisterView(const RegisterReceipt& receipt) {
    const auto money = [](std::int64_t value) { return receiptAmountText(value, 2, false); };
    std::string difference;
    if (expectedKnown_ && receipt.lines != expectedLines_) {
        difference = std::string(kMismatchLines.view()) + std::to_string(receipt.lines) +
                     std::string(kMismatchExpected.view()) + std::to_string(expectedLines_);
    } else if (expectedKnown_ && receipt.total != expectedTotal_) {
        difference = std::string(kMismatchTotal.view()) + money(receipt.total) +
                     std::string(kMismatchExpected.view()) + money(expectedTotal_);
    } else if (receipt.paid != expectedPaid_) {
        difference = std::string(kMismatchPaid.view()) + money(receipt.paid) +
                     std::string(kMismatchExpected.view()) + money(expectedPaid_);
    }
    if (difference.empty()) return opos::SUCCESS;
    return receiptMismatch(std::string(kMismatchHead.view()) + difference);
}

std::int64_t TSOZirok::registerDocWord() {
    protocol::Status status;
    if (protocol::GetStatus(link(), portName_, status) != protocol::result::Ok) return -1;
    status_ = status;
    return status.doc;
}

TSOZirok::Carried TSOZirok::paymentCarried(std::int64_t amount, std::string& how) {
    RegisterReceipt receipt;
    if (const protocol::Result read = readRegisterReceipt(receipt); read != protocol::result::Ok) {
        how = "receipt data unreadable (" + protocol::to_string(read) + ")";
        return Carried::Unknown;
    }
    how = "receipt data paid = " + receiptAmountText(receipt.paid, 2, false);
    if (receipt.paid == expectedPaid_ + registerKopecks(amount)) return Carried::Yes;
    return receipt.paid == expectedPaid_ ? Carried::No : Carried::Unknown;
}

protocol::Result TSOZirok::receiptAdjustmentTaken(protocol::Result code, std::string_view command,
                                                  bool sum, std::int64_t change) {
    // The register keeps the sum in whole kopecks.
    const std::int64_t kept = sum ? registerKopecks(change) : 0;
    code = reconcileLost(code, command, [&](std::string& how) {
        RegisterReceipt receipt;
        const protocol::Result read = readRegisterReceipt(receipt);
        how = "receipt data total = " + receiptAmountText(receipt.total, 2, false);
        if (read != protocol::result::Ok || !expectedKnown_) return Carried::Unknown;
        if (receipt.total == expectedTotal_) return Carried::No;
        return !sum || receipt.total == expectedTotal_ + kept ? Carried::Yes : Carried::Unknown;
    });
    if (code == protocol::result::Ok) {
        if (sum) expectedTotal_ += kept;
        // A percentage is worked out by the register on its own total.
        else
            expectedKnown_ = false;
    }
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
