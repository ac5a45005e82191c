// Fiscal operations the OPOS model has no method for, reached through
// DirectIO: settlement reports, requisites, the correction receipt, shift
// opening, the field list, the discount summary and the last receipt's change.
#include "service-object/directio_operations.hpp"

#include <optional>
#include <string>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands.hpp"
#include "protocol/text_helpers.hpp"

namespace zirok::so::dio {

namespace {

namespace result = protocol::result;
using platform::Windows1251Literal;

// These Windows-1251 literals are handed to illegal, wrongState and badParameter as result texts.
// kTotalWithoutDiscounts and kTotalDiscount are different: they become printed receipt lines in
// printDiscountSummary, with their label prefix included.
constexpr Windows1251Literal kSettlementFailed{u8"Ошибка при печати отчета о состоянии расчетов"};
constexpr Windows1251Literal kWrongState{u8"Неверное состояние фискального принтера"};
constexpr Windows1251Literal kRequisiteFailed{u8"Ошибка при печати реквизита для ОФД"};
constexpr Windows1251Literal kCorrectionType{
    u8"Не верный тип чека коррекции, допустимые значения 1 и 2"};
constexpr Windows1251Literal kIndent{u8"Отступ принимает значения от 0 до 33"};
constexpr Windows1251Literal kTotalWithoutDiscounts{u8"|5fTИтог без учета скидок:"};
constexpr Windows1251Literal kTotalDiscount{u8"|5fTВаша суммарная скидка:"};

// printSettlementReportAs sends kSettlementReportCode with the argument text, cut to
// kCashierTextLimit bytes. ShiftOpening passes kKeyStateRequest to MarkCodeRequest. kMaxIndent
// bounds the spaces in printDiscountSummary.
constexpr std::uint8_t kSettlementReportCode = 0x59;
constexpr std::size_t kCashierTextLimit = 56;
constexpr int kKeyStateRequest = 52;
constexpr std::int32_t kMaxIndent = 33;

// ShiftOpening and printDiscountSummary change the link's default time-out and conversion flag
// through this reference.
protocol::RegisterLink& link(Call& call) {
    return call.so.link();
}
// Ok maps to SUCCESS without asking the service object; any other code is turned into an OPOS
// result by GetSystemError.
std::int32_t mapFailure(Call& call, protocol::Result code) {
    return code == result::Ok ? opos::SUCCESS : call.so.GetSystemError(code);
}

// The shift opens with the next fiscal document, and opening it may need
// the fiscal storage's verification keys from their server: the answer
// may take that server's time-out longer, and the keys' update is recorded
// afterwards whatever the document's outcome.
class ShiftOpening {
  public:
    // The key state is queried before the time-out grows, so that query runs under the ordinary
    // time-out. If the query fails, keysDue_ stays false and no key update is recorded. The new
    // default is the saved value plus the server time-out, e.g. 10 + 60 = 70, and
    // applyDefaultTimeout puts it in force for the session.
    explicit ShiftOpening(Call& call) : call_(call), saved_(link(call).defaultTimeout()) {
        protocol::FrameBuffer answer{};
        if (protocol::MarkCodeRequest(call.session, kKeyStateRequest, "0", answer) == result::Ok)
            keysDue_ = protocol::answerInteger(answer, 1) != 0;
        link(call).setDefaultTimeout(saved_ + link(call).okpServerTimeout());
        call.session.applyDefaultTimeout();
    }
    // The destructor restores the time-out, so a copy would restore it a second time.
    ShiftOpening(const ShiftOpening&) = delete;
    ShiftOpening& operator=(const ShiftOpening&) = delete;
    // Restores the time-out and records the keys' update when they were due.
    void finish() {
        // A second finish does nothing, and a finished opening leaves the destructor with nothing
        // to do.
        if (finished_) return;
        finished_ = true;
        link(call_).setDefaultTimeout(saved_);
        call_.session.applyDefaultTimeout();
        // Only finish records the keys' update; a path that skips finish restores the time-out in
        // the destructor without recording it.
        if (keysDue_) call_.so.UpdateFnKeysDate();
    }
    // Runs when the opening is left without finish, for example through an exception from the
    // command, so the longer time-out does not stay in force.
    ~ShiftOpening() {
        if (!finished_) {
            link(call_).setDefaultTimeout(saved_);
            call_.session.applyDefaultTimeout();
        }
    }

  private:
    Call& call_;
    // The link's default time-out as captured at construction; both finish and the destructor put
    // it back.
    int saved_;
    bool keysDue_ = false;
    bool finished_ = false;
};

// Reads the cached property, not the register; openShift and printCorrectionReceipt set it to 1
// after success.
bool dayOpened(Call& call) {
    return call.so.props().number(pidx::FptrDayOpened) != 0;
}

}  // namespace

// The argument is cut to 56 bytes, and a shorter text is kept whole. Every failing code, whatever
// it is, is reported as illegal with kSettlementFailed rather than mapped through GetSystemError.
std::int32_t printSettlementReportAs(Call& call) {
    std::string text = argumentText(call).substr(0, kCashierTextLimit);
    if (protocol::SendTextCommand(call.session, kSettlementReportCode, text) != result::Ok)
        return illegal(call, kSettlementFailed);
    return opos::SUCCESS;
}

// Here the cashier name comes from the options, and a failing code keeps its own mapping.
std::int32_t printSettlementReport(Call& call) {
    return mapFailure(call,
                      protocol::PrintSettlementReport(call.session, call.options.cashierName));
}

std::int32_t writeRequisite(Call& call) {
    // A requisite is accepted only while a fiscal receipt is open, in its normal or ending state;
    // any other state is refused before the register is asked.
    const std::int32_t state = call.so.printerState();
    if (state != fptr::PS_FISCAL_RECEIPT && state != fptr::PS_FISCAL_RECEIPT_ENDING)
        return wrongState(call, kWrongState);
    // settleBeforeChange receives the operation text first; when it returns a value, that value is
    // the call's result and no requisite is sent.
    const std::string operation =
        "DirectIO 185 " + std::to_string(call.data) + " " + argumentText(call);
    if (const auto settled = settleBeforeChange(call.so, operation)) return *settled;
    Change change;
    change.operation = operation;
    change.command = "WriteRequisite";
    // No query tells whether a requisite reached the open receipt.
    change.ask = [&so = call.so](Finding& finding) {
        registerDocWord(so, finding);
        return Outcome::Unknown;
    };
    const protocol::Result code = confirmChange(
        call.so, protocol::WriteRequisite(call.session, call.data, argumentText(call)),
        std::move(change));
    // An unknown outcome is mapped through GetSystemError; every other failure becomes illegal
    // with kRequisiteFailed.
    if (code == kOutcomeUnknown) return call.so.GetSystemError(code);
    if (code != result::Ok) return illegal(call, kRequisiteFailed);
    return opos::SUCCESS;
}

std::int32_t printCorrectionReceipt(Call& call) {
    // Only 1 and 2 pass, becoming the codes 32 and 34. call.data is overwritten, so every later
    // step sees the code rather than the caller's choice.
    if (call.data != 1 && call.data != 2) return badParameter(call, kCorrectionType);
    const int correctionType = call.data == 1 ? 32 : 34;
    call.data = correctionType;

    // Commas become dots, so both decimal separators parse. Words 1 and 2 are amounts with 4
    // decimal places and word 3 is an integer. For example, "100,50;0;7" becomes "100.50;0;7". A
    // word that fails to parse becomes 0 instead of refusing the call.
    const std::string text = protocol::replaceAll(argumentText(call), ",", ".");
    const std::string_view separator = ";";
    const auto amount = [&](std::size_t n) {
        return protocol::parseDecimal(word(text, separator, n), 4).value_or(0);
    };
    const std::int64_t first = amount(1);
    const std::int64_t second = amount(2);
    const std::int64_t number = protocol::parseInteger(word(text, separator, 3)).value_or(0);

    const std::string operation = "DirectIO 186 " + std::to_string(correctionType) + " " + text;
    if (const auto settled = settleBeforeChange(call.so, operation)) return *settled;

    // The register's own date is read and passed as the correction's date; failing to read it ends
    // the call before anything fiscal is sent.
    protocol::ZirokDate date{};
    protocol::ZirokTime time{};
    protocol::Result code = protocol::GetDateTime(call.session, date, time);
    if (code != result::Ok) return call.so.GetSystemError(code);

    // The correction is a fiscal document of its own, and opening the shift
    // stores one before it: the count of stored documents tells.
    Finding before;
    // stores counts the new fiscal documents expected: 1 when the shift is open, 2 when opening it
    // adds one. For example, with 120 before and the shift closed, 122 is done, 120 or 121 is not
    // done, and anything higher, or a missing number, is unknown.
    const std::optional<std::int64_t> lastBefore = lastFiscalDocument(call.so, before);
    const std::int64_t stores = dayOpened(call) ? 1 : 2;
    // The opening wraps only the correction command. finish runs before confirmChange, so the
    // outcome is checked under the restored time-out.
    std::optional<ShiftOpening> opening;
    if (!dayOpened(call)) opening.emplace(call);
    code = protocol::CorrectionReceipt(call.session, call.options.cashierName, first, second,
                                       correctionType, date, number);
    if (opening) opening->finish();
    Change change;
    change.operation = operation;
    change.command = "CorrectionReceipt";
    change.insideDocument = false;
    change.ask = [&so = call.so, lastBefore, stores](Finding& finding) {
        const auto last = lastFiscalDocument(so, finding);
        if (!last || !lastBefore) return Outcome::Unknown;
        if (*last == *lastBefore + stores) return Outcome::Done;
        return *last < *lastBefore + stores ? Outcome::NotDone : Outcome::Unknown;
    };
    // FptrDayOpened becomes 1 either through onDone when the check settles as done, or directly
    // when the final result is SUCCESS.
    change.onDone = [&so = call.so] { so.props().setNumber(pidx::FptrDayOpened, 1); };
    code = confirmChange(call.so, code, std::move(change));
    const std::int32_t rc = call.so.GetSystemError(code);
    if (rc == opos::SUCCESS) call.so.props().setNumber(pidx::FptrDayOpened, 1);
    return rc;
}

std::int32_t printDiscountSummary(Call& call) {
    // The indent is the number of spaces, 0 to 33, placed between each label and its amount.
    if (call.data < 0 || call.data > kMaxIndent) return badParameter(call, kIndent);
    auto& theLink = link(call);
    // Conversion is forced on for the two lines and the previous flag is put back afterwards; the
    // result of the discount line is the call's result.
    const bool conversion = theLink.activeConversion();
    theLink.setActiveConversion(true);
    const std::string spaces(static_cast<std::size_t>(call.data), ' ');
    const auto line = [&](std::string_view label, std::int64_t amount) {
        // Each line is an escape byte, the label, the spaces and the amount with 2 decimals,
        // widened from ANSI for PrintRecMessage.
        std::string text = "\x1b";
        text += label;
        text += spaces;
        text += TSOZirok::receiptAmountText(amount, 2, false, false);
        return call.so.PrintRecMessage(platform::ansiToWide(text));
    };
    line(kTotalWithoutDiscounts, call.receipt.itemsTotal);
    const std::int32_t rc = line(kTotalDiscount, call.receipt.itemDiscountsTotal);
    theLink.setActiveConversion(conversion);
    return rc;
}

std::int32_t openShift(Call& call) {
    // The status is refreshed before ShiftOpening lengthens the time-out for OpenShift.
    call.so.RefreshStatus();
    ShiftOpening opening(call);
    const protocol::Result code =
        protocol::OpenShift(call.session, call.options.cashierName, call.data);
    const std::int32_t rc = call.so.GetSystemError(code);
    // FptrDayOpened is set only on success, while finish restores the time-out and records a due
    // key update whatever rc is.
    if (rc == opos::SUCCESS) call.so.props().setNumber(pidx::FptrDayOpened, 1);
    opening.finish();
    return rc;
}

std::int32_t writeFieldList(Call& call) {
    return mapFailure(call, protocol::WriteFieldList(call.session, argumentText(call)));
}

// sum = items − item discounts − subtotal discount, and change = cash − (sum − non-cash). For
// example, items 1000, discounts 50 and 0, cash 1000 and non-cash 0 give sum 950 and change 50.
// The change goes to the result text with 4 decimals, and the call always succeeds.
std::int32_t lastChange(Call& call) {
    TSOZirok& so = call.so;
    const OpenReceipt& receipt = call.receipt;
    const std::int64_t sum =
        receipt.itemsTotal - receipt.itemDiscountsTotal - receipt.subtotalDiscount;
    so.logInfo("Last receipt summ = " + TSOZirok::receiptAmountText(sum, 4, false, true));
    const std::int64_t change = receipt.cashPaid - (sum - receipt.nonCashPaid);
    const std::string text = TSOZirok::receiptAmountText(change, 4, false, true);
    setResultText(call, text);
    so.logInfo("Last receipt change = " + text);
    return opos::SUCCESS;
}

}  // namespace zirok::so::dio
