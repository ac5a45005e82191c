// Settings written to the register (clock, header and trailer lines, POS
// number, VAT rates) and kept in the service object (operator, store number).
#include <gtest/gtest.h>

#include "protocol/commands.hpp"
#include "tests/service-object/reports_fixture.hpp"
#include "tests/support/protocol_result_numbers.hpp"

namespace zirok::so::testing {
namespace {

using Settings = ReportsTest;

TEST_F(Settings, SetDateTakesTwoAndFourDigitYears) {
    // The twelve-digit form has a four-digit year and the ten-digit form a two-digit one. Both
    // read back as ZirokDate {24, 3, 15} at 9:30.
    for (const std::u16string date : {u"150320240930", u"1503240930"}) {
        SCOPED_TRACE(ansi(date));
        // The offset is zeroed each round, so every reading is judged from the same clock.
        state().clockOffsetSeconds = 0;
        EXPECT_EQ(so->SetDate(date), 0);
        protocol::ZirokDate day;
        protocol::ZirokTime time;
        ASSERT_EQ(protocol::GetDateTime(so->session(), day, time), 0);
        EXPECT_EQ(day, (protocol::ZirokDate{24, 3, 15}));
        EXPECT_EQ(time.Hour, 9);
        EXPECT_EQ(time.Min, 30);
    }
}

TEST_F(Settings, SetDateRefusesWhatIsNotADate) {
    const std::int64_t offset = state().clockOffsetSeconds;
    // Eight digits, trailing letters, an empty text and a letter in the day each throw CallFailure
    // before the clock is touched.
    for (const std::u16string date : {u"15032409", u"1503202409xx", u"", u"1a03240930"}) {
        SCOPED_TRACE(ansi(date));
        EXPECT_THROW(so->SetDate(date), CallFailure);
    }
    EXPECT_EQ(state().clockOffsetSeconds, offset);
    // A well-formed text the register refuses comes back mapped.
    EXPECT_EQ(so->SetDate(u"3203240930"), 114);
    EXPECT_EQ(prop(pidx::ResultCodeExtended), 3);
    EXPECT_EQ(state().clockOffsetSeconds, offset);
}

TEST_F(Settings, HeaderAndTrailerLinesReachTheirTables) {
    EXPECT_EQ(so->SetHeaderLine(1, u"ООО Ромашка", true), 0);
    EXPECT_EQ(so->SetHeaderLine(10, u"г. Москва", false), 0);
    EXPECT_EQ(so->SetTrailerLine(3, u"Спасибо!", false), 0);
    EXPECT_EQ(state().tables.text(30, 0), device(u"ООО Ромашка"));
    EXPECT_EQ(state().tables.text(30, 9), device(u"г. Москва"));
    EXPECT_EQ(state().tables.text(31, 2), device(u"Спасибо!"));

    for (std::int32_t line : {0, 11}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(so->SetHeaderLine(line, u"x", false), 114);
        EXPECT_EQ(prop(pidx::ResultCodeExtended), 3);
        EXPECT_EQ(so->SetTrailerLine(line, u"x", false), 114);
        EXPECT_EQ(prop(pidx::ResultCodeExtended), 3);
    }
}

TEST_F(Settings, RefusedTrailerLineIsTracedWithWhatItSet) {
    TraceCapture trace(*so);
    EXPECT_EQ(so->SetTrailerLine(11, u"x", true), 114);
    const auto messages = trace.messages();
    // Entry 3 is the DoubleWidth argument, traced as True. The entry before End gathers every
    // result field the refusal set into one multi-line message.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[3], "DoubleWidth=True");
    EXPECT_EQ(messages[messages.size() - 2],
              "[ERROR!] Exiting and\r\n"
              "\tSet Result := 114\r\n"
              "\tSet CommonPropertyNumber[PIDX_ResultCode] := 114\r\n"
              "\tSet CommonPropertyNumber[PIDX_ResultCodeExtended] := 3\r\n"
              "\tSet CommonPropertyString[PIDX_CheckHealthText] := '" +
                  ansi(u"Некорректный формат или параметр команды") +
                  "'\r\n"
                  "\tSet PropertyNumber[PIDXFptr_ErrorLevel] := 2\r\n"
                  "\tSet PropertyString[PIDXFptr_ErrorString] := '" +
                  ansi(u"Некорректный формат или параметр команды") + "'");
    EXPECT_EQ(messages.back(), "End SetTrailerLine");
}

TEST_F(Settings, SetPosIdNamesTheOperatorAndNumbersThePos) {
    struct Case {
        std::int32_t firmware;
        bool conversion;
        std::u16string posId;
        std::u16string cashier;
        std::string name;  // as kept for the register
        std::int32_t result;
        std::int64_t posNumber;
    };
    // 890 characters is the longest name accepted; it serves the last case and the document opened
    // after the loop.
    const std::string longest(890, 'x');
    // Firmware and conversion decide how the name is kept. At 555 '7' becomes '007', and at 150
    // 'Иван' becomes '00Иван' in the device code page. With conversion off, 659 still pads and 660
    // does not. 560 keeps names as given.
    const Case cases[] = {
        {555, true, u"12", u"7", "007", 0, 12},
        {560, true, u"13", u"7", "7", 0, 13},
        {150, true, u"14", u"Иван", device(u"00Иван"), 0, 14},
        {659, false, u"15", u"Иван", ansi(u"00Иван"), 0, 15},
        {660, false, u"16", u"Иван", ansi(u"Иван"), 0, 16},
        // The register refuses the number: reported, and nothing changed.
        {560, true, u"100000", u"8", ansi(u"Иван"), 114, 16},
        // Refused before anything is sent or kept.
        {560, true, u"-1", u"8", ansi(u"Иван"), 106, 16},
        {560, true, u"17", std::u16string(891, u'x'), ansi(u"Иван"), 106, 16},
        {555, true, u"17", std::u16string(889, u'x'), ansi(u"Иван"), 106, 16},
        // The longest name that still leaves a document's other fields room.
        {560, true, u"17", std::u16string(890, u'x'), longest, 0, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ansi(c.posId) + " " + std::to_string(c.cashier.size()));
        so->firmwareVersion_ = c.firmware;
        context().link.setConversionSetting(c.conversion);
        // Traffic is counted before each call, so the 106 cases, refused before sending, can be
        // shown to send nothing. At 555 the two leading zeros would turn 889 characters into 891,
        // one past the 890 accepted at 560.
        const std::size_t before = traffic();
        EXPECT_EQ(so->SetPOSID(c.posId, c.cashier), c.result);
        EXPECT_EQ(prop(pidx::ResultCode), c.result);
        EXPECT_EQ(so->options().cashierName, c.name);
        // Table 10 holds the POS number; refused cases leave the last accepted one, 16.
        EXPECT_EQ(state().tables.integer(10), c.posNumber);
        if (c.result == 106) {
            EXPECT_EQ(traffic(), before);
        }
    }
    // The operator goes out with the next document, even the longest one.
    EXPECT_EQ(so->BeginNonFiscal(), 0);
    EXPECT_EQ(state().document->cashier, longest);
    EXPECT_EQ(so->EndNonFiscal(), 0);

    context().link.setConversionSetting(true);
    // 'x1' is not a number: the call throws, and neither the POS number nor the kept name changes.
    EXPECT_THROW(so->SetPOSID(u"x1", u"9"), CallFailure);
    EXPECT_EQ(state().tables.integer(10), 17);
    EXPECT_EQ(so->options().cashierName, longest);

    // Its result is not checked; only the operator stamped on the next document is.
    so->SetPOSID(u"1", u"Петров");
    EXPECT_EQ(so->BeginNonFiscal(), 0);
    EXPECT_EQ(state().document->cashier, device(u"Петров"));
}

TEST_F(Settings, SetStoreFiscalIdKeepsTheNumberWithoutTraffic) {
    // 'abc', the empty text and '7x' all keep 0, while a leading minus is read, so '-3' is kept as
    // -3.
    const std::pair<std::u16string, std::int32_t> cases[] = {
        {u"42", 42}, {u"abc", 0}, {u"", 0}, {u"7x", 0}, {u"-3", -3}};
    for (const auto& [id, number] : cases) {
        SCOPED_TRACE(ansi(id));
        // ResultCode is preset to 114 so each call is seen to clear it to 0.
        so->props().setNumber(pidx::ResultCode, 114);
        EXPECT_EQ(so->SetStoreFiscalID(id), 0);
        EXPECT_EQ(so->options().storeFiscalNumber, number);
        EXPECT_EQ(prop(pidx::ResultCode), 0);
    }
    EXPECT_EQ(traffic(), 0u);
}

TEST_F(Settings, VatRatesWaitForSetVatTable) {
    // Rates have four implied decimals: 200000 is 20.00 and 0 is 0.00. They are only kept until
    // SetVatTable writes them to table 41 and resets every slot to -1, which marks it as not
    // pending.
    EXPECT_EQ(so->SetVatValue(2, u"200000"), 0);
    EXPECT_EQ(so->SetVatValue(5, u"0"), 0);
    EXPECT_EQ(traffic(), 0u);
    EXPECT_EQ(so->SetVatTable(), 0);
    EXPECT_EQ(state().tables.read(41, 2), "20.00");
    EXPECT_EQ(state().tables.read(41, 5), "0.00");
    EXPECT_EQ(so->options().pendingVatRates, (std::array<std::int32_t, 6>{-1, -1, -1, -1, -1, -1}));
    // Nothing pending any more: nothing is written.
    markTraffic();
    EXPECT_EQ(so->SetVatTable(), 0);
    EXPECT_EQ(traffic(), 0u);
}

TEST_F(Settings, BadVatValuesAreRefusedAndNotKept) {
    const std::u16string kBadId = u"Неверный номер налоговой ставки";
    const std::u16string kBadValue =
        u"Ошибка в параметре VatValue. Величина налога не является числом.";
    struct Case {
        std::int32_t id;
        std::u16string value;
        std::u16string words;
    };
    // Ids outside 0 to 5 are refused before the value is looked at, so 6 with 'x' reports the id.
    // '20%', an empty text and a value too large for the int32 kept all report the value.
    const Case cases[] = {
        {-1, u"100000", kBadId}, {6, u"100000", kBadId}, {6, u"x", kBadId},
        {0, u"20%", kBadValue},  {0, u"", kBadValue},    {0, u"99999999999", kBadValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ansi(c.value));
        // Every refusal is 106 with the same text in both error properties, and no rate is kept.
        EXPECT_EQ(so->SetVatValue(c.id, c.value), 106);
        EXPECT_EQ(prop(pidx::ResultCode), 106);
        EXPECT_EQ(propText(pidx::FptrErrorString), c.words);
        EXPECT_EQ(propText(pidx::CheckHealthText), c.words);
    }
    EXPECT_EQ(so->options().pendingVatRates, (std::array<std::int32_t, 6>{-1, -1, -1, -1, -1, -1}));
}

TEST_F(Settings, RefusedVatRateStaysPendingWithTheOnesAfterIt) {
    so->SetVatValue(0, u"100000");
    so->SetVatValue(1, u"1000000");  // 100 %: more than the register takes
    so->SetVatValue(3, u"50000");
    // Rate 0 is written as 10.00 and cleared. The register refuses rate 1 with 114 and extended 3,
    // and writing stops there, so rate 1 and rate 3 after it stay pending.
    EXPECT_EQ(so->SetVatTable(), 114);
    EXPECT_EQ(prop(pidx::ResultCodeExtended), 3);
    EXPECT_EQ(state().tables.read(41, 0), "10.00");
    EXPECT_EQ(so->options().pendingVatRates,
              (std::array<std::int32_t, 6>{-1, 1000000, -1, 50000, -1, -1}));
}

}  // namespace
}  // namespace zirok::so::testing
