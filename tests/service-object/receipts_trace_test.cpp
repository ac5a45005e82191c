// What a technician reads in the trace of a receipt: each method's lines
// from its Begin to its End, with the values it sent and decided on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/service-object/receipts_fixture.hpp"

namespace zirok::so::testing {
namespace {

using Lines = std::vector<std::string>;

// The lines of the `occurrence`-th call of `method`, Begin and End included;
// empty when the trace has no such call.
Lines block(const Lines& lines, const std::string& method, int occurrence = 0) {
    // The search starts at the first line. Each further occurrence restarts one past the previous
    // Begin, so occurrence 1 runs two finds and never matches the same Begin twice. A missing
    // Begin in any round returns an empty block.
    auto begin = lines.begin();
    for (int i = 0; i <= occurrence; ++i) {
        begin = std::find(i == 0 ? begin : begin + 1, lines.end(), "Begin " + method);
        if (begin == lines.end()) return {};
    }
    // End is searched from the chosen Begin, so it is that call's first End. A call that never
    // logged its End, such as a held-back payment, yields everything from its Begin to the end of
    // the trace.
    const auto end = std::find(begin, lines.end(), "End " + method);
    return end == lines.end() ? Lines(begin, lines.end()) : Lines(begin, end + 1);
}

class ReceiptTrace : public ReceiptTest {
  protected:
    void SetUp() override {
        ReceiptTest::SetUp();
        // The capture is made after the base set-up, so it records the service object's trace from
        // here on.
        trace = std::make_unique<TraceCapture>(*zirok);
        // The sale below pays with 'card' and is traced as found with TypePay=1, so the lookup
        // shown matches this 'Card' entry whatever the case.
        zirok->options().paymentTypeMap = {"Card=1"};
    }
    std::unique_ptr<TraceCapture> trace;
};

TEST_F(ReceiptTrace, SaleLinesCarryTheValuesSent) {
    // The totals here are the trace's to show, not the receipt's.
    zirok->props().setNumber(pidx::FptrCheckTotal, 0);
    open();
    // Amounts are OPOS currency with four implied decimals: 5'0000 is traced as Amount=5 and held
    // for the next item.
    ASSERT_EQ(zirok->PrintRecItemAdjustment(1, u"", 5'0000, 1), opos::SUCCESS);
    // 1851'7500 is 1851.75 and quantity 1500 thousandths is 1.5. AddPosition carries 1.5000, the
    // unit price 1234.5 with a thousands separator, and the held 5.0000 adjustment.
    ASSERT_EQ(zirok->PrintRecItem(u"Молоко", 1851'7500, 1500, 1, 1234'5000, u"кг"), opos::SUCCESS);
    // An empty description goes out as a single space. This item's AddPosition ends in 0 and
    // 0.0000, which shows the adjustment was spent on the first item.
    ASSERT_EQ(zirok->PrintRecItem(u"", 10'0000, 1000, 2, 10'0000, u""), opos::SUCCESS);
    ASSERT_EQ(zirok->PrintRecTotal(2000'0000, 50'0000, u"card"), opos::SUCCESS);
    // '0' is not in the payment map, so its lookup is traced as not found with TypePay=0.
    ASSERT_EQ(zirok->PrintRecTotal(2000'0000, 2000'0000, u"0"), opos::SUCCESS);
    ASSERT_EQ(zirok->EndFiscalReceipt(false), opos::SUCCESS);
    const Lines lines = trace->messages();

    EXPECT_EQ(block(lines, "PrintRecItemAdjustment"),
              (Lines{"Begin PrintRecItemAdjustment", "AdjustmentType=1", "Description=''",
                     "Amount=5", "VatInfo=1", "End PrintRecItemAdjustment"}));
    EXPECT_EQ(
        block(lines, "PrintRecItem"),
        (Lines{
            "Begin PrintRecItem", "Description='" + ansi(u"Молоко") + "'", "Price=1851.75",
            "Quantity=1500", "VatInfo=1", "UnitPrice=1234.5", "UnitName='" + ansi(u"кг") + "'",
            "Call AddPosition(, '" + ansi(u"Молоко") + "', ' ', 1.5000, 1,234.5000, 1, 2, 5.0000)",
            "Item Count: 1", "End PrintRecItem"}));
    // The second item's block ends with AddPosition, the item count and End, so its last three
    // entries are checked from the back.
    const Lines second = block(lines, "PrintRecItem", 1);
    ASSERT_GE(second.size(), 3u);
    EXPECT_EQ(second[second.size() - 3],
              "Call AddPosition(, ' ', ' ', 1.0000, 10.0000, 2, 0, 0.0000)");
    EXPECT_EQ(second[second.size() - 2], "Item Count: 2");
    EXPECT_EQ(
        block(lines, "PrintRecTotal"),
        (Lines{"Begin PrintRecTotal", "Total=2000", "Payment=50", "Description='card'",
               "PostLine=''", "Description has find in Payments. TypePay=1", "End PrintRecTotal"}));
    // Entry 5 comes after Begin and the four argument lines Total, Payment, Description and
    // PostLine.
    EXPECT_EQ(block(lines, "PrintRecTotal", 1)[5],
              "Description has not find in Payments. TypePay=0");
    EXPECT_EQ(block(lines, "EndFiscalReceipt"),
              (Lines{"Begin EndFiscalReceipt", "PrintHeader = False", "Call ClearError",
                     "PIDXFptr_PrinterState = 4", "DocumentClose Result := 0",
                     "Set PropertyNumber[PIDXFptr_PrinterState] := FPTR_PS_MONITOR",
                     "Call GetSystemError(0)", "End EndFiscalReceipt"}));
}

// The held-back payment is announced when it is held and when it is sent,
// with the summary printed in between.
TEST_F(ReceiptTrace, DelayedTotalSaysWhatItHoldsBack) {
    // Set before the receipt opens, so the payment that completes it is held back.
    context().pending.delayedTotal = true;
    open();
    item(100'0000);
    ASSERT_EQ(zirok->PrintRecTotal(100'0000, 60'0000, u"0"), opos::SUCCESS);
    // 60 and then 40 of a 100 total: this second payment completes the receipt and is the one
    // held.
    ASSERT_EQ(zirok->PrintRecTotal(100'0000, 40'0000, u"0"), opos::SUCCESS);
    ASSERT_EQ(zirok->EndFiscalReceipt(false), opos::SUCCESS);
    const Lines lines = trace->messages();

    const Lines partial = block(lines, "PrintRecTotal");
    // The partial payment ends normally after tracing the running sums, 100 due and 60 paid.
    EXPECT_EQ(Lines(partial.end() - 3, partial.end()),
              (Lines{"Current receipt summ = 100", "Current payment = 60", "End PrintRecTotal"}));
    // Held back: no End line, the receipt waits for EndFiscalReceipt.
    const Lines held = block(lines, "PrintRecTotal", 1);
    ASSERT_GE(held.size(), 3u);
    // Entries 6 to 8 follow the five argument lines and the payment lookup; 'Current payment' is
    // the sum paid so far, 60 plus 40.
    EXPECT_EQ(held[6], "Current receipt summ = 100");
    EXPECT_EQ(held[7], "Current payment = 100");
    EXPECT_EQ(held[8], "Delay PrintRecTotal until EndFiscalReceipt call...");

    const Lines end = block(lines, "EndFiscalReceipt");
    ASSERT_GE(end.size(), 7u);
    // Entries 4 to 6 of EndFiscalReceipt resume the held payment with its own amount, 40, and its
    // type.
    EXPECT_EQ(Lines(end.begin() + 4, end.begin() + 7),
              (Lines{"Continue PrintRecTotal...", "Last payment = 40", "Last payment type = 0"}));
    Lines summary;
    // rfind at position 0 is a prefix test, so only the summary lines sent as messages are kept.
    for (const std::string& line : end)
        if (line.rfind("Message_='", 0) == 0) summary.push_back(line);
    EXPECT_EQ(summary,
              (Lines{"Message_='\x1b|5fT" +
                         ansi(u"Округление:           0.00  Подытог:              100.00") + "'",
                     "Message_='\x1b|5fT" +
                         ansi(u"Наличными:          100.00  Итог:                 100.00") + "'",
                     "Message_='\x1b|5fT" +
                         ansi(u"Электронными:         0.00  Сдача:                  0.00") + "'"}));
}

// A refused call says why at error level and, for the line methods, still
// closes its block.
TEST_F(ReceiptTrace, RefusalsNameTheStateAndTheText) {
    const std::string wrongState = ansi(u"Неверное состояние фискального принтера");
    // In the monitor state no receipt is open, so the item is refused.
    zirok->setPrinterState(fptr::PS_MONITOR);
    EXPECT_EQ(zirok->PrintRecItem(u"A", 10'0000, 1000, 1, 10'0000, u""), opos::E_EXTENDED);
    const Lines refused = block(trace->messages(), "PrintRecItem");
    ASSERT_GE(refused.size(), 3u);
    // The refusal's last lines are the state and the health text, both written at error level,
    // followed by the block's End.
    EXPECT_EQ(Lines(refused.end() - 3, refused.end()),
              (Lines{"[ERROR!] PropertyNumber[PIDXFptr_PrinterState] := 1",
                     "[ERROR!] CommonPropertyString[PIDX_CheckHealthText] := '" + wrongState + "'",
                     "End PrintRecItem"}));

    open();
    item(1234'5000);
    // Two decimals and no thousands separator here, unlike the item line.
    zirok->PrintRecVoidItem(u"", 2469'0000, 2000, 0, 0, 1);
    const Lines voided = block(trace->messages(), "PrintRecVoidItem");
    ASSERT_GE(voided.size(), 8u);
    EXPECT_EQ(voided[7], "Call VoidPosition(, ' ', ' ', 2.00, 1234.50, 1)");
    // 'voucher' is not in the map and, unlike '0', is traced as type -1. The call returns
    // E_ILLEGAL, with End written at error level and the health text set after it.
    EXPECT_EQ(zirok->PrintRecTotal(0, 10'0000, u"voucher"), opos::E_ILLEGAL);
    const Lines total = block(trace->messages(), "PrintRecTotal");
    ASSERT_GE(total.size(), 3u);
    EXPECT_EQ(total[5], "Description has not find in Payments. TypePay=-1");
    EXPECT_EQ(Lines(total.end() - 2, total.end()),
              (Lines{"[ERROR!] End PrintRecTotal",
                     "[ERROR!] CommonPropertyString[PIDX_CheckHealthText] := '" +
                         ansi(u"Неверный тип платежа") + "'"}));
}

}  // namespace
}  // namespace zirok::so::testing
