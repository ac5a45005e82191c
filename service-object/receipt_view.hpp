#pragma once
// The open receipt as the driver expects the register to hold it: every line
// the register took with its own adjustment, the discounts and surcharges on
// the whole receipt and the payments, each worked out as the register works
// it out (whole kopecks, half away from zero). Its total, discounts and
// surcharges are what the register's receipt data answers, so the two can be
// compared before money moves whatever the application did to the receipt.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirok::so {

struct ReceiptLine {
    std::string name;  // as sent, Windows-1251 (a space for none)
    int taxIndex = 0;
    std::int64_t priceMillionths = 0;  // the unit price as the field carries it
    std::int64_t quantity = 0;         // thousandths
    // A fraction of a unit (numerator / denominator) instead of `quantity`;
    // denominator 0 for none.
    std::int64_t numerator = 0;
    std::int64_t denominator = 0;
    int adjustmentSign = 0;       // 2 a discount, 4 a surcharge, 0 none
    std::int64_t adjustment = 0;  // 1/10000, in whole kopecks as the register keeps it
};

class ReceiptView {
  public:
    // The item adjustment signs of the line command.
    static constexpr int kDiscount = 2;
    static constexpr int kSurcharge = 4;

    // Unit price × quantity (or × the fraction), in 1/10000 of whole kopecks.
    static std::int64_t gross(const ReceiptLine& line);
    // The line after its own discount or surcharge.
    static std::int64_t amount(const ReceiptLine& line);

    void clear() { *this = ReceiptView{}; }
    void add(ReceiptLine line) { lines_.push_back(std::move(line)); }

    // Where a void of `quantity` thousandths of the line named `name` at
    // `priceMillionths` and `taxIndex` lands: the latest such line (names
    // compared as far as the void's field carries them, prices to the kopeck),
    // taken back whole when the void covers it or it is a fraction, otherwise
    // reduced. Nothing when no line matches.
    struct VoidPlan {
        std::size_t index = 0;
        bool whole = false;
        ReceiptLine reduced;  // the line left when not whole
    };
    std::optional<VoidPlan> planVoid(std::string_view name, int taxIndex,
                                     std::int64_t priceMillionths, std::int64_t quantity) const;
    void applyVoid(const VoidPlan& plan);

    // A percentage (1/10000 of a percent) of the current total, as the
    // register works it out: whole kopecks, half away from zero.
    std::int64_t percentOfTotal(std::int64_t percent) const;
    // A discount or surcharge on the whole receipt, in whole kopecks.
    void adjust(bool discount, std::int64_t amount);
    void pay(std::int64_t amount) { paid_ += amount; }

    // After a change the register took that the view cannot place: the
    // register's own figures stand from here on.
    void adopt(std::int64_t total, std::int64_t discounts, std::int64_t surcharges);

    std::int64_t total() const;
    std::int64_t discounts() const;
    std::int64_t surcharges() const;
    std::int64_t paid() const { return paid_; }
    std::size_t lineCount() const { return lines_.size(); }
    const std::vector<ReceiptLine>& lines() const { return lines_; }

  private:
    std::vector<ReceiptLine> lines_;
    std::int64_t receiptDiscounts_ = 0;
    std::int64_t receiptSurcharges_ = 0;
    std::int64_t paid_ = 0;
    // What the register's figures differ by after adopt().
    std::int64_t totalOffset_ = 0;
    std::int64_t discountsOffset_ = 0;
    std::int64_t surchargesOffset_ = 0;
};

}  // namespace zirok::so
