// Document attributes left by DirectIO for the next document, item or
// payment: which ones the consuming command spends and which it keeps, as
// the register recorded them; and the fiscal operations DirectIO runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "logging/client/log_folder.hpp"
#include "tests/service-object/directio_fixture.hpp"

namespace zirok::so::testing {
namespace {

// Adds to the DirectIO fixture a complete sale and a search of the register's printed tape, for
// cases that need closed documents in the archive or check printed text.
class DirectIOAttributes : public DirectIOTest {
  protected:
    // Opens a receipt, sells one item and pays exactly its 10'0000, so the receipt closes and
    // lands in the register's archive; whatever attributes are pending are spent on this sale.
    void sell() {
        open();
        item(10'0000);
        pay(10'0000);
    }
    // The amount is both the receipt total and the payment, with payment type "0", so no change is
    // due; closing the receipt is what makes the register archive it.
    void pay(std::int64_t amount) {
        ASSERT_EQ(zirok->PrintRecTotal(amount, amount, u"0"), opos::SUCCESS) << message();
        ASSERT_EQ(zirok->EndFiscalReceipt(false), opos::SUCCESS) << message();
    }
    // True when any printed line contains the text as a substring; the tape is searched in UTF-8,
    // while fields of the open document are compared through device().
    bool printed(const std::string& utf8) const {
        const auto& lines = reg->model.state().printed;
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(utf8) != std::string::npos;
        });
    }
};

// The tax system set by command 217 reaches the first document opened after it, and the next
// document reads -1 because nothing is left pending.
TEST_F(DirectIOAttributes, TaxSystemServesOneDocument) {
    ASSERT_EQ(dio(217, 3).rc, opos::SUCCESS);
    open();
    EXPECT_EQ(document().taxSystem, 3);
    item(10'0000);
    pay(10'0000);
    open();
    EXPECT_EQ(document().taxSystem, -1);
}

// Five item attributes are set before any receipt exists; the first item takes every one, and the
// second shows what an item gets with nothing pending: method 4, object 1, empty texts and section
// 0.
TEST_F(DirectIOAttributes, ItemAttributesServeOneItemAndThePrintTaxFlagStays) {
    ASSERT_EQ(dio(202, 1).rc, opos::SUCCESS);
    ASSERT_EQ(dio(203, 33).rc, opos::SUCCESS);
    ASSERT_EQ(dio(215, 4, u"10702030/010124/0001234").rc, opos::SUCCESS);
    ASSERT_EQ(dio(182, 7, u"Доп").rc, opos::SUCCESS);
    ASSERT_EQ(dio(188, 1).rc, opos::SUCCESS);
    open();
    item(10'0000);
    item(20'0000);
    const auto& items = document().items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].paymentMethod, 1);
    EXPECT_EQ(items[0].paymentObject, 33);
    // Country code 4 reaches the item padded to three digits.
    EXPECT_EQ(items[0].country, "004");
    EXPECT_EQ(items[0].customs, "10702030/010124/0001234");
    // The extra text is kept as the register holds it, so it is compared through device().
    EXPECT_EQ(items[0].extraText, device(u"Доп"));
    EXPECT_EQ(items[0].section, 7);
    EXPECT_TRUE(items[0].printTax);
    EXPECT_EQ(items[1].paymentMethod, 4);
    EXPECT_EQ(items[1].paymentObject, 1);
    EXPECT_EQ(items[1].country, "");
    EXPECT_EQ(items[1].customs, "");
    EXPECT_EQ(items[1].extraText, "");
    EXPECT_EQ(items[1].section, 0);
    // The print-tax flag from command 188 is the only item attribute still set on the second item.
    EXPECT_TRUE(items[1].printTax);
    // A section outside 1..16 leaves the one set before.
    ASSERT_EQ(dio(182, 5, u"").rc, opos::SUCCESS);
    // 17 is refused as a section, yet the text sent with it replaces the earlier empty one, so
    // command 182 takes its two values separately.
    ASSERT_EQ(dio(182, 17, u"x").rc, opos::SUCCESS);
    EXPECT_EQ(context().pending.itemSection, 5);
    EXPECT_EQ(context().pending.itemExtraText, u"x");
}

// The first document carries three flag bits from commands 180, 201 and 197; the second, with
// nothing re-sent, keeps 0x20 and 0x100 but loses 0x80. Mode 1, 197 set to 0 and package mode on
// then give 0x40 and 0x10.
TEST_F(DirectIOAttributes, OpenModeAndFlagsReachTheDocumentType) {
    ASSERT_EQ(dio(180, 2).rc, opos::SUCCESS);
    ASSERT_EQ(dio(201).rc, opos::SUCCESS);
    ASSERT_EQ(dio(197, 1).rc, opos::SUCCESS);
    open();
    EXPECT_EQ(document().flags, 0x20u | 0x100u | 0x80u);
    // Voiding the open receipt lets the next open() start a new document without selling anything.
    ASSERT_EQ(zirok->PrintRecVoid(u""), opos::SUCCESS);
    open();
    EXPECT_EQ(document().flags, 0x20u | 0x100u);
    ASSERT_EQ(zirok->PrintRecVoid(u""), opos::SUCCESS);
    ASSERT_EQ(dio(180, 1).rc, opos::SUCCESS);
    ASSERT_EQ(dio(197, 0).rc, opos::SUCCESS);
    ASSERT_EQ(dio(187, 1).rc, opos::SUCCESS);
    // Command 187 switches the link itself into package mode, before any document is opened.
    EXPECT_TRUE(link().packageMode());
    open();
    EXPECT_EQ(document().flags, 0x40u | 0x10u);
}

// Six closing attributes are set up front; the payment takes the cashless data, and closing the
// receipt empties every text while the sale mode number stays for later receipts.
TEST_F(DirectIOAttributes, ClosingAttributesServeOneReceiptAndTheSaleModeStays) {
    // A 64-character buyer address; here it only has to be gone after the receipt.
    ASSERT_EQ(dio(174, 0, std::u16string(64, u'a')).rc, opos::SUCCESS);
    ASSERT_EQ(dio(216, 0, u"A1").rc, opos::SUCCESS);
    ASSERT_EQ(dio(214, 1, u"B2").rc, opos::SUCCESS);
    ASSERT_EQ(dio(245, 1, u"mode").rc, opos::SUCCESS);
    ASSERT_EQ(dio(234, 0, u"1;2;3;4").rc, opos::SUCCESS);
    ASSERT_EQ(dio(246, 0, u"c1;c2;c3").rc, opos::SUCCESS);
    // The cashless text is split at ";" into three slots before any receipt exists, so slot 1
    // holds "c2".
    EXPECT_EQ(context().pending.cashlessData[1], u"c2");
    open();
    item(10'0000);
    ASSERT_EQ(zirok->PrintRecTotal(10'0000, 10'0000, u"0"), opos::SUCCESS) << message();
    ASSERT_EQ(document().payments.size(), 1u);
    // The three slots reach the payment that PrintRecTotal adds.
    EXPECT_EQ(document().payments[0].cashless, (std::array<std::string, 3>{"c1", "c2", "c3"}));
    ASSERT_EQ(zirok->EndFiscalReceipt(false), opos::SUCCESS) << message();
    const auto& p = context().pending;
    EXPECT_TRUE(p.buyerAddress.empty());
    EXPECT_TRUE(p.attributePairA[0].empty());
    EXPECT_TRUE(p.attributePairB[1].empty());
    EXPECT_TRUE(p.saleModeText.empty());
    EXPECT_TRUE(p.additionalAttributes.empty());
    EXPECT_TRUE(p.cashlessData[1].empty());
    EXPECT_EQ(p.saleMode, 1);
    // A sale mode outside 0..1 keeps the mode but takes the text.
    ASSERT_EQ(dio(245, 7, u"t").rc, opos::SUCCESS);
    // 7 is refused as a mode, so the 1 kept from the receipt above stays.
    EXPECT_EQ(context().pending.saleMode, 1);
    EXPECT_EQ(context().pending.saleModeText, u"t");
    // An empty cashless text keeps what was set.
    ASSERT_EQ(dio(246, 0, u"x;y;z").rc, opos::SUCCESS);
    ASSERT_EQ(dio(246, 0, u"").rc, opos::SUCCESS);
    // The empty text left the three slots as "x;y;z" filled them.
    EXPECT_EQ(context().pending.cashlessData[0], u"x");
}

// The department number is stored as given, and command 218 turns the cut flag off with 0 and on
// with 1; neither needs a document.
TEST_F(DirectIOAttributes, DepartmentAndCutFlag) {
    ASSERT_EQ(dio(170, 40).rc, opos::SUCCESS);
    EXPECT_EQ(context().pending.department, 40);
    ASSERT_EQ(dio(218, 0).rc, opos::SUCCESS);
    EXPECT_FALSE(context().cutAfterDocument);
    ASSERT_EQ(dio(218, 1).rc, opos::SUCCESS);
    EXPECT_TRUE(context().cutAfterDocument);
}

// With the shift closed, a correction receipt opens it first: the shift is open, its correction
// counter is 1 and the day-opened property is 1.
TEST_F(DirectIOAttributes, CorrectionReceiptOpensTheShift) {
    // The amount "100,50" uses a comma as the decimal separator and becomes 10050 in the drawer,
    // counted in hundredths.
    const DioAnswer a = dio(186, 1, u"100,50;0;5");
    EXPECT_EQ(a.rc, opos::SUCCESS) << message();
    // 32 is the data handed back for this income correction; the expense one below hands back 34.
    EXPECT_EQ(a.data, 32);
    EXPECT_EQ(number(pidx::FptrDayOpened), 1);
    EXPECT_TRUE(state().shift.open);
    EXPECT_EQ(state().shift.counters.corrections, 1);
    EXPECT_EQ(state().cashInDrawer, 10050);
    // The time-out lengthened for the shift's opening is restored.
    EXPECT_EQ(link().defaultTimeout(), protocol::RegisterLink::kDefaultTimeoutMs);
    // An expense correction takes the cash out again; the shift is already open.
    EXPECT_EQ(dio(186, 2, u"0.5;0;1").data, 34);
    // The expense amount "0.5" uses a point instead: 10050 minus 50 leaves 10000.
    EXPECT_EQ(state().cashInDrawer, 10000);
}

// A document that opens the shift waits longer for the key server, and a
// due key update is dated whatever the document's outcome.
TEST_F(DirectIOAttributes, ShiftOpeningWaitsForTheKeyServerAndDatesDueKeys) {
    // Each pass removes this file first, so its presence afterwards shows that the command wrote
    // it.
    const std::string file = logging::currentLogFolder() + "fiscal_printer.info";
    const int normal = link().defaultTimeout();
    // The time-out expected while a shift opens is the link's normal one plus its key-server
    // time-out, both read before any command runs.
    const int longer = normal + link().okpServerTimeout();
    struct Case {
        std::int32_t command;
        std::uint8_t code;
        const char16_t* text;
    };
    // Both commands open a shift: 186 is a correction receipt that sends 0x58, and 211 is a shift
    // opening that sends 0x23.
    for (const Case c : {Case{186, 0x58, u"1;0;1"}, Case{211, 0x23, u""}}) {
        SCOPED_TRACE(c.command);
        std::filesystem::remove(file);
        // The emulator reports a key update as due, so even a failed document has to record it.
        state().marking.keysDue = true;
        // Day-opened 0 makes the service object treat the shift as closed and take the
        // shift-opening path.
        zirok->props().setNumber(pidx::FptrDayOpened, 0);
        int waited = 0;
        // The handler replaces the command, notes the time-out in force while the register is
        // asked, then refuses with error 3.
        reg->model.define(c.code, emulator::CommandKind::Plain,
                          [&](emulator::RegisterState&, const emulator::Request&) {
                              waited = context().link.defaultTimeout();
                              return emulator::failure(3);
                          });
        // The refusal comes back as E_EXTENDED, yet the time-out is put back, the key file exists
        // and the day is still not open.
        EXPECT_EQ(dio(c.command, 1, c.text).rc, opos::E_EXTENDED);
        EXPECT_EQ(waited, longer);
        EXPECT_EQ(link().defaultTimeout(), normal);
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(number(pidx::FptrDayOpened), 0);
    }
    // With the shift open the correction receipt asks nothing and waits as usual.
    std::filesystem::remove(file);
    // Day-opened 1 means no shift opening: the same refused 0x58 sees the normal time-out and no
    // key file is written.
    zirok->props().setNumber(pidx::FptrDayOpened, 1);
    int waited = 0;
    reg->model.define(0x58, emulator::CommandKind::Plain,
                      [&](emulator::RegisterState&, const emulator::Request&) {
                          waited = context().link.defaultTimeout();
                          return emulator::failure(3);
                      });
    // The return code is not checked; only the time-out seen and the file matter.
    dio(186, 1, u"1;0;1");
    EXPECT_EQ(waited, normal);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Opens the shift with 211, then runs command 192 and the settlement report 179 with a cashier
// text, all on the emulator.
TEST_F(DirectIOAttributes, OpenShiftAndSettlementReports) {
    ASSERT_EQ(dio(211, 0).rc, opos::SUCCESS) << message();
    EXPECT_TRUE(state().shift.open);
    EXPECT_EQ(number(pidx::FptrDayOpened), 1);
    EXPECT_EQ(dio(192).rc, opos::SUCCESS) << message();
    EXPECT_EQ(dio(179, 0, u"Кассир Иванова").rc, opos::SUCCESS) << message();
    // A second shift opening is the register's refusal, mapped.
    EXPECT_EQ(dio(211, 0).rc, opos::E_EXTENDED);
    // A refusal leaves a non-zero extended code for the host to read.
    EXPECT_NE(number(pidx::ResultCodeExtended), 0);
}

TEST_F(DirectIOAttributes, SettlementReportCutsTheCashierTextAndReportsFailure) {
    // Seventy characters of cashier text; the script accepts only a 0x59 request carrying the
    // first 56, and any other request fails with error 3.
    const std::string seventy(70, 'k');
    script({{0x59, seventy.substr(0, 56), {}}});
    EXPECT_EQ(dio(179, 0, platform::ansiToWide(seventy)).rc, opos::SUCCESS);
    // The single recorded request shows that the text was cut to 56 characters before it was sent.
    EXPECT_EQ(requests, std::vector<std::string>{"59:" + seventy.substr(0, 56)});
    // "short" has no script, so the register fails with 3, and this command reports E_ILLEGAL with
    // its own message instead of the extended code.
    EXPECT_EQ(dio(179, 0, u"short").rc, opos::E_ILLEGAL);
    EXPECT_EQ(message(), ansi(u"Ошибка при печати отчета о состоянии расчетов"));
}

// Command 185 adds a requisite to the open document; an address and a phone number under the same
// tag 1008 get different labels, and tag 1057's value "12" is stored as "#12" with flag 64.
TEST_F(DirectIOAttributes, RequisitesCarryTheirLabels) {
    open();
    ASSERT_EQ(dio(185, 1008, u"buyer@example.ru").rc, opos::SUCCESS) << message();
    ASSERT_EQ(dio(185, 1008, u"+79001234567").rc, opos::SUCCESS) << message();
    ASSERT_EQ(dio(185, 1057, u"12").rc, opos::SUCCESS) << message();
    const auto& r = document().requisites;
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].label, device(u"Эл.адр.покупателя: "));
    EXPECT_EQ(r[1].label, device(u"Тел.покупателя: "));
    EXPECT_EQ(r[2].value, "#12");
    EXPECT_EQ(r[2].flag, 64);
}

TEST_F(DirectIOAttributes, FieldListPrintsItsFieldsAndRefusalsAreMapped) {
    // With no document open the register refuses the field list, and the host sees E_EXTENDED.
    EXPECT_EQ(dio(212, 0, u"Поле один;;Поле три").rc, opos::E_EXTENDED);  // no document open
    open();
    ASSERT_EQ(dio(212, 0, u"Поле один;;Поле три").rc, opos::SUCCESS) << message();
    // Only the two non-empty fields are checked on the tape; nothing is asserted about the empty
    // middle one.
    EXPECT_TRUE(printed("Поле один"));
    EXPECT_TRUE(printed("Поле три"));
}

// With one 10.00 item and no discount, command 196 prints the total without discounts and a zero
// summary discount.
TEST_F(DirectIOAttributes, DiscountSummaryPrintsBothLines) {
    open();
    item(10'0000);
    ASSERT_EQ(dio(196, 2).rc, opos::SUCCESS) << message();
    EXPECT_TRUE(printed("Итог без учета скидок:  10.00"));
    EXPECT_TRUE(printed("Ваша суммарная скидка:  0.00"));
}

// A 10.00 adjustment and a 100.00 item: the summary shows 100.00 and 10.00 once each, 90.00 is
// due, 100.00 is paid, and command 220 reports the 10 change.
TEST_F(DirectIOAttributes, AnItemDiscountCountsOnceInTheSummaryAndTheChange) {
    open();
    ASSERT_EQ(zirok->PrintRecItemAdjustment(1, u"", 10'0000, 0), opos::SUCCESS);
    item(100'0000);
    ASSERT_EQ(dio(196, 1).rc, opos::SUCCESS) << message();
    EXPECT_TRUE(printed("Итог без учета скидок: 100.00"));
    EXPECT_TRUE(printed("Ваша суммарная скидка: 10.00"));
    ASSERT_EQ(zirok->PrintRecTotal(90'0000, 100'0000, u"0"), opos::SUCCESS) << message();
    ASSERT_EQ(zirok->EndFiscalReceipt(false), opos::SUCCESS) << message();
    EXPECT_EQ(dio(220).text, u"10") << "the change the register gave";
}

// Command 220 works only from the receipt's accumulators: 50 cash plus 45 non-cash is 95 paid, and
// 100 minus 10 item discounts minus 0 is 90 due, so the change is 5 with no register traffic.
TEST_F(DirectIOAttributes, LastChangeFromTheReceiptsAccumulators) {
    OpenReceipt& receipt = zirok->receipt();
    receipt.itemsTotal = 100'0000;
    receipt.itemDiscountsTotal = 10'0000;
    receipt.subtotalDiscount = 0;
    receipt.cashPaid = 50'0000;
    receipt.nonCashPaid = 45'0000;
    const DioAnswer a = dio(220);
    EXPECT_EQ(a.rc, opos::SUCCESS);
    EXPECT_EQ(a.text, u"5");
    EXPECT_EQ(traffic(), 0u);
}

// Each of these commands only stores a pending value: all return SUCCESS with the text "t", and
// nothing is written to the register.
TEST_F(DirectIOAttributes, SettingAttributesNeedsNoRegister) {
    for (const auto& [command, data] :
         std::vector<std::pair<std::int32_t, std::int32_t>>{{170, 2},
                                                            {174, 0},
                                                            {180, 1},
                                                            {182, 3},
                                                            {187, 0},
                                                            {188, 0},
                                                            {197, 0},
                                                            {201, 0},
                                                            {202, 2},
                                                            {203, 2},
                                                            {214, 0},
                                                            {215, 643},
                                                            {216, 1},
                                                            {217, 0},
                                                            {218, 1},
                                                            {234, 0},
                                                            {245, 0},
                                                            {246, 0}}) {
        EXPECT_EQ(dio(command, data, u"t").rc, opos::SUCCESS) << command;
    }
    // Country code 643 is kept as the text "643".
    EXPECT_EQ(context().pending.countryCode, u"643");
    EXPECT_EQ(traffic(), 0u);
}

// How often a line beginning with `prefix` occurs in a document's text.
std::size_t linesStarting(const std::u16string& text, std::string_view prefix) {
    // Works on the ANSI bytes, one line per '\n'; a last line with no '\n' still counts because
    // find's npos is clamped to the size.
    std::size_t count = 0;
    const std::string bytes = ansi(text);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        std::string_view line(bytes.data() + at, end - at);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        // Leading spaces were dropped, so an indented line also matches; a trailing '\r' does not
        // affect a prefix match.
        if (line.substr(0, prefix.size()) == prefix) ++count;
        // Moves past the '\n'; after the last line this goes beyond the size and ends the loop.
        at = end + 1;
    }
    return count;
}

// Attributes are set once, two sales follow, and command 224 reads each stored document back as
// text: the first shows each attribute on exactly one line, the second only the default method and
// object.
TEST_F(DirectIOAttributes, StoredSaleShowsItsAttributesOnceAndTheNextNone) {
    ASSERT_EQ(dio(217, 2).rc, opos::SUCCESS);
    ASSERT_EQ(dio(202, 1).rc, opos::SUCCESS);
    ASSERT_EQ(dio(203, 4).rc, opos::SUCCESS);
    ASSERT_EQ(dio(215, 156, u"10702030/010124/0001234").rc, opos::SUCCESS);
    ASSERT_EQ(dio(174, 0, u"buyer@example.ru").rc, opos::SUCCESS);
    sell();
    // The number of the archived document that the sale just closed.
    const auto first = static_cast<std::int32_t>(state().archive.back().number);
    sell();
    const auto second = static_cast<std::int32_t>(state().archive.back().number);

    const DioAnswer a = dio(224, first);
    ASSERT_EQ(a.rc, opos::SUCCESS) << message();
    // Only one line starts with "1212,", so no attribute line is doubled.
    EXPECT_EQ(linesStarting(a.text, "1212,"), 1u);
    EXPECT_EQ(linesStarting(a.text, ansi(u"1214,ПРИЗН. СПОСОБА РАСЧ.:1")), 1u);
    EXPECT_EQ(linesStarting(a.text, ansi(u"1212,ПРИЗН. ПРЕДМЕТА РАСЧ.:4")), 1u);
    EXPECT_EQ(linesStarting(a.text, ansi(u"1230,КОД СТРАНЫ ПРОИСХОЖДЕНИЯ ТОВАРА:156")), 1u);
    EXPECT_EQ(linesStarting(a.text, "1231,"), 1u);
    // Tax system 2, set with command 217, appears on the 1055 line with the value 4.
    EXPECT_EQ(linesStarting(a.text, ansi(u"1055,СНО:4")), 1u);
    EXPECT_EQ(linesStarting(a.text, "1008,"), 1u);

    const DioAnswer b = dio(224, second);
    ASSERT_EQ(b.rc, opos::SUCCESS) << message();
    EXPECT_EQ(linesStarting(b.text, ansi(u"1214,ПРИЗН. СПОСОБА РАСЧ.:4")), 1u);
    EXPECT_EQ(linesStarting(b.text, ansi(u"1212,ПРИЗН. ПРЕДМЕТА РАСЧ.:1")), 1u);
    // Country, customs, tax system and buyer address lines are absent, because those attributes
    // were spent on the first sale.
    EXPECT_EQ(linesStarting(b.text, "1230,"), 0u);
    EXPECT_EQ(linesStarting(b.text, "1231,"), 0u);
    EXPECT_EQ(linesStarting(b.text, ansi(u"1055,СНО:4")), 0u);
    EXPECT_EQ(linesStarting(b.text, "1008,"), 0u);

    // A number the storage does not hold is the register's refusal.
    const DioAnswer missing = dio(224, 999, u"keep");
    EXPECT_EQ(missing.rc, opos::E_EXTENDED);
    // When the register refuses, the text passed in comes back unchanged.
    EXPECT_EQ(missing.text, u"keep");
}

// Command 191 issues a stored sale again as a new archived document with the same type and total.
TEST_F(DirectIOAttributes, StoredSaleIsIssuedAgain) {
    open();
    item(10'0000);
    item(25'5000, 2000);
    // The first item's marking code passed both checks of the storage.
    state().document->items[0].mark = emulator::MarkAttachment{"0104601234567890215abc", 0x0F};
    pay(61'0000);
    // The tape is cleared so that only what the reissue prints is counted.
    reg->model.state().printed.clear();
    const emulator::StoredDocument original = state().archive.back();
    ASSERT_EQ(dio(191, static_cast<std::int32_t>(original.number)).rc, opos::SUCCESS) << message();
    const emulator::StoredDocument& again = state().archive.back();
    EXPECT_NE(again.number, original.number);
    EXPECT_EQ(again.receiptType, original.receiptType);
    EXPECT_EQ(again.total, original.total);
    const auto& tape = state().printed;
    // Exactly one line carries "[M+]", since only the first item has a marking code.
    EXPECT_EQ(std::count_if(
                  tape.begin(), tape.end(),
                  [](const std::string& line) { return line.find("[M+]") != std::string::npos; }),
              1);
    // A number that is not in the archive is the register's refusal, reported as E_EXTENDED.
    EXPECT_EQ(dio(191, 999).rc, opos::E_EXTENDED);
}

}  // namespace
// The attributes a service object sets land in the context it was handed:
// every host's object shares the process-wide one, a test may hand its own,
// and the cut flag and the pending values of the two never mix.
TEST(DirectIOContext, AttributesLandInTheContextTheServiceObjectWasHanded) {
    // The service object gets a context of this case's own; the process-wide values are read first
    // so that any change to them shows.
    ServiceContext own;
    TSOZirok so(own);
    const std::int32_t taxSystem = context().pending.taxSystem;
    const bool cut = context().cutAfterDocument;
    std::int32_t data = 2;
    std::u16string text;
    EXPECT_EQ(so.DirectIO(217, data, text), opos::SUCCESS);
    // Data is the opposite of the process-wide cut flag, so a write landing in the wrong context
    // would show as a change.
    data = cut ? 0 : 1;
    EXPECT_EQ(so.DirectIO(218, data, text), opos::SUCCESS);
    EXPECT_EQ(own.pending.taxSystem, 2);
    EXPECT_EQ(own.cutAfterDocument, !cut);
    // Neither the tax system nor the cut flag of the process-wide context moved.
    EXPECT_EQ(context().pending.taxSystem, taxSystem);
    EXPECT_EQ(context().cutAfterDocument, cut);
}

}  // namespace zirok::so::testing
