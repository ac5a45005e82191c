// What the register stores for the document attributes and fiscal
// operations the driver sends: item attributes, buyer and cashless data in
// a receipt, registration reports with their tags.
#include <gtest/gtest.h>

#include "emulated_register.hpp"
#include "protocol/stored_documents.hpp"

namespace zirok::e2e {
namespace {

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Fixture adding only `lastNumber`, the number of the newest document in the register's archive;
// the tests call it after an operation has stored a document.
class FiscalOperations : public EmulatedRegister {
  protected:
    std::uint32_t lastNumber() { return state().archive.back().number; }
};

// Runs two receipts through the same `pending`: the first with every attribute set, the second
// with none. The second must show the defaults, so attributes set for one receipt must not carry
// over into the next.
TEST_F(FiscalOperations, AttributesLandInTheReceiptOnceAndNotInTheNext) {
    startDay();
    ASSERT_EQ(protocol::OpenShift(session, dev("Петров"), 1), 0);
    link.setPackageMode(false);
    // One cash receipt: open, one item, one payment, close. With `attributes` true, the attributes
    // are set on `pending` before opening.
    const auto sale = [&](bool attributes) {
        if (attributes) {
            pending.taxSystem = 3;
            pending.paymentMethodSign = 1;
            pending.paymentObjectSign = 4;
            pending.countryCode = u"156";
            pending.customsDeclaration = u"10702070/010124/0001234";
            pending.buyerAddress = u"+79001234567";
            pending.cashlessData[0] = u"1";
            pending.cashlessData[1] = u"TXN-42";
            pending.cashlessData[2] = u"card *1234";
        }
        ASSERT_EQ(protocol::DocumentOpen(session, pending, 2, 1, "", 0), 0);
        ASSERT_EQ(protocol::AddPosition(session, pending, itemLine("Tea", 1000, 1000000, 0)), 0);
        ASSERT_EQ(protocol::AddPayment(session, pending, 1, 1000000, ""), 0);
        ASSERT_EQ(protocol::DocumentClose(session, pending, false, 5), 0);
    };
    sale(true);
    const DocumentRead first = readDocument(session, lastNumber());
    const std::string tape = takeTapeText();
    // Tax system 3 is stored as a bit mask, 1 << 3 = 8; the second receipt's default, 1, is bit 0.
    EXPECT_EQ(numberOf(first.tlvs, 1055), 8u) << "tax system 3 as its bit";
    EXPECT_EQ(textOf(first.tlvs, 1008), "+79001234567");
    // Tag 1059 is the item container; `at(0)` throws if the receipt holds no item, and its value
    // is decoded again as a run of TLVs.
    const auto item = decodeTlvs(withTag(first.tlvs, 1059).at(0)->value);
    EXPECT_EQ(numberOf(item, 1214), 1u);
    EXPECT_EQ(numberOf(item, 1212), 4u);
    EXPECT_EQ(textOf(item, 1230), "156");
    EXPECT_EQ(textOf(item, 1231), "10702070/010124/0001234");
    // The three cashless fields go into one 1235 container as 1236, 1237 and 1238, and the
    // transaction text is also printed on the tape.
    const auto cashless = withTag(first.tlvs, 1235);
    ASSERT_EQ(cashless.size(), 1u);
    const auto details = decodeTlvs(cashless[0]->value);
    EXPECT_EQ(numberOf(details, 1236), 1u);
    EXPECT_EQ(textOf(details, 1237), "TXN-42");
    EXPECT_EQ(textOf(details, 1238), "card *1234");
    EXPECT_TRUE(contains(tape, "TXN-42")) << tape;

    sale(false);
    const DocumentRead second = readDocument(session, lastNumber());
    EXPECT_EQ(numberOf(second.tlvs, 1055), 1u) << "the registered default";
    EXPECT_TRUE(withTag(second.tlvs, 1008).empty());
    EXPECT_TRUE(withTag(second.tlvs, 1235).empty());
    const auto plain = decodeTlvs(withTag(second.tlvs, 1059).at(0)->value);
    // Without attributes the item carries 4 and 1 for these two tags, the reverse of the first
    // receipt's 1 and 4. That lets the checks tell values that were sent from defaults.
    EXPECT_EQ(numberOf(plain, 1214), 4u);
    EXPECT_EQ(numberOf(plain, 1212), 1u);
    EXPECT_TRUE(withTag(plain, 1230).empty());
    EXPECT_TRUE(withTag(plain, 1231).empty());

    // A field list and a requisite on the tape of a third receipt.
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 2, 1, "", 0), 0);
    // The empty middle piece of the field list prints no line, so the tape shows "First\nThird\n"
    // with nothing between them.
    ASSERT_EQ(protocol::WriteFieldList(session, "First;;Third"), 0);
    ASSERT_EQ(protocol::AddPosition(session, pending, itemLine("Tea", 1000, 1000000, 0)), 0);
    // Requisite 1117 is both printed with its caption and stored in the document, as the checks
    // after the close confirm.
    ASSERT_EQ(protocol::WriteRequisite(session, 1117, "shop@example.ru"), 0);
    ASSERT_EQ(protocol::AddPayment(session, pending, 0, 1000000, ""), 0);
    ASSERT_EQ(protocol::DocumentClose(session, pending, false, 5), 0);
    const std::string third = takeTapeText();
    EXPECT_TRUE(contains(third, "First\nThird\n")) << third;
    EXPECT_TRUE(contains(third, "Адрес отправителя: shop@example.ru")) << third;
    EXPECT_EQ(textOf(readDocument(session, lastNumber()).tlvs, 1117), "shop@example.ru");
}

TEST_F(FiscalOperations, RegistrationReportsCarryTheRegistrationTags) {
    // Puts the emulator into its unregistered factory state so that registration is accepted.
    control("factory fresh");
    startDay();
    ASSERT_EQ(protocol::WriteSerialNumber(session, "0012345"), 0);
    // Work mode 0x21 has bits 0 and 5 set, so the report's 1056 and 1108 flags below both read 1.
    ASSERT_EQ(protocol::RegisterFn(session, protocol::FnOperation::Registration, "500100732259",
                                   "0000000002001234", 4, 0x21, dev("Петров")),
              0);
    const DocumentRead report = readDocument(session, lastNumber());
    EXPECT_EQ(report.header.at(1), "1");
    EXPECT_EQ(textOf(report.tlvs, 1013), "0012345");
    EXPECT_EQ(textOf(report.tlvs, 1018), "500100732259");
    EXPECT_EQ(textOf(report.tlvs, 1037), "0000000002001234");
    EXPECT_EQ(numberOf(report.tlvs, 1062), 4u);
    EXPECT_EQ(numberOf(report.tlvs, 1056), 1u) << "work mode bit 0: encryption";
    EXPECT_EQ(numberOf(report.tlvs, 1108), 1u) << "bit 5: internet";
    EXPECT_EQ(numberOf(report.tlvs, 1001), 0u);
    EXPECT_EQ(numberOf(report.tlvs, 1189), 4u);

    // Reregistration with tax system 1 and work mode 0. The text checks below show 1062 as 1 and
    // 1056 as 0 in the new report, with the serial number written earlier still in it.
    ASSERT_EQ(protocol::RegisterFn(session, protocol::FnOperation::Reregistration, "500100732259",
                                   "0000000002009999", 1, 0, dev("Петров")),
              0);
    std::string text;
    ASSERT_EQ(protocol::ReadStoredDocumentText(session, lastNumber(), true, text), 0);
    // Stored-document text comes back in Windows-1251 with CRLF line ends, so the expected texts
    // go through `win` first.
    EXPECT_TRUE(text.starts_with(win(u"ОТЧЕТ О ПЕРЕРЕГ.\r\n"))) << text;
    EXPECT_TRUE(contains(text, win(u"1013,ЗН ККТ:0012345\r\n")));
    EXPECT_TRUE(contains(text, win(u"1062,СНО:1\r\n")));
    EXPECT_TRUE(contains(text, win(u"1037,РН ККТ:0000000002009999\r\n")));
    EXPECT_TRUE(contains(text, win(u"1056,ШФД:0\r\n")));
}

// A shift opening and a settlement report are each stored as a document; each report's text starts
// with its title and then the cashier.
TEST_F(FiscalOperations, ShiftOpeningAndSettlementReportAreStored) {
    startDay();
    ASSERT_EQ(protocol::OpenShift(session, dev("Петров"), 0), 0);
    std::string text;
    ASSERT_EQ(protocol::ReadStoredDocumentText(session, lastNumber(), false, text), 0);
    EXPECT_TRUE(text.starts_with(win(u"ОТЧЕТ ОБ ОТКР. СМ.\r\nКАССИР:Петров\r\nСМЕНА:1\r\n")))
        << text;
    ASSERT_EQ(protocol::PrintSettlementReport(session, dev("Петров")), 0);
    ASSERT_EQ(protocol::ReadStoredDocumentText(session, lastNumber(), false, text), 0);
    EXPECT_TRUE(text.starts_with(win(u"ОТЧЕТ О РАСЧ.\r\nКАССИР:Петров\r\n"))) << text;
    EXPECT_TRUE(contains(text, win(u"НЕПЕРЕДАННЫХ ФД:0\r\n")));
}

}  // namespace
}  // namespace zirok::e2e
