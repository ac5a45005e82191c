#pragma once
// The fiscal receipt the application is building, as the driver follows it:
// the running totals, the register's expected view of the receipt, the item
// adjustment waiting for its item, and what a lost answer left unsettled.
// The receipt methods of the service object keep it; DirectIO reads its
// totals.
#include <cstdint>

#include "service-object/receipt_view.hpp"
#include "service-object/state_change.hpp"

namespace zirok::so {

// An item or subtotal adjustment waiting for the next item.
struct PendingAdjustment {
    std::int32_t type = 0;    // 0: none
    std::int64_t amount = 0;  // currency, 1/10000
};

struct OpenReceipt {
    // Accumulators of the open receipt, currency (1/10000); reset by BeginFiscalReceipt.
    std::int32_t itemCount = 0;
    std::int64_t itemsTotal = 0;
    std::int64_t itemDiscountsTotal = 0;
    std::int64_t subtotalDiscount = 0;
    std::int64_t cashPaid = 0;
    std::int64_t nonCashPaid = 0;
    std::int64_t lastPayment = -10000;  // held back in delayed-total mode
    std::int32_t lastPaymentType = 0;
    // The held-back payment reached the register: a retried close must not
    // pay it a second time.
    bool lastPaymentSent = false;
    // The receipt as the register should hold it after every command the
    // driver knows it took: the check before the closing steps and the
    // reconciliation of a lost answer compare the register's figures with it.
    ReceiptView view;
    // What the register's receipt data answers beyond the total, discounts
    // and surcharges the protocol defines: found out at the first receipt
    // opened after a claim, and used only when the paid sum, change and line
    // count were there and read nothing on the empty receipt.
    enum class DataExtras { Unknown, Absent, Present };
    DataExtras dataExtras = DataExtras::Unknown;
    // The delayed-total summary block is printed once, a retried close or
    // not; a cash document's amount is known to be on it.
    bool delayedSummaryPrinted = false;
    bool cashAmountTaken = false;
    // Whatever ends a receipt ends this too: it must not fall on the next
    // customer's first item.
    PendingAdjustment itemAdjustment;
    // A state-changing command whose outcome stayed unknown, settled before
    // the next one.
    UnsettledChange unsettled;
};

}  // namespace zirok::so
