/*
 * Builds the request fields for each receipt line and sends them as print-type exchanges, so all
 * of them are written without an answer in package mode. AddPosition also reads the values the
 * application set beforehand in PendingValues, and resets the one-shot ones once they are in the
 * request. Discount and markup share one builder that differs only in the command code. Every
 * function returns NotConnected before building anything when no transport is loaded.
 */
#include "protocol/commands/receipt_items.hpp"

#include <charconv>
#include <cstdint>

#include "protocol/commands/command_support.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kAddPosition = 0x42;
constexpr std::uint8_t kVoidPosition = 0x43;
constexpr std::uint8_t kSubtotal = 0x44;
constexpr std::uint8_t kAddDiscount = 0x45;
constexpr std::uint8_t kAddMarkup = 0x46;
constexpr std::uint8_t kAddPayment = 0x47;
constexpr std::uint8_t kAddCashAmount = 0x48;

constexpr int kMaxTaxIndex = 9;
constexpr int kMaxVoidTaxIndex = 5;
constexpr std::size_t kNameLimit = 56;
constexpr std::size_t kArticleLimit = 18;
constexpr std::size_t kShortTextLimit = 38;
constexpr std::size_t kPaymentTextLimit = 44;
constexpr int kQuantityFieldDecimals = 3;
constexpr int kPriceDecimals = 6;
constexpr int kAdjustmentDecimals = 3;
constexpr int kAdjustmentValueDecimals = 9;
constexpr int kSumDecimals = 2;
constexpr int kDefaultPaymentMethodSign = 4;
constexpr int kDefaultPaymentObjectSign = 1;

// Thousandths rounded half away from zero to a whole number, as text.
std::string wholeQuantity(std::int64_t thousandths) {
    // Integer division truncates toward zero, so the sign of the remainder picks the rounding
    // direction. For example, 2500 gives 2 and rest 500, so the result is 3. For -1500 the result
    // is -1 with rest -500, so it becomes -2.
    std::int64_t whole = thousandths / 1000;
    const std::int64_t rest = thousandths % 1000;
    if (rest >= 500) ++whole;
    if (rest <= -500) --whole;
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, whole).ptr;
    return {text, end};
}

// Sends the kind, the name (cut to 38, or an empty field) and the value with 9 decimals, for both
// 0x45 and 0x46.
Result adjustment(RegisterSession& session, std::uint8_t code, AdjustmentKind kind,
                  const std::string& name, std::int64_t value) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(static_cast<int>(kind));
    detail::appendTextOrEmpty(params, detail::deviceText(session, name, kShortTextLimit));
    params.appendDecimal(value, detail::kCurrencyDecimals, kAdjustmentValueDecimals);
    return session.printExchange(code, true);
}

}  // namespace

Result AddPosition(RegisterSession& session, PendingValues& pending, const ItemLine& item) {
    if (!session.transportLoaded()) return result::NotConnected;
    // The check comes before startRequest and before any pending value is read, so a refused call
    // leaves the request and PendingValues untouched.
    if (item.taxIndex > kMaxTaxIndex) return kRefusedTaxIndex;
    auto& params = detail::startRequest(session);
    detail::appendTextOrEmpty(params, detail::deviceText(session, item.name));
    detail::appendTextOrEmpty(params, detail::deviceText(session, item.article, kArticleLimit));
    // With a fractional quantity text pending, the quantity field becomes the rounded whole
    // number, "/", then that text. For example, 2500 and "1/2" give "3/1/2". The text is cleared
    // so that it applies to this item only.
    if (pending.fractionalQuantity.empty()) {
        params.appendDecimal(item.quantity, detail::kQuantityDecimals, kQuantityFieldDecimals);
    } else {
        params.appendText(wholeQuantity(item.quantity) + "/" +
                          detail::narrow(pending.fractionalQuantity));
        pending.fractionalQuantity.clear();
    }
    params.appendDecimal(item.price, detail::kCurrencyDecimals, kPriceDecimals);
    params.appendInt(item.taxIndex);
    detail::appendTextOrEmpty(params, pending.printTax ? "Tax" : "");
    params.appendInt(item.section.value_or(pending.itemSection));
    params.appendInt(item.adjustmentSign);
    // The extra text is printed on the receipt (the unit name "кг", say), so it
    // reaches the register in its own code page like every printed text.
    detail::appendTextOrEmpty(
        params,
        detail::deviceText(session, detail::narrow(pending.itemExtraText), kShortTextLimit));
    pending.itemExtraText.clear();
    // Only the magnitude is sent; the sign travels in adjustmentSign. Negating INT64_MIN would
    // overflow, so it is sent as INT64_MAX.
    const std::int64_t amount = item.adjustmentAmount >= 0           ? item.adjustmentAmount
                                : item.adjustmentAmount == INT64_MIN ? INT64_MAX
                                                                     : -item.adjustmentAmount;
    params.appendDecimal(amount, detail::kCurrencyDecimals, kAdjustmentDecimals);
    params.appendInt(pending.paymentMethodSign);
    // The signs go back to 4 and 1 after each item, so a value set for one item does not carry
    // over to the next. The print-tax flag and itemSection are read but not reset.
    pending.paymentMethodSign = kDefaultPaymentMethodSign;
    params.appendInt(pending.paymentObjectSign);
    pending.paymentObjectSign = kDefaultPaymentObjectSign;
    detail::appendTrailingTexts(
        params, {detail::deviceText(session, detail::narrow(pending.countryCode)),
                 detail::deviceText(session, detail::narrow(pending.customsDeclaration))});
    pending.countryCode.clear();
    pending.customsDeclaration.clear();
    return session.printExchange(kAddPosition, true);
}

Result VoidPosition(RegisterSession& session, const std::string& name, const std::string& article,
                    std::int64_t quantity, std::int64_t priceMillionths, int taxIndex) {
    if (!session.transportLoaded()) return result::NotConnected;
    if (taxIndex > kMaxVoidTaxIndex) return kRefusedTaxIndex;
    auto& params = detail::startRequest(session);
    detail::appendTextOrEmpty(params, detail::deviceText(session, name, kNameLimit));
    detail::appendTextOrEmpty(params, detail::deviceText(session, article, kArticleLimit));
    params.appendDecimal(quantity, detail::kQuantityDecimals, kQuantityFieldDecimals);
    // The price is already in millionths, so the source and field decimals are both 6 and no
    // rescaling is needed.
    params.appendDecimal(priceMillionths, kPriceDecimals, kPriceDecimals);
    params.appendInt(taxIndex);
    // The remaining fields are always sent with these fixed values, whatever the caller passes.
    params.appendEmpty();
    params.appendInt(1);
    params.appendInt(0);
    params.appendEmpty();
    params.appendInt(0);
    return session.printExchange(kVoidPosition, true);
}

Result Subtotal(RegisterSession& session) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session);
    return session.printExchange(kSubtotal, true);
}

Result AddDiscount(RegisterSession& session, AdjustmentKind kind, const std::string& name,
                   std::int64_t value) {
    return adjustment(session, kAddDiscount, kind, name, value);
}

Result AddMarkup(RegisterSession& session, AdjustmentKind kind, const std::string& name,
                 std::int64_t value) {
    return adjustment(session, kAddMarkup, kind, name, value);
}

Result AddPayment(RegisterSession& session, PendingValues& pending, int type, std::int64_t amount,
                  const std::string& text) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    params.appendInt(type);
    params.appendDecimal(amount, detail::kCurrencyDecimals, kSumDecimals);
    auto& cashless = pending.cashlessData;
    detail::appendTrailingTexts(
        params, {detail::deviceText(session, text, kPaymentTextLimit), detail::narrow(cashless[0]),
                 detail::narrow(cashless[1]), detail::narrow(cashless[2])});
    // The three cashless data strings are sent once with this payment and then cleared, so the
    // next payment carries none unless they are set again.
    for (auto& data : cashless) data.clear();
    return session.printExchange(kAddPayment, true);
}

Result AddCashAmount(RegisterSession& session, const std::string& text, std::int64_t amount) {
    if (!session.transportLoaded()) return result::NotConnected;
    auto& params = detail::startRequest(session);
    detail::appendTextOrEmpty(params, detail::deviceText(session, text));
    params.appendDecimal(amount, detail::kCurrencyDecimals, kSumDecimals);
    return session.printExchange(kAddCashAmount, true);
}

}  // namespace zirok::protocol
