// Receipt lines: items with their adjustments (the application's own or the
// rounding correction), preset discounts from the registry, and voids.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/int128.hpp"
#include "platform/registry.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands.hpp"
#include "service-object/device_key.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/receipt_amounts.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

using platform::Windows1251Literal;

constexpr Windows1251Literal kBadDiscountNumber{u8"Неверный номер скидки"};
constexpr Windows1251Literal kPercentDiscount{u8"Процентная скидка не поддерживается"};
constexpr Windows1251Literal kPercentSurcharge{u8"Процентная наценка не поддерживается"};
constexpr Windows1251Literal kWrongStateText{u8"Неверное состояние фискального принтера"};

constexpr int kAmountDiscount = 2;
constexpr int kAmountSurcharge = 4;
constexpr int kPresetDiscounts = 16;

// What the register takes in an item line: a name of up to 128 bytes, tax
// indexes 0..5 (the tables it has), a quantity up to 99999.999, and no line
// that a discount takes below zero.
constexpr std::size_t kMaxItemName = 128;
constexpr int kMaxTaxIndex = 5;
constexpr std::int64_t kMaxQuantity = 99'999'999;  // thousandths
// The finest a fractional quantity cuts a unit.
constexpr std::int64_t kMaxDenominator = 1'000'000;

// Half up to whole kopecks, as the register rounds: in 1/10000 units.
std::int64_t toKopecksHalfUp(std::int64_t value) {
    return (value * 100 + 5000) / 10000 * 100;
}

// unitPrice × quantity / 1000 to the nearest 1/10000, half away from zero;
// wide enough that no price the register takes can overflow.
std::int64_t lineAmount(std::int64_t unitPrice, std::int64_t quantity) {
    const Int128 product = static_cast<Int128>(unitPrice) * quantity;
    const Int128 rounded = product >= 0 ? (product + 500) / 1000 : (product - 500) / 1000;
    return static_cast<std::int64_t>(rounded);
}

bool firmwareRoundsItems(std::int32_t firmware) {
    return (firmware >= 550 && firmware <= 599) || (firmware >= 150 && firmware <= 199) ||
           (firmware >= 650 && firmware <= 699);
}

// The correction that brings the register's line (unit price × quantity) to
// the price the application gave.
PendingAdjustment roundingCorrection(std::int64_t price, std::int64_t unitPrice,
                                     std::int32_t quantity) {
    const std::int64_t amount = lineAmount(unitPrice, quantity);
    const std::int64_t magnitude = toKopecksHalfUp(amount < 0 ? -amount : amount);
    const std::int64_t fromUnitPrice = amount < 0 ? -magnitude : magnitude;
    const std::int64_t correction = fromUnitPrice - toKopecksHalfUp(price);
    if (correction > 0) return {kAmountDiscount, correction};
    if (correction < 0) return {kAmountSurcharge, -correction};
    return {};
}

// The number after ESC "|aP", 0..15; anything else is no discount.
std::optional<int> presetNumber(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
        if (number >= kPresetDiscounts) return std::nullopt;
    }
    return number;
}

// The unit price, in millionths, of `amount` (1/10000) over `thousandths` of
// quantity, half away from zero; none when it does not fit the field. In
// millionths because that is all the price field carries: a unit price worked
// out from a line total is seldom whole in 1/10000, and the register
// multiplies it back by the quantity.
std::optional<std::int64_t> unitPriceMillionths(Int128 amount, std::int64_t thousandths) {
    const Int128 scaled = amount * 100 * 1000;
    const Int128 half = thousandths / 2;
    const Int128 price =
        scaled >= 0 ? (scaled + half) / thousandths : (scaled - half) / thousandths;
    if (price > INT64_MAX || price < -INT64_MAX) return std::nullopt;
    return static_cast<std::int64_t>(price);
}

// A unit price in millionths as the void trace shows it: two decimals, half
// away from zero.
std::string twoDecimals(std::int64_t millionths) {
    const std::uint64_t magnitude =
        millionths < 0 ? 0 - static_cast<std::uint64_t>(millionths) : millionths;
    const std::uint64_t cents = (magnitude + 5000) / 10000;
    const std::uint64_t fraction = cents % 100;
    return (millionths < 0 && cents != 0 ? "-" : "") + std::to_string(cents / 100) +
           (fraction < 10 ? ".0" : ".") + std::to_string(fraction);
}

std::string quoted(const std::string& description) {
    return description.empty() ? ", ' ', ' ', " : ", '" + description + "', ' ', ";
}

bool presetEscape(std::string_view text) {
    return text.substr(0, 4) == "\x1b|aP";
}

// The wrong-state exit of the line methods: they name the state they found
// (and still write their End line).
std::int32_t lineWrongState(TSOZirok& so) {
    const std::int32_t result = so.wrongState(true);
    if (!so.tracing()) return result;
    so.logError("PropertyNumber[PIDXFptr_PrinterState] := " + std::to_string(so.printerState()));
    so.logError("CommonPropertyString[PIDX_CheckHealthText] := '" +
                std::string(kWrongStateText.view()) + "'");
    return result;
}

}  // namespace

std::int32_t TSOZirok::receiptPresetAdjustment(std::string_view digits, bool subtotalFirst) {
    const auto number = presetNumber(digits);
    const auto refuse = [this] { return notSupported(std::string(kBadDiscountNumber.view())); };
    if (!number) return refuse();
    const std::u16string path = presetDiscountKeyPath(deviceName_, *number);
    const auto key = platform::registry().openKey(platform::RegistryHive::LocalMachine, path);
    if (!key) return refuse();

    // The discount is read whole before anything is sent, so a broken one
    // leaves the receipt as it was.
    const std::string name = key->readString(std::string_view("Name"));
    const auto amountData = key->readData(std::string_view("Amount"));
    if (!amountData || amountData->type != platform::kRegBinary || amountData->bytes.size() != 8)
        throw CallFailure("Invalid data for 'Amount'");
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | static_cast<unsigned char>(amountData->bytes[static_cast<size_t>(i)]);
    const auto amount = static_cast<std::int64_t>(bits);
    const std::int32_t type = key->readInteger(std::string_view("Type"));
    // The register knows a percentage (0) and a sum (1) only.
    if (type != 0 && type != 1) throw CallFailure("Invalid data for 'Type'");
    const auto kind = static_cast<protocol::AdjustmentKind>(type);
    if (const auto refused = refuseFramingBytes("Name", name)) return *refused;
    const bool percentage = kind == protocol::AdjustmentKind::Percentage;
    const std::int64_t size = amount >= 0 ? amount : amount == INT64_MIN ? INT64_MAX : -amount;
    if (auto refused = refuseReceiptAdjustment(percentage, amount >= 0, size)) return *refused;
    if (subtotalFirst) receiptSubtotal(0, false);
    const std::int64_t kept =
        percentage ? receipt_.view.percentOfTotal(size) : registerKopecks(size);
    protocol::Result code = amount >= 0 ? protocol::AddDiscount(session(), kind, name, amount)
                                        : protocol::AddMarkup(session(), kind, name, size);
    code =
        receiptAdjustmentTaken(code, amount >= 0 ? "AddDiscount" : "AddMarkup", amount >= 0, kept);
    return GetSystemError(code);
}

protocol::Result TSOZirok::receiptVoidLine(const std::string& name, std::int32_t vatInfo,
                                           std::int64_t priceMillionths, std::int64_t quantity) {
    // Which line the register takes back follows from what the void names;
    // the driver's view takes back the same one, so the total is still
    // compared after it.
    const auto plan = receipt_.view.planVoid(name, vatInfo, priceMillionths, quantity);
    std::int64_t change = 0;
    if (plan) {
        const ReceiptLine& line = receipt_.view.lines()[plan->index];
        if (!plan->whole && ReceiptView::amount(plan->reduced) < 0) return kNegativeResult;
        change = (plan->whole ? 0 : ReceiptView::amount(plan->reduced)) - ReceiptView::amount(line);
    }
    protocol::Result code =
        protocol::VoidPosition(session(), name, " ", quantity, priceMillionths, vatInfo);
    code = reconcileLost(code, "VoidPosition", [&](std::string& how) {
        RegisterReceipt receipt;
        const protocol::Result read = readRegisterReceipt(receipt);
        how = "receipt data total = " + receiptAmountText(receipt.total, 2, false);
        if (read != protocol::result::Ok || !plan || change == 0) return Carried::Unknown;
        if (receipt.total == receipt_.view.total()) return Carried::No;
        return receipt.total == receipt_.view.total() + change ? Carried::Yes : Carried::Unknown;
    });
    if (code != protocol::result::Ok) return code;
    if (plan) {
        receipt_.view.applyVoid(*plan);
        return code;
    }
    // The register took a void of a line the driver does not hold. Answered,
    // its own figures stand from here on; in package mode nothing answered
    // and the check before the payment finds the difference.
    logWarning("VoidPosition names no line of the receipt as the driver holds it");
    if (!link().packageMode()) {
        RegisterReceipt receipt;
        if (readRegisterReceipt(receipt) == protocol::result::Ok) {
            receipt_.view.adopt(receipt.total, receipt.discounts, receipt.surcharges);
            logWarning("The register's receipt total " +
                       receiptAmountText(receipt.total, 2, false) + " is taken as it stands");
        }
    }
    return code;
}

std::int32_t TSOZirok::PrintRecItem(const std::u16string& description, std::int64_t price,
                                    std::int32_t quantity, std::int32_t vatInfo,
                                    std::int64_t unitPrice, const std::u16string& unitName) {
    const std::string name = platform::wideToAnsi(description);
    MethodTrace trace(*this, "PrintRecItem");
    trace.quoted("Description", name);
    trace.arg("Price", [&] { return receiptAmountText(price, 4, false, true); });
    trace.arg("Quantity", quantity);
    trace.arg("VatInfo", vatInfo);
    trace.arg("UnitPrice", [&] { return receiptAmountText(unitPrice, 4, false, true); });
    trace.quoted("UnitName", unitName);
    resetErrorState();

    // The adjustment waits for an item the register takes: one refused here
    // or by the register would otherwise hand it to the next item.
    const PendingAdjustment pending = receipt_.itemAdjustment;
    if (printerState() != fptr::PS_FISCAL_RECEIPT) return lineWrongState(*this);
    const std::string operation = "PrintRecItem " + name + " " + std::to_string(unitPrice) + " " +
                                  std::to_string(quantity) + " " + std::to_string(price);
    if (const auto settled = settleBeforeChange(*this, operation))
        return trace.withoutEnd(*settled);
    if (auto refused = refuseFramingBytes("Description", name)) return trace.withoutEnd(*refused);
    if (auto refused = refuseFramingBytes("UnitName", platform::wideToAnsi(unitName)))
        return trace.withoutEnd(*refused);
    // The register refuses these, and in package mode would say so only at
    // the total: the call itself tells the application.
    if (auto refused = refuseLongText("Description", name, kMaxItemName))
        return trace.withoutEnd(*refused);
    auto& values = ctx_.pending;
    ReceiptLine held;
    held.name = name.empty() ? " " : name;
    held.taxIndex = vatInfo;
    held.quantity = quantity;
    if (!values.fractionalQuantity.empty()) {
        // The register sells the quantity as whole units over the pending
        // denominator: a part of one unit.
        const std::string denominator = platform::wideToAnsi(values.fractionalQuantity);
        const auto parts = protocol::parseInteger(denominator);
        if (!parts || *parts <= 0 || *parts > kMaxDenominator)
            return trace.withoutEnd(refuseValue("FractionalQuantity", denominator));
        held.numerator = (std::int64_t{quantity} + 500) / 1000;
        held.denominator = *parts;
    }
    const bool fractional = held.denominator > 0;
    if (quantity <= 0 || (!fractional && quantity > kMaxQuantity) ||
        (fractional && held.numerator == 0))
        return trace.withoutEnd(refuseValue("Quantity", std::to_string(quantity)));
    if (unitPrice < 0)
        return trace.withoutEnd(refuseValue("UnitPrice", receiptAmountText(unitPrice, 4, false)));
    if (unitPrice == 0 && price < 0)
        return trace.withoutEnd(refuseValue("Price", receiptAmountText(price, 4, false)));

    PendingAdjustment adjustment = pending;
    if (unitPrice == 0 && price != 0) {
        // OPOS leaves the unit price out ("not used"): the line's price is
        // Price, sold as Price over the quantity with the correction that
        // brings the register's line back to Price where that does not divide.
        const Int128 units = fractional ? Int128{held.numerator} * 1000 : Int128{quantity};
        const Int128 parts = fractional ? Int128{held.denominator} * 1000 : Int128{1000};
        const Int128 scaled = static_cast<Int128>(price) * parts;
        unitPrice = static_cast<std::int64_t>((scaled + units / 2) / units);
        held.priceMillionths = unitPrice * 100;
        std::int64_t correction = ReceiptView::gross(held) - registerKopecks(price);
        if (adjustment.type == kAmountDiscount) correction += adjustment.amount;
        if (adjustment.type == kAmountSurcharge) correction -= adjustment.amount;
        adjustment = correction > 0   ? PendingAdjustment{kAmountDiscount, correction}
                     : correction < 0 ? PendingAdjustment{kAmountSurcharge, -correction}
                                      : PendingAdjustment{};
    } else if (adjustment.type == 0 && firmwareRoundsItems(firmwareVersion_) && price != 0 &&
               !fractional) {
        adjustment = roundingCorrection(price, unitPrice, quantity);
    }
    held.priceMillionths = unitPrice * 100;
    if (!unitName.empty()) values.itemExtraText = unitName;

    trace.line([&] {
        return "Call AddPosition(" + port() + quoted(name) +
               receiptAmountText(std::int64_t{quantity} * 10, 4, true) + ", " +
               receiptAmountText(unitPrice, 4, true) + ", " + std::to_string(vatInfo) + ", " +
               std::to_string(adjustment.type) + ", " +
               receiptAmountText(adjustment.amount, 4, true) + ")";
    });
    protocol::ItemLine line;
    line.name = held.name;
    line.article = " ";
    line.quantity = quantity;
    line.price = unitPrice;
    line.taxIndex = vatInfo;
    line.adjustmentSign = adjustment.type;
    line.adjustmentAmount = adjustment.amount;
    // The line as the register will hold it: its amount less a discount or
    // plus a surcharge, each as the register rounds it.
    if (adjustment.type == kAmountDiscount || adjustment.type == kAmountSurcharge) {
        held.adjustmentSign = adjustment.type;
        held.adjustment = registerKopecksFromThousandths(adjustment.amount);
    }
    const std::int64_t registerLine = ReceiptView::amount(held);
    // A tax index the register lacks, or a discount past the line, gets the
    // register's own answer without being sent, as the protocol already
    // refuses a tax index of 10 and more.
    protocol::Result code = protocol::result::Ok;
    if (vatInfo < 0 || vatInfo > kMaxTaxIndex)
        code = protocol::kRefusedTaxIndex;
    else if (registerLine < 0)
        code = kNegativeResult;
    else
        code = protocol::AddPosition(session(), ctx_.pending, line);
    const std::int64_t itemAmount =
        fractional ? ReceiptView::gross(held) : toKopecksHalfUp(lineAmount(unitPrice, quantity));
    const auto taken = [this, itemAmount, adjustment, held] {
        receipt_.itemAdjustment = {};
        ++receipt_.itemCount;
        receipt_.itemsTotal += itemAmount;
        if (adjustment.type == kAmountDiscount) {
            // The item amount is already the amount before its discount: the
            // discount is counted once, on its own, so that the subtotal is
            // the items less their discounts.
            receipt_.itemDiscountsTotal += adjustment.amount;
        }
        receipt_.view.add(held);
    };
    {
        // The receipt's total tells, unless the line adds nothing to it.
        Change change;
        change.operation = operation;
        change.onDone = taken;
        change.command = "AddPosition";
        const std::int64_t before = receipt_.view.total();
        change.ask = [this, before, registerLine](Finding& finding) {
            const auto total = so::registerReceiptTotal(*this, finding);
            if (!total || registerLine == 0) return Outcome::Unknown;
            if (*total == before + registerLine) return Outcome::Done;
            return *total == before ? Outcome::NotDone : Outcome::Unknown;
        };
        code = confirmChange(*this, code, std::move(change));
    }

    if (code == protocol::result::Ok) {
        taken();
        trace.line([&] { return "Item Count: " + std::to_string(receipt_.itemCount); });
    }
    values.itemSection = 0;
    return GetSystemError(code);
}

std::int32_t TSOZirok::PrintRecItemAdjustment(std::int32_t adjustmentType,
                                              const std::u16string& description,
                                              std::int64_t amount, std::int32_t vatInfo) {
    const std::string text = platform::wideToAnsi(description);
    MethodTrace trace(*this, "PrintRecItemAdjustment");
    trace.arg("AdjustmentType", adjustmentType);
    trace.quoted("Description", text);
    trace.arg("Amount", [&] { return receiptAmountText(amount, 4, false, true); });
    trace.arg("VatInfo", vatInfo);
    resetErrorState();
    if (printerState() != fptr::PS_FISCAL_RECEIPT) return trace.withoutEnd(wrongState(false));

    if (presetEscape(text))
        return trace.withoutEnd(receiptPresetAdjustment(std::string_view(text).substr(4), false));

    // The register takes the amount as a size: a negative discount would
    // reach it as a discount all the same.
    if ((adjustmentType == 1 || adjustmentType == 2) && (amount < 0 || amount > kMaxRegisterSum)) {
        const std::int32_t result = refuseValue("Amount", receiptAmountText(amount, 4, false));
        return result;
    }
    std::int32_t result = opos::SUCCESS;
    switch (adjustmentType) {
        case 1:
            receipt_.itemAdjustment = {kAmountDiscount, amount};
            break;
        case 2:
            receipt_.itemAdjustment = {kAmountSurcharge, amount};
            break;
        case 3:
            result = notSupported(std::string(kPercentDiscount.view()));
            break;
        case 4:
            result = notSupported(std::string(kPercentSurcharge.view()));
            break;
        default:
            break;
    }
    return result;
}

std::int32_t TSOZirok::PrintRecVoidItem(const std::u16string& description, std::int64_t amount,
                                        std::int32_t quantity, std::int32_t adjustmentType,
                                        std::int64_t adjustment, std::int32_t vatInfo) {
    const std::string name = platform::wideToAnsi(description);
    MethodTrace trace(*this, "PrintRecVoidItem");
    trace.quoted("Description", name);
    trace.arg("Amount", [&] { return receiptAmountText(amount, 4, false, true); });
    trace.arg("Quantity", quantity);
    trace.arg("AdjustmentType", adjustmentType);
    trace.arg("Adjustment", [&] { return receiptAmountText(adjustment, 4, false, true); });
    trace.arg("VatInfo", vatInfo);
    resetErrorState();
    if (printerState() != fptr::PS_FISCAL_RECEIPT) return lineWrongState(*this);
    if (auto refused = refuseFramingBytes("Description", name)) return *refused;
    // The unit price is the line less its adjustment, per unit; without a
    // quantity there is no unit price to name the line by.
    const auto unitPrice =
        quantity > 0 ? unitPriceMillionths(static_cast<Int128>(amount) - adjustment, quantity)
                     : std::nullopt;
    if (!unitPrice) return notSupported();

    trace.line([&] {
        return "Call VoidPosition(" + port() + quoted(name) +
               twoDecimals(std::int64_t{quantity} * 1000) + ", " + twoDecimals(*unitPrice) + ", " +
               std::to_string(vatInfo) + ")";
    });
    return GetSystemError(
        receiptVoidLine(name.empty() ? " " : name, vatInfo, *unitPrice, quantity));
}

std::int32_t TSOZirok::PrintRecRefundVoid(const std::u16string& description, std::int64_t amount,
                                          std::int32_t vatInfo) {
    const std::string name = platform::wideToAnsi(description);
    MethodTrace trace(*this, "PrintRecRefundVoid");
    trace.quoted("Description", name);
    trace.arg("Amount", [&] { return receiptAmountText(amount, 4, false, true); });
    trace.arg("VatInfo", vatInfo);
    resetErrorState();
    if (printerState() != fptr::PS_FISCAL_RECEIPT) return lineWrongState(*this);
    if (auto refused = refuseFramingBytes("Description", name)) return *refused;
    const auto price = unitPriceMillionths(amount, 1000);
    if (!price) return notSupported();

    protocol::Status status;
    if (protocol::GetStatus(session(), status) != protocol::result::Ok) status.doc = 0;
    if (status.doc == 0) {
        props_.setNumber(pidx::FptrFiscalReceiptType, 7);
        if (const std::int32_t opened = BeginFiscalReceipt(false); opened != opos::SUCCESS)
            return trace.withoutEnd(opened);
    }

    trace.line([&] {
        return "Call VoidPosition(" + port() + quoted(name) + "1.00, " + twoDecimals(*price) +
               ", " + std::to_string(vatInfo) + ")";
    });
    return GetSystemError(receiptVoidLine(name.empty() ? " " : name, vatInfo, *price, 1000));
}

}  // namespace zirok::so
