/*
 * Builds a sales receipt line by line and fills cash-in and cash-out documents. It handles adding
 * and voiding positions, a subtotal, receipt-wide discounts and markups, payments and cash
 * amounts. Each handler checks the document's kind and stage, validates the fields, then asks
 * printerError, and only then changes the document and prints to the tape, so a rejected request
 * leaves the state as it was. Totals are recomputed from the document with totalsOf on every call
 * rather than kept. Adding or voiding moves the stage to Items, subtotal to Subtotal, and payments
 * to Payment or ReadyToClose. Any receipt-wide adjustment or payment locks the item list.
 */
#include "emulator/commands/command_support.hpp"
#include "emulator/commands/commands.hpp"
#include "emulator/cp866_text.hpp"
#include "emulator/device_errors.hpp"
#include "emulator/printouts.hpp"
#include "emulator/receipt_math.hpp"
#include "emulator/register_model.hpp"
#include "emulator/tape.hpp"

namespace zirok::emulator {

namespace {

constexpr std::uint8_t kAddPosition = 0x42;
constexpr std::uint8_t kVoidPosition = 0x43;
constexpr std::uint8_t kSubtotal = 0x44;
constexpr std::uint8_t kAddDiscount = 0x45;
constexpr std::uint8_t kAddMarkup = 0x46;
constexpr std::uint8_t kAddPayment = 0x47;
constexpr std::uint8_t kAddCashAmount = 0x48;

// Text limits are in bytes of the received field text.
constexpr std::size_t kMaxName = 128;
constexpr std::size_t kMaxShortText = 56;
constexpr std::size_t kMaxCustoms = 32;
constexpr std::size_t kMaxCashlessText = 128;
constexpr std::int64_t kMaxQuantity = 99'999'999;  // thousandths
// Money limit in kopecks. Prices arrive in millionths of a unit, 10,000 per kopeck, so their bound
// is kMaxAmount * 10'000, which is the same amount.
constexpr Kopecks kMaxAmount = 10'000'000'000'000;
constexpr std::int64_t kWholePercentMicro = 100'000'000;  // 100 % in millionths
constexpr int kMaxTaxIndex = 5;
constexpr int kMaxPaymentMethod = 7;
constexpr int kMaxPaymentObject = 33;
constexpr int kMaxSection = 16;
constexpr int kMaxPaymentType = 15;
// Bit 0 of the cash-control table value turns on the check that a cash-out cannot exceed the
// drawer.
constexpr std::uint32_t kCashControlBit = 0x01;

Document* openReceipt(RegisterState& state) {
    // A receipt already awaiting close counts as not open, so no further line, adjustment or
    // payment can reach it.
    if (!state.document || !isReceipt(state.document->type) || state.document->awaitingClose) {
        return nullptr;
    }
    // Points into state.document, so the pointer is only good until that optional is reset or
    // reassigned.
    return &*state.document;
}

// Lines may change until the receipt is being paid or has a receipt-wide
// discount or surcharge fixed on its total.
Document* receiptTakingItems(RegisterState& state) {
    Document* document = openReceipt(state);
    if (!document || !document->adjustments.empty() || document->stage == Stage::Payment ||
        document->stage == Stage::ReadyToClose) {
        return nullptr;
    }
    return document;
}

bool inRange(const std::optional<std::int64_t>& value, std::int64_t low, std::int64_t high) {
    // An empty optional is always out of range, and both bounds are inclusive.
    return value && *value >= low && *value <= high;
}

// "1.500", or "n/d": n parts of a unit cut into d.
bool readQuantity(std::string_view text, Item& item) {
    // Plain quantities are read in thousandths, so "1.500" becomes 1500 and must lie in
    // 1..99,999,999.
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        const auto quantity = parseScaled(text, 3);
        if (!inRange(quantity, 1, kMaxQuantity)) return false;
        item.quantity = *quantity;
        return true;
    }
    const auto numerator = parseInteger(text.substr(0, slash));
    const auto denominator = parseInteger(text.substr(slash + 1));
    // The denominator must be 1..1,000,000 and the numerator 1..denominator, so a fraction never
    // exceeds one unit.
    if (!inRange(denominator, 1, 1'000'000) || !inRange(numerator, 1, *denominator)) return false;
    item.numerator = *numerator;
    item.denominator = *denominator;
    // The fraction is also stored as thousandths so the amount code can use quantity. "1/3" gives
    // divideRounded(1000, 3), about 333. voidPosition relies on the nonzero denominator to void
    // such a line whole.
    item.quantity = divideRounded(static_cast<__int128>(*numerator) * 1000, *denominator);
    return true;
}

std::uint8_t readItem(const FieldReader& fields, Item& item) {
    // Field layout: 0 name, 1 article, 2 quantity, 3 price with 6 decimals, 4 tax index, 5
    // print-tax flag (present or not), 6 section, 7 adjustment sign, 8 extra text, 9 adjustment in
    // kopecks, 10 payment method, 11 payment object, 12 country, 13 customs. Absent optional
    // fields default to section 0, no adjustment, method 4 and object 1.
    const auto price = fields.scaled(3, 6);
    const auto tax = fields.integer(4);
    const auto section = fields.integerOr(6, 0);
    const auto sign = fields.integerOr(7, kAdjustmentNone);
    const auto adjustment = fields.has(9) ? fields.scaled(9, 2) : std::optional<std::int64_t>(0);
    const auto method = fields.integerOr(10, 4);
    const auto object = fields.integerOr(11, 1);
    const bool knownSign =
        sign == kAdjustmentNone || sign == kAdjustmentDiscount || sign == kAdjustmentSurcharge;
    // Every field is checked before any is stored. Only readQuantity may already have written the
    // item, and that item is discarded on failure.
    if (!fields.has(0) || fields.text(0).size() > kMaxName || !readQuantity(fields.text(2), item) ||
        !inRange(price, 0, kMaxAmount * 10'000) || !inRange(tax, 0, kMaxTaxIndex) ||
        !inRange(section, 0, kMaxSection) || !knownSign || !inRange(adjustment, 0, kMaxAmount) ||
        !inRange(method, 1, kMaxPaymentMethod) || !inRange(object, 1, kMaxPaymentObject) ||
        fields.text(8).size() > kMaxShortText || fields.text(12).size() > 3 ||
        fields.text(13).size() > kMaxCustoms) {
        return device_error::kBadParameter;
    }
    item.name = fields.text(0);
    item.article = fields.text(1);
    item.priceMicro = *price;
    item.taxIndex = static_cast<int>(*tax);
    item.printTax = fields.has(5);
    item.section = static_cast<int>(*section);
    item.adjustmentSign = static_cast<int>(*sign);
    // A stray amount in field 9 is dropped when the sign is none, so it cannot enter line amounts.
    item.adjustment = *sign == kAdjustmentNone ? 0 : *adjustment;
    item.extraText = fields.text(8);
    item.paymentMethod = static_cast<int>(*method);
    item.paymentObject = static_cast<int>(*object);
    item.country = fields.text(12);
    item.customs = fields.text(13);
    // Checked only after quantity and price are stored, since the gross needs both. A quantity and
    // price each within bounds can still multiply past kMaxAmount.
    if (grossOf(item) > kMaxAmount) return device_error::kBadParameter;
    return device_error::kNone;
}

Reply addPosition(RegisterState& state, const Request& request) {
    Document* document = receiptTakingItems(state);
    if (!document) return failure(device_error::kWrongState);
    Item item;
    if (const std::uint8_t error = readItem(FieldReader(request), item)) return failure(error);
    // A discount larger than the line itself.
    if (lineAmountOf(item) < 0) return failure(device_error::kNegativeResult);
    if (const std::uint8_t error = printerError(state)) return failure(error);
    // A pending mark is attached only after all checks pass, so a rejected line leaves it waiting
    // for the next item.
    if (state.marking.forNextItem) {
        item.mark = std::move(state.marking.forNextItem);
        // Reset explicitly after the move so the same mark cannot be attached to a second item.
        // The receipt's attached count rises by one.
        state.marking.forNextItem.reset();
        ++state.marking.attachedInReceipt;
    }
    document->items.push_back(std::move(item));
    document->stage = Stage::Items;
    // The position number printed is 1-based: the item count after the push.
    printItem(state, document->items.back(), document->items.size());
    return answer({});
}

Reply voidPosition(RegisterState& state, const Request& request) {
    Document* document = receiptTakingItems(state);
    if (!document) return failure(device_error::kWrongState);
    const FieldReader fields(request);
    // Field 0 is the name to match and fields 2..4 are quantity, price and tax in the same scales
    // as addPosition.
    const auto quantity = fields.scaled(2, 3);
    const auto price = fields.scaled(3, 6);
    const auto tax = fields.integer(4);
    if (!inRange(quantity, 1, kMaxQuantity) || !inRange(price, 0, kMaxAmount * 10'000) ||
        !inRange(tax, 0, kMaxTaxIndex)) {
        return failure(device_error::kBadParameter);
    }
    // The latest line of that name, rate and price (to the kopeck). The void
    // carries a name of 56 bytes at most: a longer line is named by those.
    auto& items = document->items;
    auto found = items.rend();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // The price is compared after rounding to kopecks, so 12.345678 and 12.349999 both become
        // 1235 and match. The name is compared on its first 56 bytes only.
        if (std::string_view(it->name).substr(0, kMaxShortText) == fields.text(0) &&
            it->taxIndex == *tax &&
            divideRounded(it->priceMicro, 10'000) == divideRounded(*price, 10'000)) {
            found = it;
            break;
        }
    }
    if (found == items.rend()) return failure(device_error::kBadParameter);
    if (const std::uint8_t error = printerError(state)) return failure(error);

    Item& item = *found;
    const Kopecks before = grossOf(item);
    const bool whole = item.denominator > 0 || *quantity >= item.quantity;
    if (!whole) {
        Item reduced = item;
        reduced.quantity -= *quantity;
        // A fixed per-line discount can exceed the smaller line, and that partial void is refused
        // before anything is printed.
        if (lineAmountOf(reduced) < 0) return failure(device_error::kNegativeResult);
        const Kopecks voided = before - grossOf(reduced);
        printVoid(state, item, *quantity, voided);
        state.shift.counters.voided += voided;
        item = std::move(reduced);
    } else {
        printVoid(state, item, item.quantity, before);
        state.shift.counters.voided += before;
        // std::next(found).base() is the forward iterator to the same element that the reverse
        // iterator found refers to.
        items.erase(std::next(found).base());
    }
    document->stage = Stage::Items;
    return answer({});
}

Reply subtotal(RegisterState& state, const Request&) {
    // Needs at least one line and is refused once payment has begun. It may be repeated, and each
    // call prints the current total.
    Document* document = openReceipt(state);
    if (!document || document->items.empty() || document->stage == Stage::Payment ||
        document->stage == Stage::ReadyToClose) {
        return failure(device_error::kWrongState);
    }
    if (const std::uint8_t error = printerError(state)) return failure(error);
    document->stage = Stage::Subtotal;
    tape::print(state, tape::leftRight("ПОДЫТОГ", "=" + formatKopecks(totalsOf(*document).total)));
    return answer({});
}

// Shared by discount and markup. Kind 0 takes a percentage in millionths of a percent (1..100 %)
// of the current total. Kind 1 takes a sum in kopecks. The adjustment is kept on the document,
// which then blocks adding and voiding lines through receiptTakingItems. The stage is left
// unchanged.
Reply adjustReceipt(RegisterState& state, const Request& request, bool discount) {
    Document* document = openReceipt(state);
    if (!document || document->items.empty() || document->stage == Stage::Payment ||
        document->stage == Stage::ReadyToClose) {
        return failure(device_error::kWrongState);
    }
    const FieldReader fields(request);
    const auto kind = fields.integer(0);
    const Kopecks total = totalsOf(*document).total;
    std::optional<Kopecks> amount;
    if (kind == 0) {
        const auto percent = fields.scaled(2, 6);
        if (inRange(percent, 1, kWholePercentMicro)) {
            // The 128-bit product is needed because a total up to 1e13 kopecks times up to 1e8
            // exceeds int64. For example, 10 % is 10,000,000, and a total of 1500 gives 150.
            amount = divideRounded(static_cast<__int128>(total) * *percent, kWholePercentMicro);
        }
    } else if (kind == 1) {
        const auto sum = fields.scaled(2, 2);
        if (inRange(sum, 1, kMaxAmount)) amount = *sum;
    }
    if (!amount || fields.text(1).size() > kMaxShortText) {
        return failure(device_error::kBadParameter);
    }
    // A discount may not exceed the total. A markup is bounded only by kMaxAmount.
    if (discount && *amount > total) return failure(device_error::kNegativeResult);
    if (const std::uint8_t error = printerError(state)) return failure(error);
    document->adjustments.push_back(
        ReceiptAdjustment{discount, std::string(fields.text(1)), *amount});
    printReceiptAdjustment(state, document->adjustments.back());
    return answer({});
}

Reply addPayment(RegisterState& state, const Request& request) {
    Document* document = openReceipt(state);
    // Payments are accepted in the Payment stage too, so several partial payments can be added
    // until the due amount is covered.
    if (!document || document->items.empty() || document->stage == Stage::ReadyToClose) {
        return failure(device_error::kWrongState);
    }
    const FieldReader fields(request);
    const auto type = fields.integer(0);
    const auto amount = fields.scaled(1, 2);
    if (!inRange(type, 0, kMaxPaymentType) || !inRange(amount, 1, kMaxAmount)) {
        return failure(device_error::kBadParameter);
    }
    const Kopecks due = dueOf(totalsOf(*document));
    // Refused when nothing is left to pay, whether from earlier payments or a zero total.
    if (due <= 0) return failure(device_error::kWrongState);
    // Only cash can be given back as change.
    if (*type != 0 && *amount > due) return failure(device_error::kBadParameter);
    Payment payment{static_cast<int>(*type), *amount};
    // Cashless details are read from field 3 onward, one per slot of payment.cashless.
    for (std::size_t i = 0; i < payment.cashless.size(); ++i) {
        if (fields.text(3 + i).size() > kMaxCashlessText)
            return failure(device_error::kBadParameter);
        payment.cashless[i] = fields.text(3 + i);
    }
    document->payments.push_back(std::move(payment));
    // With 1000 due, cash 1500 sets ReadyToClose with 500 change. A type-1 payment of 400 sets
    // Payment, and the next call sees 600 due.
    document->stage = *amount >= due ? Stage::ReadyToClose : Stage::Payment;
    return answer({});
}

Reply addCashAmount(RegisterState& state, const Request& request) {
    // Works only on cash-in and cash-out documents. Repeated calls add up in cashAmount.
    Document* document = state.document ? &*state.document : nullptr;
    if (!document ||
        (document->type != DocumentType::CashIn && document->type != DocumentType::CashOut)) {
        return failure(device_error::kWrongState);
    }
    const FieldReader fields(request);
    const auto amount = fields.scaled(1, 2);
    if (!inRange(amount, 1, kMaxAmount) || fields.text(0).size() > kMaxShortText) {
        return failure(device_error::kBadParameter);
    }
    const bool controlled = (state.tables.integer(table::kCashControl) & kCashControlBit) != 0;
    // With cash control on, 5000 in the drawer and 3000 already entered, another 2500 is refused
    // because 5500 exceeds 5000. The drawer itself is not changed here.
    if (document->type == DocumentType::CashOut && controlled &&
        document->cashAmount + *amount > state.cashInDrawer) {
        return failure(device_error::kNegativeResult);
    }
    if (const std::uint8_t error = printerError(state)) return failure(error);
    document->cashAmount += *amount;
    document->stage = Stage::ReadyToClose;
    // Field 0 arrives in CP866 and is converted for the tape line.
    tape::print(state, tape::leftRight(cp866ToUtf8(fields.text(0)), "=" + formatKopecks(*amount)));
    return answer({});
}

}  // namespace

// All seven handlers print, so they are registered as Print commands with no access argument.
// Discount and markup share adjustReceipt through lambdas that fix the flag.
void defineReceiptCommands(RegisterModel& model) {
    model.define(kAddPosition, CommandKind::Print, addPosition);
    model.define(kVoidPosition, CommandKind::Print, voidPosition);
    model.define(kSubtotal, CommandKind::Print, subtotal);
    model.define(kAddDiscount, CommandKind::Print,
                 [](RegisterState& s, const Request& r) { return adjustReceipt(s, r, true); });
    model.define(kAddMarkup, CommandKind::Print,
                 [](RegisterState& s, const Request& r) { return adjustReceipt(s, r, false); });
    model.define(kAddPayment, CommandKind::Print, addPayment);
    model.define(kAddCashAmount, CommandKind::Print, addCashAmount);
}

}  // namespace zirok::emulator
