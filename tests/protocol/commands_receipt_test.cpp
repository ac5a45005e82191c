// The pending document values: which command sends them, in which field, and
// what is left of them afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands_fixture.hpp"
#include "protocol/commands.hpp"
#include "tests/support/protocol_result_numbers.hpp"

namespace zirok::protocol {
namespace {

using testing::CommandTest;
using testing::fieldsOf;

using Fields = std::vector<std::string>;

// Fixture for the pending-value tests, adding only a reader for the fields of the most recent
// frame.
class PendingValues : public CommandTest {
  protected:
    // Needs at least one frame in `port.writes`; every test calls it only after a command that
    // writes.
    Fields lastFields() const { return fieldsOf(port.writes.back()); }
};

TEST_F(PendingValues, AddPositionSendsAndConsumesTheItemValues) {
    auto& p = pending;
    p.fractionalQuantity = u"3";
    p.itemExtraText = std::u16string(40, u'e');
    p.countryCode = u"643";
    p.customsDeclaration = u"10702070/010124/0000001";
    p.paymentMethodSign = 1;
    p.paymentObjectSign = 33;
    p.printTax = true;
    p.itemSection = 5;
    // The name comes out in the register's code page. Quantity 1000 thousandths with
    // fractionalQuantity "3" becomes "1/3". Price 555000 is in ten-thousandths: 55.5, sent with
    // six decimals as "55.500000". The adjustment -15000 goes out as "1.500".
    ASSERT_EQ(AddPosition(session, pending,
                          {.name = "\xCC\xEE\xEB\xEE\xEA\xEE",  // Молоко
                           .article = "A-1",
                           .quantity = 1000,
                           .price = 555000,
                           .taxIndex = 9,
                           .adjustmentSign = 4,
                           .adjustmentAmount = -15000}),
              result::Ok);
    // In field order: the converted name, article, quantity, price and tax index 9. Next comes
    // "Tax", because printTax is set. Then the pending section 5, adjustment sign 4, the extra
    // text cut from 40 to 38 letters, the adjustment amount, payment method 1, payment object 33,
    // country code and customs declaration.
    EXPECT_EQ(lastFields(),
              (Fields{"\x8C\xAE\xAB\xAE\xAA\xAE", "A-1", "1/3", "55.500000", "9", "Tax", "5", "4",
                      std::string(38, 'e'), "1.500", "1", "33", "643", "10702070/010124/0000001"}));
    // The texts are consumed and both signs fall back to their defaults, 4 and 1. printTax and
    // itemSection are kept for later items.
    EXPECT_TRUE(p.fractionalQuantity.empty());
    EXPECT_TRUE(p.itemExtraText.empty());
    EXPECT_TRUE(p.countryCode.empty());
    EXPECT_TRUE(p.customsDeclaration.empty());
    EXPECT_EQ(p.paymentMethodSign, 4);
    EXPECT_EQ(p.paymentObjectSign, 1);
    EXPECT_TRUE(p.printTax);
    EXPECT_EQ(p.itemSection, 5);

    // Consumed values are gone from the next item; kept ones stay.
    ASSERT_EQ(AddPosition(session, pending,
                          {.name = "x", .article = " ", .quantity = 2000, .price = 10000}),
              result::Ok);
    // Without a fractional quantity, 2000 thousandths go as "2.000" and price 10000 goes as
    // "1.000000". With no country or customs value, the frame ends at the payment-object field,
    // twelve fields in all.
    EXPECT_EQ(lastFields(),
              (Fields{"x", " ", "2.000", "1.000000", "0", "Tax", "5", "0", "", "0", "4", "1"}));

    // A customs declaration without a country code stays in its own field.
    p.customsDeclaration = u"10702070/010124/0000002";
    ASSERT_EQ(AddPosition(session, pending,
                          {.name = "x", .article = " ", .quantity = 1000, .price = 10000}),
              result::Ok);
    // The empty country field keeps its place, so the declaration stays fourteenth.
    EXPECT_EQ(lastFields(), (Fields{"x", " ", "1.000", "1.000000", "0", "Tax", "5", "0", "", "0",
                                    "4", "1", "", "10702070/010124/0000002"}));
}

TEST_F(PendingValues, TheItemsExtraTextIsPrintedInTheRegistersCodePage) {
    pending.itemExtraText = u"\u043A\u0433";  // кг
    // The UTF-16 extra text is written in the register's code page, the same as the name is.
    ASSERT_EQ(AddPosition(session, pending,
                          {.name = "x", .article = " ", .quantity = 1000, .price = 10000}),
              result::Ok);
    EXPECT_EQ(lastFields()[8], "\xAA\xA3");
}

TEST_F(PendingValues, FractionalQuantityTakesTheQuantityRoundedToAWholeNumber) {
    // Thousandths are rounded half away from zero to whole units, then written over the pending
    // denominator: 1499 becomes 1, 1500 becomes 2, 499 becomes 0 and -1500 becomes -2.
    const struct {
        std::int64_t thousandths;
        const char* field;
    } cases[] = {{1000, "1/3"}, {1499, "1/3"}, {1500, "2/3"}, {499, "0/3"}, {-1500, "-2/3"}};
    for (const auto& c : cases) {
        // Set again each round, because each AddPosition consumes it.
        pending.fractionalQuantity = u"3";
        ASSERT_EQ(
            AddPosition(session, pending, {.name = "x", .article = " ", .quantity = c.thousandths}),
            result::Ok);
        EXPECT_EQ(lastFields()[2], c.field) << c.thousandths;
    }
}

TEST_F(PendingValues, AGivenSectionTakesThePlaceOfThePendingOne) {
    pending.itemSection = 5;
    pending.department = 3;
    // The section passed in the call fills the seventh field, and the pending itemSection is left
    // as it was for later items.
    ASSERT_EQ(
        AddPosition(session, pending, {.name = "x", .article = " ", .section = pending.department}),
        result::Ok);
    EXPECT_EQ(lastFields()[6], "3");
    EXPECT_EQ(pending.itemSection, 5);
}

TEST_F(PendingValues, ARefusedTaxIndexSendsNothingAndConsumesNothing) {
    pending.fractionalQuantity = u"3";
    pending.itemExtraText = u"kg";
    pending.paymentMethodSign = 2;
    pending.countryCode = u"643";
    // AddPosition refuses tax index 10 and VoidPosition refuses 6, both with 3. The refusal comes
    // before any frame is built, so the port sees no write and no pending value is touched.
    EXPECT_EQ(AddPosition(session, pending,
                          {.name = "x", .article = " ", .quantity = 1000, .taxIndex = 10}),
              3);
    EXPECT_EQ(VoidPosition(session, "x", " ", 1000, 1000000, 6), 3);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(pending.fractionalQuantity, u"3");
    EXPECT_EQ(pending.itemExtraText, u"kg");
    EXPECT_EQ(pending.paymentMethodSign, 2);
    EXPECT_EQ(pending.countryCode, u"643");
}

TEST_F(PendingValues, ValuesConsumedByAFailedCommandStayConsumed) {
    // With package mode off, every command reads its answer and returns the error code 0B, which
    // is 11.
    link.setPackageMode(false);
    answerAll("0B");
    pending.itemExtraText = u"kg";
    pending.paymentObjectSign = 7;
    pending.cashlessData[0] = u"rrn";
    pending.buyerAddress = u"a@b.ru";
    pending.taxSystem = 1;
    pending.oneShot = true;
    EXPECT_EQ(AddPosition(session, pending, {.name = "x", .article = " "}), 11);
    EXPECT_EQ(AddPayment(session, pending, 0, 10000, ""), 11);
    EXPECT_EQ(DocumentClose(session, pending, false, 1), 11);
    EXPECT_EQ(DocumentOpen(session, pending, 2, 1, "C", 0), 11);
    // Each command consumed what it used, exactly as it would on success. Texts are emptied,
    // paymentObjectSign is back at 1, taxSystem is back at -1 and oneShot is false.
    EXPECT_TRUE(pending.itemExtraText.empty());
    EXPECT_EQ(pending.paymentObjectSign, 1);
    EXPECT_TRUE(pending.cashlessData[0].empty());
    EXPECT_TRUE(pending.buyerAddress.empty());
    EXPECT_EQ(pending.taxSystem, -1);
    EXPECT_FALSE(pending.oneShot);
}

TEST_F(PendingValues, DocumentOpenBuildsItsFirstFieldFromTheModes) {
    const struct {
        int type, openMode;
        bool packageMode, delayedTotal, oneShot;
        const char* first;
    } cases[] = {
        {2, 64, true, false, false, "82"},                                      // 2 xor 64 xor 16
        {2, 0, false, false, false, "2"},  {3, 32, false, true, false, "291"},  // 3 xor 32 xor 256
        {1, 0, true, true, true, "401"},   // 1 xor 16 xor 256 xor 128
        {18, 0, true, false, false, "2"},  // a type with the package bit loses it
    };
    // Every row is set up in full, because DocumentOpen consumes oneShot.
    for (const auto& c : cases) {
        pending.documentOpenMode = c.openMode;
        link.setPackageMode(c.packageMode);
        pending.delayedTotal = c.delayedTotal;
        pending.oneShot = c.oneShot;
        ASSERT_EQ(DocumentOpen(session, pending, c.type, 1, "C", 0), result::Ok);
        // The first field is the type xor openMode, xor 16 in package mode, xor 256 with
        // delayedTotal and xor 128 with oneShot. Type 18 already holds 16, so in package mode 18
        // xor 16 leaves 2.
        EXPECT_EQ(lastFields()[0], c.first) << c.type << "/" << c.openMode;
        // Only oneShot is consumed; openMode and delayedTotal carry over to the next document.
        EXPECT_FALSE(pending.oneShot);
        EXPECT_EQ(pending.documentOpenMode, c.openMode);
        EXPECT_EQ(pending.delayedTotal, c.delayedTotal);
    }
}

TEST_F(PendingValues, DocumentOpenSendsThePendingTaxSystemOnce) {
    pending.taxSystem = 0;
    // The fixture's link is in package mode, so type 2 goes out as "18". Tax system 0 fills the
    // fifth field.
    ASSERT_EQ(DocumentOpen(session, pending, 2, 1, "C", 77), result::Ok);
    EXPECT_EQ(lastFields(), (Fields{"18", "1", "C", "77", "0"}));
    // -1 marks that no tax system is pending, so the second open sends the fifth field empty.
    EXPECT_EQ(pending.taxSystem, -1);
    ASSERT_EQ(DocumentOpen(session, pending, 2, 1, "C", 77), result::Ok);
    EXPECT_EQ(lastFields(), (Fields{"18", "1", "C", "77", ""}));
}

TEST_F(PendingValues, DocumentOpenAndZReportRefreshTheActiveConversion) {
    // Unary plus turns each capture-less lambda into a function pointer, so both elements of the
    // braced list have one type and the loop can run over them.
    for (auto command : {+[](RegisterSession&session, protocol::PendingValues&pending) {
                             return DocumentOpen(session, pending, 1, 1, "C", 0);
                         },
                         +[](RegisterSession&session, protocol::PendingValues&) {
                             return PrintZReport(session, "C");
                         }}) {
        // Each command copies the conversion setting into the active conversion, whatever the
        // active state was before.
        link.setConversionSetting(false);
        link.setActiveConversion(true);
        command(session, pending);
        EXPECT_FALSE(link.activeConversion());
        link.setConversionSetting(true);
        command(session, pending);
        EXPECT_TRUE(link.activeConversion());
    }
}

TEST_F(PendingValues, DocumentCloseSendsAndClearsTheDocumentAttributes) {
    auto& p = pending;
    // The converted first letter takes one byte, so the cut address is 64 bytes.
    p.buyerAddress = u"\u0410" + std::u16string(69, u'b');  // А then 69 letters: cut to 64
    p.saleMode = 1;
    p.saleModeText = u"\u0422";  // Т
    p.attributePairA[0] = u"a0";
    p.attributePairB[1] = u"b1";
    p.additionalAttributes = u"x;;z";
    // The first field is the last argument because no-cut is false; with no-cut true it would be
    // "0". The pairs' texts sit at fixed places after the sale-mode text. The additional
    // attributes "x;;z" then add "x", "", "z" and "" beyond the eleven fixed fields.
    ASSERT_EQ(DocumentClose(session, pending, false, 1), result::Ok);
    EXPECT_EQ(lastFields(), (Fields{"1", "\x80" + std::string(63, 'b'), "1", "\x92", "", "", "a0",
                                    "", "", "b1", "", "x", "", "z", ""}));
    EXPECT_TRUE(p.buyerAddress.empty());
    EXPECT_TRUE(p.saleModeText.empty());
    EXPECT_TRUE(p.attributePairA[0].empty());
    EXPECT_TRUE(p.attributePairB[1].empty());
    EXPECT_TRUE(p.additionalAttributes.empty());
    // saleMode is kept from document to document; only the texts are cleared.
    EXPECT_EQ(p.saleMode, 1);

    ASSERT_EQ(DocumentClose(session, pending, false, 1), result::Ok);
    // With nothing pending, only the eleven fixed fields remain, and sale mode 1 is sent again.
    EXPECT_EQ(lastFields(), (Fields{"1", "", "1", "", "", "", "", "", "", "", ""}));
}

TEST_F(PendingValues, AddPaymentSendsTheCashlessDataThatIsSet) {
    pending.cashlessData[0] = u"r1";
    pending.cashlessData[2] = u"r3";
    // The amount 10000 is in ten-thousandths and goes out as "1.00".
    ASSERT_EQ(AddPayment(session, pending, 1, 10000, "Card"), result::Ok);
    // The unset second text keeps its place, so the third is read as the third.
    EXPECT_EQ(lastFields(), (Fields{"1", "1.00", "Card", "r1", "", "r3"}));
    // Every cashless text is cleared after the payment, whether or not it was set.
    for (const auto& data : pending.cashlessData) EXPECT_TRUE(data.empty());
}

TEST_F(PendingValues, DocumentOpenExSendsThePendingDepartment) {
    pending.department = 4;
    link.setPackageMode(false);
    // Package mode is off, so type 2 stays "2". The pending department fills the second field and
    // is kept afterwards.
    ASSERT_EQ(DocumentOpenEx(session, pending, 2, "C", 1, {0, 1, 1}, {}, 0), result::Ok);
    EXPECT_EQ(lastFields()[0], "2");
    EXPECT_EQ(lastFields()[1], "4");
    EXPECT_EQ(pending.department, 4);
}

// With conversion off the application's texts are already in the register's
// code page and go out untouched; the driver's own labels are still its
// Windows-1251 texts and are always converted.
TEST_F(PendingValues, ConversionOffLeavesTheApplicationsTextsAlone) {
    const std::string hello = "\xCF\xF0\xE8\xE2\xE5\xF2";
    // Both the setting and the active state are off for all the calls below.
    link.setConversionSetting(false);
    link.setActiveConversion(false);
    const struct {
        const char* name;
        std::function<Result()> call;
        std::size_t field;
        std::string expected;
    } cases[] = {
        {"PrintText", [&] { return PrintText(session, hello, 0); }, 0, hello},
        {"AddPosition",
         [&] { return AddPosition(session, pending, {.name = hello, .article = " "}); }, 0, hello},
        {"WriteTableText", [&] { return WriteTableText(session, 30, 0, hello); }, 2, hello},
        {"DocumentClose",
         [&] {
             // A pending UTF-16 text counts as the application's: its one letter goes out as the
             // single byte "\xCF", the first byte of `hello`.
             pending.saleModeText = u"\u041f";
             return DocumentClose(session, pending, false, 1);
         },
         3, "\xCF"},
        {"WriteRequisite label", [&] { return WriteRequisite(session, 1117, hello); }, 2,
         "\x80\xA4\xE0\xA5\xE1 \xAE\xE2\xAF\xE0\xA0\xA2\xA8\xE2\xA5\xAB\xEF: "},
        {"WriteRequisite value", [&] { return WriteRequisite(session, 1117, hello); }, 3, hello},
        {"Command66", [&] { return Command66(session, hello); }, 0, "\x8F\xE0\xA8\xA2\xA5\xE2"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.call(), result::Ok) << c.name;
        // at() makes a frame with too few fields fail the test instead of reading past the vector.
        EXPECT_EQ(lastFields().at(c.field), c.expected) << c.name;
    }
}

TEST_F(PendingValues, QrDataInTheRegistersCodePageGoesOutAsUtf8) {
    const std::string hello866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
    link.setActiveConversion(false);
    // This is the QR call. With active conversion off, the data after "t=" is re-encoded from the
    // register's code page to UTF-8, two bytes per letter here.
    ASSERT_EQ(PrintBarcode(session, 0, 5, 0, 8, "t=" + hello866, false), result::Ok);
    EXPECT_EQ(lastFields()[4], "t=\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    // Other symbologies, and QR data while converting, go as given.
    ASSERT_EQ(PrintBarcode(session, 0, 2, 50, 9, hello866, false), result::Ok);
    EXPECT_EQ(lastFields()[4], hello866);
    link.setActiveConversion(true);
    ASSERT_EQ(PrintBarcode(session, 0, 5, 0, 8, hello866, false), result::Ok);
    EXPECT_EQ(lastFields()[4], hello866);
}

TEST_F(PendingValues, AnEmptyPrintTextSendsNothing) {
    // An empty text returns Ok without building a frame.
    EXPECT_EQ(PrintText(session, "", 0), result::Ok);
    EXPECT_TRUE(port.writes.empty());
}

TEST_F(PendingValues, APosNumberBelowZeroIsRefusedUnsent) {
    // Table 10 is the one SetPosNumber writes, and a negative value there is refused with
    // NotConnected before anything is sent.
    EXPECT_EQ(SetPosNumber(session, -1), result::NotConnected);
    EXPECT_EQ(WriteTable(session, 10, 0, -5), result::NotConnected);
    EXPECT_TRUE(port.writes.empty());
    // The same negative value in table 11 is sent and accepted, so the check applies to table 10
    // alone.
    EXPECT_EQ(WriteTable(session, 11, 0, -5), result::Ok);
}

}  // namespace
}  // namespace zirok::protocol
