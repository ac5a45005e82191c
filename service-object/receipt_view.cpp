/*
 * Works out the open receipt's figures as the register does: line amounts from price and quantity
 * in 128-bit arithmetic, rounded half away from zero to whole kopecks, then summed with the
 * receipt-level adjustments and the offsets. planVoid finds the line a void hits without changing
 * anything, and applyVoid carries the plan out. adopt sets the offsets so that later totals match
 * figures the register reported.
 */
#include "service-object/receipt_view.hpp"

#include "platform/int128.hpp"

namespace zirok::so {

namespace {

// The most of a line's name a void carries.
constexpr std::size_t kVoidNameLimit = 56;

// numerator / denominator half away from zero; denominator positive.
std::int64_t divideRounded(Int128 numerator, Int128 denominator) {
    // Division truncates toward zero, so adding or subtracting half first rounds away from zero:
    // 15000/10000 gives 2 and −15000/10000 gives −2.
    const Int128 half = denominator / 2;
    const Int128 q =
        numerator >= 0 ? (numerator + half) / denominator : (numerator - half) / denominator;
    return static_cast<std::int64_t>(q);
}

// Millionths to whole kopecks.
std::int64_t kopecksOfMillionths(std::int64_t millionths) {
    // 10000 millionths make one kopeck: 125000 gives 12.5, rounded to 13.
    return divideRounded(millionths, 10'000);
}

}  // namespace

// Example: price 1234560 millionths × 2500 thousandths = 3086400000, / 10^7 = 308.64, giving 309
// kopecks and a result of 30900.
std::int64_t ReceiptView::gross(const ReceiptLine& line) {
    // Millionths × thousandths are 10^7 to the kopeck; millionths × a
    // fraction are 10^4.
    const std::int64_t kopecks =
        line.denominator > 0
            ? divideRounded(static_cast<Int128>(line.priceMillionths) * line.numerator,
                            static_cast<Int128>(line.denominator) * 10'000)
            : divideRounded(static_cast<Int128>(line.priceMillionths) * line.quantity, 10'000'000);
    // Back to 1/10000 units, always a multiple of 100.
    return kopecks * 100;
}

std::int64_t ReceiptView::amount(const ReceiptLine& line) {
    const std::int64_t base = gross(line);
    if (line.adjustmentSign == kDiscount) return base - line.adjustment;
    if (line.adjustmentSign == kSurcharge) return base + line.adjustment;
    return base;
}

std::optional<ReceiptView::VoidPlan> ReceiptView::planVoid(std::string_view name, int taxIndex,
                                                           std::int64_t priceMillionths,
                                                           std::int64_t quantity) const {
    // Both sides are cut to the same 56 bytes before comparing.
    const std::string_view wanted = name.substr(0, kVoidNameLimit);
    const std::int64_t priceKopecks = kopecksOfMillionths(priceMillionths);
    // Counts down so the latest matching line wins; with no lines the condition fails at once.
    for (std::size_t i = lines_.size(); i-- > 0;) {
        const ReceiptLine& line = lines_[i];
        if (std::string_view(line.name).substr(0, kVoidNameLimit) != wanted ||
            line.taxIndex != taxIndex || kopecksOfMillionths(line.priceMillionths) != priceKopecks)
            continue;
        VoidPlan plan;
        plan.index = i;
        // A fractional line is always taken back whole, as is any line the void's quantity reaches
        // or exceeds.
        plan.whole = line.denominator > 0 || quantity >= line.quantity;
        if (!plan.whole) {
            // The copy keeps the line's own adjustment; only its quantity shrinks.
            plan.reduced = line;
            plan.reduced.quantity -= quantity;
        }
        return plan;
    }
    return std::nullopt;
}

void ReceiptView::applyVoid(const VoidPlan& plan) {
    // The index is only good against the lines as planVoid saw them; an add or another void in
    // between would move it.
    if (plan.whole)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(plan.index));
    else
        lines_[plan.index] = plan.reduced;
}

// Example: total 1000000 (100.00) and 50000 (5%) give 10000 × 50000 / 10^6 = 500 kopecks, returned
// as 50000.
std::int64_t ReceiptView::percentOfTotal(std::int64_t percent) const {
    // total (1/10000) × percent (1/10000 %) / 100 %: 10^6 × 100 to the unit,
    // then to whole kopecks.
    const std::int64_t kopecks =
        divideRounded(static_cast<Int128>(total() / 100) * percent, 1'000'000);
    return kopecks * 100;
}

void ReceiptView::adjust(bool discount, std::int64_t amount) {
    (discount ? receiptDiscounts_ : receiptSurcharges_) += amount;
}

void ReceiptView::adopt(std::int64_t total, std::int64_t discounts, std::int64_t surcharges) {
    // Zeroed first so the calls below give the view's own figures; an old offset would otherwise
    // be subtracted twice.
    totalOffset_ = 0;
    discountsOffset_ = 0;
    surchargesOffset_ = 0;
    totalOffset_ = total - this->total();
    discountsOffset_ = discounts - this->discounts();
    surchargesOffset_ = surcharges - this->surcharges();
}

std::int64_t ReceiptView::total() const {
    // Line amounts already include their own adjustments; receipt-level surcharges add and
    // discounts subtract.
    std::int64_t sum = totalOffset_ + receiptSurcharges_ - receiptDiscounts_;
    for (const ReceiptLine& line : lines_) sum += amount(line);
    return sum;
}

std::int64_t ReceiptView::discounts() const {
    // Counts line discounts as well as receipt-level ones, so it compares with the register's
    // total discount figure.
    std::int64_t sum = discountsOffset_ + receiptDiscounts_;
    for (const ReceiptLine& line : lines_)
        if (line.adjustmentSign == kDiscount) sum += line.adjustment;
    return sum;
}

std::int64_t ReceiptView::surcharges() const {
    std::int64_t sum = surchargesOffset_ + receiptSurcharges_;
    for (const ReceiptLine& line : lines_)
        if (line.adjustmentSign == kSurcharge) sum += line.adjustment;
    return sum;
}

}  // namespace zirok::so
