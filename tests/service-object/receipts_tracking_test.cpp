// The money on a receipt against any register: the driver's view of the open
// receipt follows every line, void, adjustment and payment, is compared with
// only what the protocol defines of the register's receipt (its total,
// discounts and surcharges) unless the register shows it answers more, and
// the application's own total is compared when it asks (CheckTotal).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "emulator/faults.hpp"
#include "emulator/receipt_math.hpp"
#include "tests/service-object/receipts_fixture.hpp"

namespace zirok::so::testing {
namespace {

class ReceiptTracking : public ReceiptTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        ReceiptTest::SetUp();
        // The parameter: whether the register answers this emulator's paid
        // sum, change and line count beyond the protocol's fields.
        state().receiptDataExtras = GetParam();
        link().setPackageMode(true);
    }

    std::int32_t sell(const char16_t* name, std::int64_t price, std::int32_t quantity = 1000) {
        return zirok->PrintRecItem(name, price * quantity / 1000, quantity, 1, price, u"");
    }
    std::string errorText() { return ansi(text(pidx::FptrErrorString)); }
};

// A package-mode sale with every kind of line closes against a register that
// answers the protocol's fields only, and one that answers more.
TEST_P(ReceiptTracking, AWholeSaleClosesWithTheRegisterTotalComparedAtEachPayment) {
    open();
    ASSERT_EQ(sell(u"Чай", 100'0000, 2000), opos::SUCCESS);
    ASSERT_EQ(sell(u"Сахар", 50'0000), opos::SUCCESS);
    ASSERT_EQ(zirok->PrintRecVoidItem(u"Сахар", 50'0000, 1000, 0, 0, 1), opos::SUCCESS);
    // A third of a loaf at 90.00, the denominator as DirectIO 226 leaves it.
    context().pending.fractionalQuantity = u"3";
    ASSERT_EQ(zirok->PrintRecItem(u"Хлеб", 30'0000, 1000, 1, 90'0000, u""), opos::SUCCESS)
        << errorText();
    // 3 % of 230.00 is 6.90.
    ASSERT_EQ(zirok->PrintRecSubtotalAdjustment(3, u"", 3'0000), opos::SUCCESS) << errorText();
    EXPECT_EQ(zirok->PrintRecTotal(223'1000, 100'0000, u"1"), opos::SUCCESS) << errorText();
    EXPECT_EQ(zirok->PrintRecTotal(223'1000, 200'0000, u"0"), opos::SUCCESS) << errorText();
    ASSERT_EQ(zirok->EndFiscalReceipt(false), opos::SUCCESS) << errorText();
    EXPECT_EQ(state().archive.back().total, 22310);
}

// Lost or refused changes to the receipt are found before money moves, in
// package mode where nothing the register said about them was read.
TEST_P(ReceiptTracking, ALostOrRefusedChangeFailsThePaymentInsteadOfClosingAnotherReceipt) {
    struct Case {
        const char* fault;
        std::function<std::int32_t(TSOZirok&)> change;
        std::int64_t total;       // the application's, after the change
        const char16_t* failure;  // the start of the error text; none: it stands
    };
    const Case cases[] = {
        {"43:drop:once",
         [](TSOZirok& so) { return so.PrintRecVoidItem(u"Чай", 200'0000, 2000, 0, 0, 1); }, 50'0000,
         GetParam() ? u"Чек в ККТ не совпадает с чеком приложения: позиций в ККТ 2, ожидалось 1"
                    : u"Чек в ККТ не совпадает с чеком приложения: сумма в ККТ 250.00, "
                      u"ожидалось 50.00"},
        {"43:error:3:once",
         [](TSOZirok& so) { return so.PrintRecVoidItem(u"Чай", 200'0000, 2000, 0, 0, 1); }, 50'0000,
         u"Некорректный формат или параметр команды"},
        {"45:drop:once",
         [](TSOZirok& so) { return so.PrintRecSubtotalAdjustment(3, u"", 10'0000); }, 225'0000,
         u"Чек в ККТ не совпадает с чеком приложения: сумма в ККТ 250.00, ожидалось 225.00"},
        // A line of nothing changes no sum: only a line count tells it is missing.
        {"42:drop:once", [](TSOZirok& so) { return so.PrintRecItem(u"Хлеб", 0, 1000, 1, 0, u""); },
         250'0000,
         GetParam() ? u"Чек в ККТ не совпадает с чеком приложения: позиций в ККТ 2, ожидалось 3"
                    : nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        open();
        ASSERT_EQ(sell(u"Чай", 100'0000, 2000), opos::SUCCESS);
        ASSERT_EQ(sell(u"Сахар", 50'0000), opos::SUCCESS);
        reg->faults.add(emulator::parseFault(c.fault));
        ASSERT_EQ(c.change(*zirok), opos::SUCCESS);
        const std::int32_t paid = zirok->PrintRecTotal(c.total, 500'0000, u"0");
        if (!c.failure) {
            EXPECT_EQ(paid, opos::SUCCESS) << errorText();
        } else {
            EXPECT_EQ(paid, opos::E_EXTENDED);
            EXPECT_EQ(number(pidx::ResultCode), opos::E_EXTENDED);
            EXPECT_TRUE(errorText().starts_with(ansi(c.failure))) << errorText();
            EXPECT_TRUE(document().payments.empty());
        }
        ASSERT_EQ(zirok->PrintRecVoid(u""), opos::SUCCESS);
    }
}

// The trace says which of the register's figures the driver relies on; a
// technician can switch the comparison off for a register it cannot follow.
TEST_P(ReceiptTracking, TheTraceNamesTheFiguresComparedAndTheCheckCanBeSwitchedOff) {
    TraceCapture trace(*zirok);
    open();
    bool named = false;
    for (const std::string& line : trace.messages())
        named =
            named || line.starts_with(GetParam() ? "The register's receipt data has the paid sum"
                                                 : "The register's receipt data has the total, "
                                                   "discounts and surcharges only");
    EXPECT_TRUE(named);

    ASSERT_EQ(sell(u"Чай", 100'0000), opos::SUCCESS);
    reg->faults.add(emulator::parseFault("42:drop:once"));
    ASSERT_EQ(sell(u"Сахар", 50'0000), opos::SUCCESS);
    zirok->options().registerViewCheck = false;
    zirok->SetPropertyNumber(pidx::FptrCheckTotal, 0);
    EXPECT_EQ(zirok->PrintRecTotal(150'0000, 150'0000, u"0"), opos::SUCCESS) << errorText();
    EXPECT_EQ(document().payments.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Personalities, ReceiptTracking, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Extended" : "Defined"; });

using ReceiptMoney = ReceiptTest;

// An adjustment is for the next item the register takes: one refused here or
// by the register leaves it for the retry; it is never paid past, and it ends
// with its receipt instead of falling on the next customer's first item.
TEST_F(ReceiptMoney, AnItemAdjustmentWaitsForAnItemTheRegisterTakesAndEndsWithItsReceipt) {
    open();
    ASSERT_EQ(zirok->PrintRecItemAdjustment(1, u"", 10'0000, 1), opos::SUCCESS);
    EXPECT_EQ(zirok->PrintRecItem(std::u16string(130, u'Х'), 100'0000, 1000, 1, 100'0000, u""),
              opos::E_ILLEGAL);
    reg->faults.add(emulator::parseFault("42:error:3:once"));
    EXPECT_EQ(zirok->PrintRecItem(u"Хлеб", 100'0000, 1000, 1, 100'0000, u""), opos::E_EXTENDED);
    EXPECT_EQ(zirok->PrintRecTotal(0, 100'0000, u"0"), opos::E_ILLEGAL);
    EXPECT_EQ(ansi(text(pidx::FptrErrorString)),
              ansi(u"Скидка или надбавка на позицию задана, но позиции после неё не было"));
    ASSERT_EQ(zirok->PrintRecItem(u"Хлеб", 100'0000, 1000, 1, 100'0000, u""), opos::SUCCESS);
    ASSERT_EQ(document().items.size(), 1u);
    EXPECT_EQ(document().items[0].adjustmentSign, 2);
    EXPECT_EQ(document().items[0].adjustment, 1000);

    const std::function<std::int32_t()> endings[] = {[&] { return zirok->PrintRecVoid(u""); },
                                                     [&] { return zirok->ResetPrinter(); }};
    for (const auto& end : endings) {
        ASSERT_EQ(zirok->PrintRecItemAdjustment(2, u"", 5'0000, 1), opos::SUCCESS);
        ASSERT_EQ(end(), opos::SUCCESS);
        open();
        ASSERT_EQ(zirok->PrintRecItem(u"Хлеб", 100'0000, 1000, 1, 100'0000, u""), opos::SUCCESS);
        EXPECT_EQ(document().items.back().adjustmentSign, 0);
    }
    ASSERT_EQ(zirok->PrintRecVoid(u""), opos::SUCCESS);
}

// OPOS gives no unit price as 0: the line's price is Price, over the quantity,
// corrected where that does not divide, on any firmware.
TEST_F(ReceiptMoney, AnItemWithoutAUnitPriceSellsItsLineAtPrice) {
    struct Case {
        std::int64_t price;
        std::int32_t quantity;
        std::int64_t pendingDiscount;
        std::int64_t unitPriceMicro;  // as the register holds it
    };
    const Case cases[] = {
        {89'9000, 1000, 0, 89'900000},
        {100'0000, 3000, 0, 33'333300},       // 33.3333 × 3 rounds to 100.00
        {1234'5600, 99'999'999, 0, 12'300},   // 0.0123 a unit is 1230.00: 4.56 more
        {100'0000, 3000, 10'0000, 33'333300}  // with the application's own discount
    };
    for (const std::int32_t firmware : {560, 600}) {
        zirok->firmwareVersion_ = firmware;
        open();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(firmware) + " " + std::to_string(c.price));
            if (c.pendingDiscount != 0) {
                ASSERT_EQ(zirok->PrintRecItemAdjustment(1, u"", c.pendingDiscount, 1),
                          opos::SUCCESS);
            }
            ASSERT_EQ(zirok->PrintRecItem(u"Хлеб", c.price, c.quantity, 1, 0, u""), opos::SUCCESS)
                << ansi(text(pidx::CheckHealthText));
            const emulator::Item& sold = document().items.back();
            EXPECT_EQ(sold.priceMicro, c.unitPriceMicro);
            EXPECT_EQ(emulator::lineAmountOf(sold), (c.price - c.pendingDiscount) / 100);
        }
        ASSERT_EQ(zirok->PrintRecVoid(u""), opos::SUCCESS);
    }
}

// UPOS CheckTotal, on unless the application turns it off: a total or
// subtotal that is not the register's fails, pays nothing and leaves the
// receipt open to be put right or voided.
TEST_F(ReceiptMoney, CheckTotalComparesTheApplicationsTotalWithTheRegisters) {
    EXPECT_EQ(zirok->GetPropertyNumber(pidx::FptrCapCheckTotal, 0), 1);
    EXPECT_EQ(zirok->GetPropertyNumber(pidx::FptrCheckTotal, 0), 1);
    const std::string differs =
        ansi(u"Итог приложения 90.00 не совпадает с итогом чека в ККТ 100.00");
    for (const bool packaged : {false, true}) {
        SCOPED_TRACE(packaged);
        link().setPackageMode(packaged);
        open();
        item(100'0000);
        EXPECT_EQ(zirok->PrintRecSubtotal(90'0000), opos::E_EXTENDED);
        EXPECT_EQ(number(pidx::ResultCodeExtended), efptr::FISCAL_TOTALS_ERROR);
        EXPECT_EQ(ansi(text(pidx::FptrErrorString)), differs);
        EXPECT_EQ(zirok->printerState(), fptr::PS_FISCAL_RECEIPT);
        EXPECT_EQ(zirok->PrintRecTotal(90'0000, 100'0000, u"0"), opos::E_EXTENDED);
        EXPECT_EQ(number(pidx::ResultCodeExtended), efptr::FISCAL_TOTALS_ERROR);
        EXPECT_EQ(ansi(text(pidx::FptrErrorString)), differs);
        EXPECT_TRUE(document().payments.empty());
        EXPECT_EQ(zirok->PrintRecSubtotal(100'0000), opos::SUCCESS);
        EXPECT_EQ(zirok->PrintRecTotal(100'0000, 100'0000, u"0"), opos::SUCCESS);
        ASSERT_EQ(zirok->EndFiscalReceipt(false), opos::SUCCESS);
    }
    zirok->SetPropertyNumber(pidx::FptrCheckTotal, 0);
    open();
    item(100'0000);
    EXPECT_EQ(zirok->PrintRecTotal(90'0000, 100'0000, u"0"), opos::SUCCESS);
    ASSERT_EQ(zirok->EndFiscalReceipt(false), opos::SUCCESS);
}

}  // namespace
}  // namespace zirok::so::testing
