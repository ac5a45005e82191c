// Stored documents read back from the emulated register as the driver reads
// them: as text, issued again as a new receipt, and as a receipt's QR text.
#include "protocol/stored_documents.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "emulated_register.hpp"
#include "emulator/decimal.hpp"
#include "emulator/register_clock.hpp"
#include "emulator/tlv.hpp"

namespace zirok::e2e {
namespace {

// True when part occurs anywhere in text.
bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Collects each traced line so that a test can check what the link wrote to its traffic log.
class Lines final : public protocol::TrafficLog {
  public:
    void write(std::string_view line) override { lines.emplace_back(line); }
    // An rfind from position 0 can match only at the very start, so this is a prefix test.
    bool has(std::string_view prefix) const {
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::vector<std::string> lines;
};

class StoredDocuments : public EmulatedRegister {
  protected:
    // Every test starts with the day begun and a shift opened by Петров, so the shift opening
    // report is the last stored document until a test sells.
    void SetUp() override {
        EmulatedRegister::SetUp();
        startDay();
        ASSERT_EQ(protocol::OpenShift(session, dev("Петров"), 1), 0);
    }

    // A sale of milk (country 643, payment object 1) and tea, the given
    // payments; its storage number.
    std::uint32_t sell(const std::vector<std::pair<int, std::int64_t>>& payments) {
        // 2.000 x 89.90 of milk and 1.500 x 100.00 of tea make 329.80; prices here are in units of
        // 0.0001, so 899000 is 89.90.
        EXPECT_EQ(protocol::DocumentOpen(session, pending, 2, 1, dev("Петров"), 0), 0);
        // The country code and payment method sign are set after the opening, so only the first
        // item, the milk, takes them, and the tea gets sign 4.
        pending.countryCode = u"643";
        pending.paymentMethodSign = 1;
        EXPECT_EQ(
            protocol::AddPosition(session, pending, itemLine(win(u"Молоко"), 2000, 899000, 1)), 0);
        EXPECT_EQ(protocol::AddPosition(session, pending, itemLine("Tea", 1500, 1000000, 0)), 0);
        for (const auto& [type, amount] : payments)
            EXPECT_EQ(protocol::AddPayment(session, pending, type, amount, ""), 0);
        EXPECT_EQ(protocol::DocumentClose(session, pending, false, 5), 0);
        // The sale just closed is the newest archive entry.
        return state().archive.back().number;
    }

    const emulator::StoredDocument& last() { return state().archive.back(); }
};

TEST_F(StoredDocuments, AReceiptReadsAsLabelledLinesWithItsItemsIndented) {
    // 400000000 is 40000.00 in cash, far over the 329.80 total.
    const std::uint32_t number = sell({{0, 400000000}});
    // Conversion is switched on beforehand to check that the read puts it back as it found it.
    link.setActiveConversion(true);
    std::string text = "stale";
    ASSERT_EQ(protocol::ReadStoredDocumentText(session, number, true, text), 0);
    EXPECT_TRUE(link.activeConversion()) << "restored";

    const emulator::StoredDocument& stored = last();
    // These fragments must appear in this order; with true each line carries its tag number before
    // a comma, and the members of a 1059 container are indented by two spaces.
    const std::string expectedParts[] = {
        win(u"КАССОВЫЙ ЧЕК\r\n1054,ПРИЗН. РАСЧЕТА:1\r\n1021,КАССИР:Петров\r\n"),
        win(u"1059,ПРЕДМ. РАСЧЕТА:\r\n  1030,НАИМЕН. ПРЕДМ. РАСЧЕТА:Молоко\r\n"
            u"  1079,ЦЕНА ЗА ЕД. ПРЕДМ. РАСЧ.:89.90\r\n  1023,КОЛ-ВО ПРЕДМ. РАСЧЕТА:2.000\r\n"
            u"  1199,СТАВКА НДС:2\r\n"),
        win(u"  1214,ПРИЗН. СПОСОБА РАСЧ.:1\r\n"),
        win(u"  1230,КОД СТРАНЫ ПРОИСХОЖДЕНИЯ ТОВАРА:643\r\n"),
        win(u"  1030,НАИМЕН. ПРЕДМ. РАСЧЕТА:Tea\r\n"),
        win(u"1020,ИТОГ:329.80\r\n"),
        win(u"1055,СНО:1 (ОСН)\r\n"),
        win(u"1040,ФД:") + std::to_string(number) + "\r\n",
        win(u"1209,ВЕРСИЯ ФФД:4\r\n"),
        win(u"1077,ФП:") + std::to_string(stored.sign) + "\r\n",
    };
    std::size_t from = 0;
    for (const std::string& part : expectedParts) {
        // Each search starts where the previous match ended; after a miss, from stays put, so the
        // later parts are still looked for.
        const std::size_t at = text.find(part, from);
        EXPECT_NE(at, std::string::npos) << part << "\nin\n" << text;
        if (at != std::string::npos) from = at + part.size();
    }
    EXPECT_TRUE(text.ends_with("\r\n"));
    EXPECT_FALSE(contains(text, "\r\n\r\n")) << "one line break a line";

    EXPECT_EQ(protocol::ReadStoredDocumentText(session, 9999, true, text), 72)
        << "no such document";
}

TEST_F(StoredDocuments, CorrectionReceiptShowsItsTypeAndBasis) {
    protocol::ZirokDate date;
    protocol::ZirokTime time;
    // The register's own date and time are passed to the correction.
    ASSERT_EQ(protocol::GetDateTime(session, date, time), 0);
    // 1005000 is 100.50, which the text shows as the cash amount.
    ASSERT_EQ(protocol::CorrectionReceipt(session, dev("Петров"), 1005000, 0, 32, date, 5), 0);
    std::string text;
    ASSERT_EQ(protocol::ReadStoredDocumentText(session, last().number, false, text), 0);
    EXPECT_TRUE(text.starts_with(win(u"ЧЕК КОРРЕКЦИИ\r\n"))) << text;
    EXPECT_TRUE(contains(text, win(u"ТИП КОРРЕКЦИИ:0\r\n")));
    EXPECT_TRUE(contains(text, win(u"ОСН. ДЛЯ КОРР.:\r\n  :")));
    EXPECT_TRUE(contains(text, "00:00:00\r\n  :5\r\n"));
    EXPECT_TRUE(contains(text, win(u"НАЛИЧНЫМИ:100.50\r\n")));
}

TEST_F(StoredDocuments, ABrokenBlockIsTracedAndTheRestOfTheDocumentStillReads) {
    const std::uint32_t number = sell({{0, 400000000}});
    // The first item's container claims fewer bytes than its members take.
    std::string& item = state().archive.back().blocks.at(2);
    // A block is a two-byte little-endian tag and a two-byte length, then the value; block 2 is
    // the first 1059 container, checked here by its low tag byte.
    ASSERT_EQ(static_cast<unsigned char>(item[0]), 1059 & 0xFF);
    // Setting the length to 6 leaves the container too short for the name, price and other members
    // written into it.
    item[2] = 6;
    item[3] = 0;
    Lines traces;
    link.setTrafficLog(&traces);
    std::string text;
    // The read still succeeds: the bad container is reported through the traffic log, not as a
    // failure.
    ASSERT_EQ(protocol::ReadStoredDocumentText(session, number, false, text), 0);
    link.setTrafficLog(nullptr);
    EXPECT_TRUE(traces.has("PARSE STLV - ")) << "the broken block is traced";
    // Read with false, the lines carry no tag numbers, unlike the read with true in the first
    // test.
    EXPECT_TRUE(contains(text, win(u"ПРЕДМ. РАСЧЕТА:\r\n  НАИМЕН. ПРЕДМ. РАСЧЕТА:Tea\r\n")))
        << "the next item still reads";
    EXPECT_TRUE(contains(text, win(u"ИТОГ:329.80\r\n")));
}

TEST_F(StoredDocuments, AReissuedReceiptHasTheSameItemsPaymentsAndTotal) {
    // 1000000 in cash and 2298000 by card, 100.00 plus 229.80, pay the 329.80 exactly; they come
    // back below as 10000 and 22980 kopecks.
    const std::uint32_t number = sell({{0, 1000000}, {1, 2298000}});
    const emulator::Kopecks total = last().total;
    takeTape();
    // Both modes are on before the reissue, and the reissue must leave them on afterwards.
    link.setActiveConversion(true);
    link.setPackageMode(true);
    // With no rounding carried over, the reissue must come to the stored total.
    roundingAmount = 0;
    Lines traces;
    link.setTrafficLog(&traces);
    // The cashier passed here is not the one the copy is opened with; the stored 1021 value is, as
    // checked below.
    ASSERT_EQ(
        protocol::ReissueStoredReceipt(session, pending, roundingAmount, number, dev("Иванов")), 0);
    link.setTrafficLog(nullptr);
    EXPECT_TRUE(link.activeConversion());
    EXPECT_TRUE(link.packageMode());
    // The stored document is traced while it is parsed, containers and their members alike.
    EXPECT_TRUE(traces.has("TLV Tag: 1059"));
    EXPECT_TRUE(traces.has("STLV Tag: 1030"));

    const emulator::StoredDocument& copy = last();
    ASSERT_NE(copy.number, number);
    EXPECT_EQ(copy.receiptType, emulator::DocumentType::Sale);
    EXPECT_EQ(copy.total, total);
    const DocumentRead again = readDocument(session, copy.number);
    EXPECT_EQ(textOf(again.tlvs, 1021), dev("Петров")) << "the stored cashier opens it";
    const auto items = withTag(again.tlvs, 1059);
    ASSERT_EQ(items.size(), 2u);
    const auto milk = decodeTlvs(items[0]->value);
    EXPECT_EQ(textOf(milk, 1030), dev("Молоко"));
    EXPECT_EQ(numberOf(milk, 1079), 8990u);
    EXPECT_EQ(numberOf(milk, 1199), 2u) << "the same rate";
    EXPECT_EQ(numberOf(milk, 1214), 1u) << "the payment method sign from the stored item";
    EXPECT_EQ(numberOf(decodeTlvs(items[1]->value), 1214), 4u);
    EXPECT_EQ(numberOf(again.tlvs, 1031), 10000u);
    EXPECT_EQ(numberOf(again.tlvs, 1081), 22980u);
    EXPECT_EQ(pending.paymentMethodSign, 4) << "spent by the item";
    EXPECT_FALSE(state().document) << "closed";
}

TEST_F(StoredDocuments, AReissueWithoutStoredPaymentsPaysTheTotalInCashAndKeepsTheRounding) {
    const std::uint32_t number = sell({{0, 400000000}});
    // Keep only the items: no payment tag at all.
    auto& blocks = state().archive.back().blocks;
    // Tags are read as little-endian from the first two bytes; 1031 and 1081 hold the cash and
    // card payments.
    std::erase_if(blocks, [](const std::string& block) {
        const auto tag = static_cast<unsigned char>(block[0]) | static_cast<unsigned char>(block[1])
                                                                    << 8;
        return tag == 1031 || tag == 1081;
    });
    roundingAmount = 8000;  // 0.80 taken off the receipt just printed
    ASSERT_EQ(protocol::ReissueStoredReceipt(session, pending, roundingAmount, number, ""), 0);
    const DocumentRead again = readDocument(session, last().number);
    EXPECT_EQ(numberOf(again.tlvs, 1020), 32980u)
        << "no 1031 block, so no rounding discount either";
    EXPECT_EQ(numberOf(again.tlvs, 1031), 32980u) << "one cash payment of the total";
    EXPECT_EQ(numberOf(again.tlvs, 1081), 0u);
}

TEST_F(StoredDocuments, AReceiptWithADiscountIsIssuedAgainAtTheSameTotal) {
    // The plain sale totals 329.80 with no discount and is reissued last.
    const std::uint32_t plain = sell({{0, 400000000}});
    // The last receipt: its 0.80 rounding lies in its items' stored amounts.
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 2, 1, dev("Петров"), 0), 0);
    ASSERT_EQ(protocol::AddPosition(session, pending, itemLine(win(u"Молоко"), 2000, 899000, 1)),
              0);
    ASSERT_EQ(protocol::AddPosition(session, pending, itemLine("Tea", 1500, 1000000, 0)), 0);
    // 8000 takes 0.80 off the subtotal, so 329.80 becomes 329.00, which the 3290000 cash payment
    // matches.
    ASSERT_EQ(protocol::AddDiscount(session, protocol::AdjustmentKind::Sum, "R", 8000), 0);
    ASSERT_EQ(protocol::AddPayment(session, pending, 0, 3290000, ""), 0);
    ASSERT_EQ(protocol::DocumentClose(session, pending, false, 5), 0);
    const std::uint32_t rounded = last().number;
    ASSERT_EQ(last().total, 32900);
    takeTape();

    roundingAmount = 8000;
    // Reissuing the last receipt with the same 0.80 rounding must not take it off twice.
    ASSERT_EQ(protocol::ReissueStoredReceipt(session, pending, roundingAmount, rounded, ""), 0);
    EXPECT_EQ(last().total, 32900) << "the discount issued again once";
    EXPECT_FALSE(contains(takeTapeText(), "Округление")) << "not a second time on its own";
    // The same rounding passed with an older receipt is dropped, and that copy keeps its full
    // 329.80.
    ASSERT_EQ(protocol::ReissueStoredReceipt(session, pending, roundingAmount, plain, ""), 0);
    EXPECT_EQ(roundingAmount, 0) << "not the last receipt";
    EXPECT_EQ(last().total, 32980);
}

TEST_F(StoredDocuments, AReceiptWithADamagedItemIsNotBegun) {
    const std::uint32_t number = sell({{0, 400000000}});
    // The second item's name claims more bytes than the item holds.
    auto& blocks = state().archive.back().blocks;
    // Block 3 is the second item's container; its first member starts at byte 4 with the 1030 name
    // tag.
    std::string& item = blocks.at(3);
    ASSERT_EQ(static_cast<unsigned char>(item[0]), 1059 & 0xFF);
    ASSERT_EQ(static_cast<unsigned char>(item[4]), 1030 & 0xFF);
    // Byte 6 is the low byte of the name's length, now 127, which is more than the container
    // holds.
    item[6] = 0x7F;
    const std::size_t documents = state().archive.size();
    takeTape();
    // The damage is found before any document opens: 249 comes back, nothing is archived and
    // nothing is printed.
    EXPECT_EQ(protocol::ReissueStoredReceipt(session, pending, roundingAmount, number, ""), 249);
    EXPECT_FALSE(state().document);
    EXPECT_EQ(state().archive.size(), documents);
    EXPECT_TRUE(takeTape().empty()) << "nothing printed";
}

TEST_F(StoredDocuments, AMarkedItemIsFollowedByItsLabel) {
    // The mark code is validated, accepted and attached before the first item, so it belongs to
    // the shoes only.
    const std::string code = "010460123456789021ABC";
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 2, 1, "", 0), 0);
    FrameBuffer answer{};
    ASSERT_EQ(protocol::MarkCodeValidation(session, code, 1, "1", 0, 0, answer), 0);
    ASSERT_EQ(protocol::MarkCodeDecision(session, 1, answer), 0);
    ASSERT_EQ(protocol::AddMarkCode(session, code, 1, 15, 0), 0);
    ASSERT_EQ(protocol::AddPosition(session, pending, itemLine("Shoes", 1000, 50000000, 0)), 0);
    ASSERT_EQ(protocol::AddPosition(session, pending, itemLine("Socks", 1000, 10000000, 0)), 0);
    ASSERT_EQ(protocol::AddPayment(session, pending, 0, 60000000, ""), 0);
    ASSERT_EQ(protocol::DocumentClose(session, pending, false, 5), 0);
    const std::uint32_t number = last().number;
    takeTape();

    ASSERT_EQ(protocol::ReissueStoredReceipt(session, pending, roundingAmount, number, ""), 0);
    const std::string tape = takeTapeText();
    const std::size_t shoes = tape.find("Shoes");
    const std::size_t label = tape.find("[M+]");
    const std::size_t socks = tape.find("Socks");
    ASSERT_NE(label, std::string::npos) << tape;
    EXPECT_LT(shoes, label);
    EXPECT_LT(label, socks) << "right after the marked item";
    EXPECT_EQ(tape.find("[M", label + 1), std::string::npos) << "only the marked item";
}

TEST_F(StoredDocuments, AReissueThatCannotCloseIsAnnulledAndReportsTheClose) {
    // The shift opening report names a cashier but holds no item.
    const std::uint32_t opening = state().archive.back().number;
    ASSERT_EQ(state().archive.back().type, 2);
    EXPECT_EQ(protocol::ReissueStoredReceipt(session, pending, roundingAmount, opening, ""), 1);
    EXPECT_FALSE(state().document) << "annulled";
    // A number with nothing stored fails earlier, with 72.
    EXPECT_EQ(protocol::ReissueStoredReceipt(session, pending, roundingAmount, 9999, ""), 72);
}

TEST_F(StoredDocuments, TheCheckStringNamesTheLastReceipt) {
    sell({{0, 400000000}});
    const emulator::StoredDocument& stored = last();
    // The stamp is built from the stored document's time, down to the minute, as t=YYYYMMDDTHHMM.
    const emulator::CivilTime when = emulator::civilOf(stored.when);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "t=%04d%02d%02dT%02d%02d", when.year, when.month, when.day,
                  when.hour, when.minute);
    std::string check = "untouched";
    ASSERT_EQ(protocol::ReceiptCheckString(session, check), 0);
    // s is the 329.80 total, i and fp are the stored number and sign, and n=1 follows a sale.
    EXPECT_EQ(check, std::string(stamp) + "&s=329.80&fn=" + state().identity.fnNumber +
                         "&i=" + std::to_string(stored.number) +
                         "&fp=" + std::to_string(stored.sign) + "&n=1");

    // This receipt is opened with type 3 instead of 2, and the check string then ends with n=2.
    ASSERT_EQ(protocol::DocumentOpen(session, pending, 3, 1, "", 0), 0);
    ASSERT_EQ(protocol::AddPosition(session, pending, itemLine("Tea", 1000, 1000000, 0)), 0);
    ASSERT_EQ(protocol::AddPayment(session, pending, 0, 1000000, ""), 0);
    ASSERT_EQ(protocol::DocumentClose(session, pending, false, 5), 0);
    ASSERT_EQ(protocol::ReceiptCheckString(session, check), 0);
    EXPECT_TRUE(check.ends_with("&n=2")) << "a return";

    // A one-shot error 3 on command 78 returns that code and leaves the output string as it was.
    control("fault 78 error 3 once");
    check = "untouched";
    EXPECT_EQ(protocol::ReceiptCheckString(session, check), 3);
    EXPECT_EQ(check, "untouched");
}

}  // namespace
}  // namespace zirok::e2e
