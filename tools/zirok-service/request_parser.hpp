#pragma once
// The service's requests as typed values, read from the JSON bodies of the
// HTTP API. Money is OPOS currency (the amount times 10000) and quantities
// are thousandths, as the fiscal printer takes them; both are decoded from the
// number's own decimal text, never through a binary floating value, so 0.1
// is exactly 1000 and 12.34567 is refused instead of being rounded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirok::service {

using Money = std::int64_t;  // 1/10000 of the currency unit

// Bodies larger than this are refused before they are read (413).
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

struct FieldError {
    std::string field;  // "items[2].price"; "" for the body as a whole
    std::string reason;
    friend bool operator==(const FieldError&, const FieldError&) = default;
};
using FieldErrors = std::vector<FieldError>;

struct Adjustment {
    bool surcharge = false;
    Money amount = 0;
    std::string description;
};

struct Item {
    std::string name;
    Money price = 0;               // unit price
    std::int64_t quantity = 1000;  // thousandths
    std::int32_t vat = 0;          // the register's VAT index
    std::optional<Money> amount;   // line total; unit price × quantity when absent
    std::string unit;              // unit name printed with the item
    std::optional<Adjustment> adjustment;
    std::optional<std::int32_t> paymentMethod;  // sign of the way of payment, 1..7
    std::optional<std::int32_t> paymentObject;  // sign of what is paid for, 1..33
    std::string markCode;
};

struct VoidItem {
    std::string name;
    Money amount = 0;
    std::int64_t quantity = 1000;
    std::int32_t vat = 0;
};

struct Payment {
    std::string type;  // a payment name of the device's settings, or its number
    Money amount = 0;
};

enum class ReceiptKind { Sale, Refund };

struct ReceiptRequest {
    ReceiptKind kind = ReceiptKind::Sale;
    std::string cashier;
    std::optional<std::int32_t> taxSystem;  // 0..5
    std::vector<Item> items;
    std::vector<VoidItem> voids;
    std::vector<Adjustment> adjustments;
    std::vector<Payment> payments;
    std::optional<Money> total;  // checked by the register when given
};

struct CashRequest {
    Money amount = 0;
    std::string cashier;
};

struct ReportRequest {
    std::string cashier;
};

// Each reads a whole body; on failure the value is nothing and `errors`
// names every field found wrong (the first one per field).
std::optional<ReceiptRequest> parseReceipt(std::string_view body, FieldErrors& errors);
std::optional<CashRequest> parseCash(std::string_view body, FieldErrors& errors);
std::optional<ReportRequest> parseReport(std::string_view body, FieldErrors& errors);

// A decimal text ("12", "-0.5", "12.3400") as a count of 1/10^scale units;
// nothing for anything else (exponents, more than `scale` decimal digits,
// even zeros, overflow). `reason` says why.
std::optional<std::int64_t> decimalUnits(std::string_view text, int scale, std::string& reason);

// The decimal text of a count of 1/10^scale units: 125000, 4 → "12.5000".
std::string decimalText(std::int64_t units, int scale);

// One canonical JSON text per request, the same for bodies that differ only
// in spacing, member order or the way a number is written; it reads back
// through the parser to the same request.
std::string canonicalText(const ReceiptRequest& r);
std::string canonicalText(const CashRequest& r);
std::string canonicalText(const ReportRequest& r);

}  // namespace zirok::service
