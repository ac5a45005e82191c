// Receipts as the register prints and stores them: adjustments at the size
// the application gave them, and whatever the register would refuse refused
// by the call itself, with answers read or not (package mode).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "platform/registry.hpp"
#include "tests/service-object/receipts_fixture.hpp"

namespace zirok::so::testing {
namespace {

class ReceiptLimits : public ReceiptTest {
  protected:
    // Every tape line since the last call, joined.
    std::string newTape() {
        std::string tape;
        for (const std::string& line : state().printed) tape += line + "\n";
        state().printed.clear();
        return tape;
    }
    // A line of the tape with `left` at its start and `right` at its end.
    static bool printed(const std::string& tape, const std::string& left,
                        const std::string& right) {
        std::size_t start = 0;
        while (start < tape.size()) {
            const std::size_t end = tape.find('\n', start);
            const std::string_view line(tape.data() + start, end - start);
            if (line.starts_with(left) && line.ends_with(right)) return true;
            start = end + 1;
        }
        return false;
    }
    // Cash enough for the receipt, then the close; the stored receipt's
    // total. A receipt that would not close is voided, out of the next
    // case's way.
    emulator::Kopecks payAndClose() {
        EXPECT_EQ(zirok->PrintRecTotal(0, 100'0000, u"0"), opos::SUCCESS)
            << ansi(text(pidx::CheckHealthText));
        return close();
    }
    emulator::Kopecks close() {
        EXPECT_EQ(zirok->EndFiscalReceipt(false), opos::SUCCESS)
            << ansi(text(pidx::CheckHealthText));
        if (state().document) {
            zirok->PrintRecVoid(u"");
            return -1;
        }
        return state().archive.back().total;
    }
};

// A preset discount: Amount is eight little-endian bytes of currency.
void writePreset(int number, std::int64_t amount, int type) {
    auto key = platform::registry().createKey(
        platform::RegistryHive::LocalMachine,
        u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok\\Discounts\\" +
            platform::ansiToWide(std::to_string(number)));
    key->writeString(std::string_view("Name"), "Preset");
    key->writeInteger(std::string_view("Type"), type);
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &amount, 8);
    key->writeBinary(std::string_view("Amount"), bytes);
}

// On a 29.00 receipt each adjustment is printed and stored at the size given:
// a slip by ten or a hundred in any unit on the way gives another line.
TEST_F(ReceiptLimits, AdjustmentsArePrintedAndStoredAtTheirSize) {
    struct Case {
        const char* what;
        bool onItem;
        std::int32_t type;
        std::int64_t amount;
        std::int32_t result;
        std::string line;  // left part; empty: no adjustment printed
        std::string right;
        emulator::Kopecks total;
    };
    const Case cases[] = {
        {"item amount discount", true, 1, 1'2300, 0, "   СКИДКА", "-1.23", 2777},
        {"item amount surcharge", true, 2, 2'3400, 0, "   НАДБАВКА", "+2.34", 3134},
        {"item percentage discount", true, 3, 10'0000, opos::E_ILLEGAL, "", "", 2900},
        {"item percentage surcharge", true, 4, 10'0000, opos::E_ILLEGAL, "", "", 2900},
        {"receipt amount discount", false, 1, 1'2300, 0, "Скидка", "-1.23", 2777},
        {"receipt amount surcharge", false, 2, 2'3400, 0, "Наценка", "+2.34", 3134},
        {"receipt 10 % discount", false, 3, 10'0000, 0, "Скидка", "-2.90", 2610},
        {"receipt 12.5 % surcharge", false, 4, 12'5000, 0, "Наценка", "+3.63", 3263},
        {"receipt 0.5 % discount", false, 3, 5000, 0, "Скидка", "-0.15", 2885},
        {"item discount past the kopeck", true, 1, 1'2345, 0, "   СКИДКА", "-1.24", 2776},
        {"receipt discount past the kopeck", false, 1, 1'2355, 0, "Скидка", "-1.24", 2776},
    };
    for (const bool package : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (package ? ", package mode" : ""));
            link().setPackageMode(package);
            open();
            std::int32_t result = 0;
            if (c.onItem) {
                result = zirok->PrintRecItemAdjustment(c.type, u"", c.amount, 1);
                item(29'0000);
            } else {
                item(29'0000);
                result = zirok->PrintRecSubtotalAdjustment(c.type, u"", c.amount);
            }
            EXPECT_EQ(result, c.result) << ansi(text(pidx::CheckHealthText));
            const emulator::Kopecks total = payAndClose();
            const std::string tape = newTape();
            if (!c.line.empty()) {
                EXPECT_TRUE(printed(tape, c.line, c.right)) << tape;
            }
            EXPECT_TRUE(printed(tape, "ИТОГ", "=" + emulator::formatKopecks(c.total))) << tape;
            EXPECT_EQ(total, c.total);
        }
    }
}

// The register takes item names of up to 128 bytes and does not cut them: a
// longer one is refused by the call, with nothing sent, answers read or not,
// and the receipt goes on as if it had not been tried.
TEST_F(ReceiptLimits, ItemNamesLongerThanTheRegisterTakesAreRefusedByTheCall) {
    struct Case {
        std::u16string name;
        bool taken;
    };
    const Case cases[] = {
        {std::u16string(128, u'Ж'), true},  {std::u16string(128, u'w'), true},
        {std::u16string(129, u'w'), false}, {std::u16string(255, u'Ж'), false},
        {std::u16string(255, u'w'), false}, {std::u16string(256, u'Ж'), false},
        {std::u16string(300, u'w'), false}, {std::u16string(1000, u'Ж'), false},
    };
    for (const bool package : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.name.size()) + (c.name[0] == u'w' ? " Latin" : "") +
                         (package ? ", package mode" : ""));
            link().setPackageMode(package);
            open();
            markTraffic();
            const std::int32_t result = zirok->PrintRecItem(c.name, 29'0000, 1000, 1, 29'0000, u"");
            if (c.taken) {
                EXPECT_EQ(result, opos::SUCCESS);
                ASSERT_EQ(document().items.size(), 1u);
                EXPECT_EQ(document().items[0].name, device(c.name));
            } else {
                EXPECT_EQ(result, opos::E_ILLEGAL);
                EXPECT_EQ(number(pidx::ResultCode), opos::E_ILLEGAL);
                EXPECT_EQ(ansi(text(pidx::CheckHealthText)),
                          ansi(u"Поле Description длиной " +
                               platform::ansiToWide(std::to_string(c.name.size())) +
                               u" символов, ККТ принимает не больше 128"));
                EXPECT_EQ(traffic(), 0u);
                EXPECT_TRUE(document().items.empty());
                item(29'0000);
            }
            EXPECT_EQ(zirok->printerState(), fptr::PS_FISCAL_RECEIPT);
            EXPECT_EQ(payAndClose(), 2900);
        }
    }
}

// What the register would refuse is refused by the call that brings it, the
// same with answers read or not; texts the commands cut to their fields are
// taken. Either way the receipt goes on and closes at the sum it should.
TEST_F(ReceiptLimits, WhatTheRegisterWouldRefuseIsRefusedByItsOwnCall) {
    writePreset(1, 150'0000, 0);  // 150 %
    writePreset(2, 0, 1);
    writePreset(3, 40'0000, 1);  // more than the receipt
    writePreset(4, 1'0000, 5);   // a kind the register lacks
    struct Case {
        const char* what;
        std::function<std::int32_t(TSOZirok&)> call;
        std::int32_t result;
        std::int32_t extended;  // with 114
        emulator::Kopecks total;
    };
    const auto itemWith = [](std::int64_t unitPrice, std::int32_t quantity, std::int32_t vat) {
        return [=](TSOZirok& z) {
            return z.PrintRecItem(u"Чай", unitPrice * quantity / 1000, quantity, vat, unitPrice,
                                  u"");
        };
    };
    const std::u16string longText(100, u'Ш');
    const Case cases[] = {
        // Texts the commands cut to their fields.
        {"unit name of 100 letters",
         [&](TSOZirok& z) { return z.PrintRecItem(u"Чай", 1'0000, 1000, 1, 1'0000, longText); }, 0,
         0, 3000},
        {"post line of 100 letters",
         [&](TSOZirok& z) {
             z.props().setString(pidx::FptrPostLine, longText);
             return z.PrintRecTotal(0, 100'0000, u"0");
         },
         0, 0, 2900},
        {"void of an item named past the void's field",
         [&](TSOZirok& z) {
             EXPECT_EQ(z.PrintRecItem(longText, 5'0000, 1000, 1, 5'0000, u""), opos::SUCCESS);
             return z.PrintRecVoidItem(longText, 5'0000, 1000, 0, 0, 1);
         },
         0, 0, 2900},
        {"card payment past the kopeck",
         [](TSOZirok& z) { return z.PrintRecTotal(0, 29'0049, u"1"); }, 0, 0, 2900},
        {"payment description beyond the register's types",
         [](TSOZirok& z) { return z.PrintRecTotal(0, 100'0000, u"16"); }, opos::E_ILLEGAL, 0, 2900},
        {"payment of nothing", [](TSOZirok& z) { return z.PrintRecTotal(0, 0, u"0"); },
         opos::E_ILLEGAL, 0, 2900},
        {"payment below a kopeck", [](TSOZirok& z) { return z.PrintRecTotal(0, 49, u"0"); },
         opos::E_ILLEGAL, 0, 2900},
        {"cashless payment details past the register's field",
         [](TSOZirok& z) {
             auto& details = z.pending().cashlessData;
             details[0] = u"RRN 123";
             details[1] = std::u16string(129, u'Д');
             const std::int32_t result = z.PrintRecTotal(0, 29'0000, u"1");
             for (auto& detail : details) detail.clear();
             return result;
         },
         opos::E_ILLEGAL, 0, 2900},
        {"negative payment", [](TSOZirok& z) { return z.PrintRecTotal(0, -10'0000, u"0"); },
         opos::E_ILLEGAL, 0, 2900},
        {"non-cash payment beyond the sum due",
         [](TSOZirok& z) { return z.PrintRecTotal(0, 30'0000, u"1"); }, opos::E_EXTENDED, 3, 2900},
        {"tax index the register lacks", itemWith(1'0000, 1000, 6), opos::E_EXTENDED, 3, 2900},
        {"negative tax index", itemWith(1'0000, 1000, -1), opos::E_EXTENDED, 3, 2900},
        {"no quantity", itemWith(1'0000, 0, 1), opos::E_ILLEGAL, 0, 2900},
        {"negative quantity", itemWith(1'0000, -1000, 1), opos::E_ILLEGAL, 0, 2900},
        {"quantity beyond the register's", itemWith(1'0000, 100'000'000, 1), opos::E_ILLEGAL, 0,
         2900},
        {"negative price", itemWith(-1'0000, 1000, 1), opos::E_ILLEGAL, 0, 2900},
        {"negative item discount",
         [](TSOZirok& z) { return z.PrintRecItemAdjustment(1, u"", -5'0000, 1); }, opos::E_ILLEGAL,
         0, 2900},
        {"receipt discount of nothing",
         [](TSOZirok& z) { return z.PrintRecSubtotalAdjustment(1, u"", 0); }, opos::E_ILLEGAL, 0,
         2900},
        {"receipt discount beyond the receipt",
         [](TSOZirok& z) { return z.PrintRecSubtotalAdjustment(1, u"", 29'0100); },
         opos::E_EXTENDED, 14, 2900},
        {"negative receipt surcharge",
         [](TSOZirok& z) { return z.PrintRecSubtotalAdjustment(2, u"", -1'0000); }, opos::E_ILLEGAL,
         0, 2900},
        {"receipt percentage of nothing",
         [](TSOZirok& z) { return z.PrintRecSubtotalAdjustment(3, u"", 0); }, opos::E_ILLEGAL, 0,
         2900},
        {"receipt percentage beyond the whole",
         [](TSOZirok& z) { return z.PrintRecSubtotalAdjustment(4, u"", 100'0001); },
         opos::E_ILLEGAL, 0, 2900},
        {"preset percentage beyond the whole",
         [](TSOZirok& z) { return z.PrintRecSubtotalAdjustment(1, u"\x1b|aP1", 0); },
         opos::E_ILLEGAL, 0, 2900},
        {"preset of nothing",
         [](TSOZirok& z) { return z.PrintRecItemAdjustment(1, u"\x1b|aP2", 0, 1); },
         opos::E_ILLEGAL, 0, 2900},
        {"preset beyond the receipt",
         [](TSOZirok& z) { return z.PrintRecItemAdjustment(1, u"\x1b|aP3", 0, 1); },
         opos::E_EXTENDED, 14, 2900},
    };
    for (const bool package : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (package ? ", package mode" : ""));
            link().setPackageMode(package);
            open();
            item(29'0000);
            const std::size_t lines = document().items.size();
            EXPECT_EQ(c.call(*zirok), c.result) << ansi(text(pidx::CheckHealthText));
            EXPECT_EQ(number(pidx::ResultCode), c.result);
            if (c.result == opos::E_EXTENDED) {
                EXPECT_EQ(number(pidx::ResultCodeExtended), c.extended);
            }
            if (c.result != opos::SUCCESS) {
                EXPECT_FALSE(text(pidx::CheckHealthText).empty());
                EXPECT_EQ(document().items.size(), lines);
                EXPECT_TRUE(document().adjustments.empty());
                EXPECT_TRUE(document().payments.empty());
            }
            // Nothing of the refusal is held back for a later command.
            if (zirok->printerState() == fptr::PS_FISCAL_RECEIPT) {
                EXPECT_EQ(payAndClose(), c.total);
            } else {
                EXPECT_EQ(close(), c.total);
            }
        }
    }
    // An item discount beyond its line: the item is refused and the discount
    // waits for an item it fits, never for the payment.
    for (const bool package : {true, false}) {
        SCOPED_TRACE(package ? "item discount beyond its line, package mode"
                             : "item discount beyond its line");
        link().setPackageMode(package);
        open();
        item(29'0000);
        ASSERT_EQ(zirok->PrintRecItemAdjustment(1, u"", 2'0000, 1), opos::SUCCESS);
        EXPECT_EQ(itemWith(1'0000, 1000, 1)(*zirok), opos::E_EXTENDED);
        EXPECT_EQ(number(pidx::ResultCodeExtended), 14);
        EXPECT_EQ(document().items.size(), 1u);
        EXPECT_EQ(zirok->PrintRecTotal(0, 100'0000, u"0"), opos::E_ILLEGAL);
        item(3'0000);
        EXPECT_EQ(payAndClose(), 3000);
    }
    // A preset of a kind the register lacks is a broken registry entry.
    open();
    item(29'0000);
    markTraffic();
    EXPECT_THROW(zirok->PrintRecItemAdjustment(1, u"\x1b|aP4", 0, 1), CallFailure);
    EXPECT_EQ(traffic(), 0u);
    EXPECT_EQ(payAndClose(), 2900);
}

}  // namespace
}  // namespace zirok::so::testing
