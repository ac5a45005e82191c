// DirectIO commands over the register's tables and information: what each
// asks the register and what it hands back, the preset discounts in the
// registry, and how register failures are reported.
#include <gtest/gtest.h>

#include "platform/registry.hpp"
#include "tests/service-object/directio_fixture.hpp"
#include "tests/support/protocol_result_numbers.hpp"

namespace zirok::so::testing {
namespace {

using DirectIODevice = DirectIOTest;

// One table row: a name for the trace, the command with its data and text, the register's scripted
// answers, and the expected return code, data, text and requests in arrival order.
struct DeviceCase {
    const char* name;
    std::int32_t command;
    std::int32_t data;
    std::u16string text;
    std::vector<Scripted> answers;
    std::int32_t rc;
    std::int32_t dataAfter;
    std::u16string textAfter;
    std::vector<std::string> requests;
};

// Puts the requested number in front of the values, because the 0x01 answers begin by repeating
// it, as the 0x02, 0x05 and 0x78 answers in the table do.
std::vector<std::string> counterAnswer(const std::string& request,
                                       std::vector<std::string> values) {
    values.insert(values.begin(), request);
    return values;
}

TEST_F(DirectIODevice, CommandsAskTheRegisterAndAnswer) {
    // The 0x1C character that joins several answer fields into one text.
    const std::u16string fs(1, u'\x1c');
    // Some rows trace bit arithmetic: table 5 reads 1 and 183 with data 3 writes 5, setting bit 2;
    // reading 5, data 0 writes 4, clearing bit 0; print option 7 turns 2 into 130, and option 1
    // off turns 130 into 128. Date 050324 becomes 05.03.2024, firmware 149 hands back data 0 and
    // 150 hands back 1, and a name answer that starts with 0x01 comes back empty.
    const DeviceCase cases[] = {
        {"vat name",
         163,
         2,
         u"",
         {{0x11, "40;2", {device(u"НДС 20%")}}},
         0,
         2,
         u"НДС 20%",
         {"11:40;2"}},
        {"vat name not set", 163, 3, u"old", {{0x11, "40;3", {"\x01x"}}}, 0, 3, u"", {"11:40;3"}},
        {"vat name written",
         164,
         5,
         u"Без НДС",
         {{0x12, "40;5;" + device(u"Без НДС"), {}}},
         0,
         5,
         u"Без НДС",
         {"12:40;5;" + device(u"Без НДС")}},
        {"cash name",
         167,
         0,
         u"",
         {{0x11, "32;0", {device(u"НАЛИЧНЫМИ")}}},
         0,
         0,
         u"НАЛИЧНЫМИ",
         {"11:32;0"}},
        {"payment name written",
         168,
         3,
         u"КАРТА",
         {{0x12, "32;3;" + device(u"КАРТА"), {}}},
         0,
         3,
         u"КАРТА",
         {"12:32;3;" + device(u"КАРТА")}},
        {"department name",
         171,
         16,
         u"",
         {{0x11, "50;16", {device(u"Обувь")}}},
         0,
         16,
         u"Обувь",
         {"11:50;16"}},
        {"department name with a new caption",
         172,
         2,
         u"Обувь",
         {{0x11, "51;0", {""}},
          {0x12, "51;0;" + device(u"СУММЫ ПО СЕКЦИЯМ"), {}},
          {0x12, "50;2;" + device(u"Обувь"), {}}},
         0,
         2,
         u"Обувь",
         {"11:51;0", "12:51;0;" + device(u"СУММЫ ПО СЕКЦИЯМ"), "12:50;2;" + device(u"Обувь")}},
        {"department name under a caption",
         172,
         1,
         u"Хлеб",
         {{0x11, "51;0", {device(u"ИТОГИ")}}, {0x12, "50;1;" + device(u"Хлеб"), {}}},
         0,
         1,
         u"Хлеб",
         {"11:51;0", "12:50;1;" + device(u"Хлеб")}},
        {"fn state", 176, 2, u"", {{0x78, "2", {"2", "3", "5", "0"}}}, 0, 2, u"3;5;0", {"78:2"}},
        {"fn request 14",
         176,
         14,
         u"",
         {{0x78, "14", {"14", "4", "4"}}},
         0,
         14,
         u"4;4;",
         {"78:14"}},
        {"fn document",
         176,
         11,
         u"7",
         {{0x78, "11;7", {"11", "7", "050324"}}},
         0,
         11,
         u"11;7;050324;",
         {"78:11;7"}},
        {"info date",
         177,
         0,
         u"",
         {{0x02, "14", {"14", "050324"}}},
         0,
         0,
         u"05.03.2024",
         {"02:14"}},
        {"receipt data field",
         178,
         0,
         u"",
         {{0x03, "2", {"2", "a", "b", "c", "d", "e", "f", "g", "h"}}},
         0,
         0,
         u"h",
         {"03:2"}},
        {"firmware 149",
         181,
         9,
         u"x",
         {{0x02, "2", {"2", "149", "1", "3"}}},
         0,
         0,
         u"149.1.3",
         {"02:2"}},
        {"firmware 150",
         181,
         9,
         u"x",
         {{0x02, "2", {"2", "150", "1", "3"}}},
         0,
         1,
         u"150.1.3",
         {"02:2"}},
        {"model 565",
         184,
         0,
         u"",
         {{0x02, "2", {"2", "565", "1", "3"}}},
         0,
         565,
         u"Зирок 2Ф",
         {"02:2"}},
        {"model 700",
         184,
         0,
         u"",
         {{0x02, "2", {"2", "700", "1", "3"}}},
         0,
         700,
         u"700.1.3",
         {"02:2"}},
        {"cash control on bit 2",
         183,
         3,
         u"",
         {{0x11, "5;0", {"1"}}, {0x12, "5;0;5", {}}},
         0,
         3,
         u"",
         {"11:5;0", "12:5;0;5"}},
        {"cash control off bit 0",
         183,
         0,
         u"",
         {{0x11, "5;0", {"5"}}, {0x12, "5;0;4", {}}},
         0,
         0,
         u"",
         {"11:5;0", "12:5;0;4"}},
        {"counters",
         189,
         2,
         u"",
         {{0x01, "4", counterAnswer("4", {"1.5", "0", "100.25", "3"})}},
         0,
         2,
         u"1.5" + fs + u"0" + fs + u"100.25" + fs + u"3" + fs + u"0" + fs + u"0" + fs + u"0" + fs +
             u"0" + fs + u"0" + fs + u"0" + fs + u"0" + fs + u"0" + fs + u"0" + fs + u"0" + fs +
             u"0" + fs + u"0",
         {"01:4"}},
        {"ofd settings",
         193,
         0,
         u"",
         {{0x11, "77;0", {"ofd.example"}}, {0x11, "78;0", {"7777"}}, {0x11, "80;0", {"x"}}},
         0,
         0,
         u"ofd.example" + fs + u"7777" + fs + u"x",
         {"11:77;0", "11:78;0", "11:80;0"}},
        {"info text",
         194,
         0,
         u"",
         {{0x02, "4", {"4", device(u"Зирок")}}},
         0,
         0,
         u"Зирок",
         {"02:4"}},
        {"info date and time",
         195,
         0,
         u"",
         {{0x02, "17", {"17", "311224", "235959"}}},
         0,
         0,
         u"31122024235959",
         {"02:17"}},
        {"print option 7 on",
         200,
         1,
         u"",
         {{0x11, "1;0", {"2"}}, {0x12, "1;0;130", {}}},
         0,
         1,
         u"",
         {"11:1;0", "12:1;0;130"}},
        {"print options unreadable", 200, 1, u"", {{0x11, "1;0", {"x2"}}}, 114, 1, u"", {"11:1;0"}},
        {"print option 1 off",
         219,
         0,
         u"",
         {{0x11, "1;0", {"130"}}, {0x12, "1;0;128", {}}},
         0,
         0,
         u"",
         {"11:1;0", "12:1;0;128"}},
        {"driver version", 204, 0, u"", {}, 0, 0, u"3.9.3.14", {}},
        {"ofd server",
         210,
         0,
         u"ofd.ru;7790",
         {{0x12, "77;0;ofd.ru", {}}, {0x12, "78;0;7790", {}}},
         0,
         0,
         u"ofd.ru;7790",
         {"12:77;0;ofd.ru", "12:78;0;7790"}},
        {"ofd port only",
         210,
         0,
         u";7790",
         {{0x12, "78;0;7790", {}}},
         0,
         0,
         u";7790",
         {"12:78;0;7790"}},
        {"ofd address only",
         210,
         0,
         u"ofd.ru\x1c",
         {{0x12, "77;0;ofd.ru", {}}},
         0,
         0,
         u"ofd.ru\x1c",
         {"12:77;0;ofd.ru"}},
        {"ofd address refused",
         210,
         0,
         u"ofd.ru;7790",
         {{0x12, "77;0;ofd.ru", {}, 3}},
         114,
         0,
         u"ofd.ru;7790",
         {"12:77;0;ofd.ru"}},
        {"service info", 213, 3, u"", {{0x05, "3", {"3", "abc"}}}, 0, 3, u"abc", {"05:3"}},
        {"service info 5 keeps the text",
         213,
         5,
         u"keep",
         {{0x05, "5", {"5", "abc"}}},
         0,
         5,
         u"keep",
         {"05:5"}},
        {"tax counters",
         223,
         1,
         u"",
         {{0x01, "11", counterAnswer("11", {"1.00", "1.00", "1.00", "1.00", "1.00", "1.00"})}},
         0,
         1,
         u"5" + fs + u"10" + fs + u"1" + fs + u"1" + fs + u"5" + fs + u"10",
         {"01:11"}},
        {"command 34", 243, 0, u"", {{0x34, "", {}}}, 0, 0, u"", {"34:"}},
        {"command 9C result ignored", 221, 0, u"", {{0x9C, "", {}, 3}}, 0, 0, u"", {"9C:"}},
    };
    // The OFD rows split the text at ";" or 0x1C and write only the parts present; a refused
    // address stops before the port with 114, and an unreadable print-option value gives 114
    // without a write. The 9C row returns 0 even though the register fails.
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts add to those of earlier rows, replacing only identical requests; the request
        // list is emptied so each row compares only its own requests.
        script(c.answers);
        requests.clear();
        const DioAnswer a = dio(c.command, c.data, c.text);
        EXPECT_EQ(a.rc, c.rc) << message();
        EXPECT_EQ(a.data, c.dataAfter);
        EXPECT_EQ(a.text, c.textAfter);
        EXPECT_EQ(requests, c.requests);
    }
}

// Whether a command maps its result or not, a success leaves nothing of
// what an earlier call set.
TEST_F(DirectIODevice, SuccessClearsWhatAnEarlierCallSet) {
    // The unknown command 999 leaves the result properties set as for a failure, and the extended
    // code is forced to 5; each of the three commands, two reading register tables and 204 asking
    // nothing, must clear all four.
    script({{0x11, "40;1", {"A"}}, {0x11, "50;1", {"B"}}});
    for (const std::int32_t command : {171, 163, 204}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(dio(999).rc, opos::E_ILLEGAL);
        zirok->props().setNumber(pidx::ResultCodeExtended, 5);
        EXPECT_EQ(dio(command, 1).rc, opos::SUCCESS);
        EXPECT_EQ(number(pidx::ResultCode), opos::SUCCESS);
        EXPECT_EQ(number(pidx::ResultCodeExtended), 0);
        EXPECT_EQ(text(pidx::FptrErrorString), u"");
        EXPECT_EQ(text(pidx::CheckHealthText), u"");
    }
}

TEST_F(DirectIODevice, RegisterFailuresAreReported) {
    // Status 0x00 and date 0x02 with 14 both fail with 3, and reading payment name 1 fails with
    // 72.
    script({{0x00, "", {}, 3}, {0x02, "14", {}, 3}, {0x11, "32;1", {}, 72}});
    // Both status-based commands answer E_ILLEGAL with the same status message rather than the
    // register's code.
    EXPECT_EQ(dio(175).rc, opos::E_ILLEGAL);
    EXPECT_EQ(message(), ansi(u"Не удалось получить информацию о статусе ККТ"));
    EXPECT_EQ(dio(177).rc, opos::E_ILLEGAL);
    EXPECT_EQ(message(), ansi(u"Не удалось получить информацию о статусе ККТ"));
    // A failed table read is reported as E_EXTENDED with the register's 72 as the extended code,
    // and the text stays as passed.
    const DioAnswer read = dio(167, 1, u"keep");
    EXPECT_EQ(read.rc, opos::E_EXTENDED);
    EXPECT_EQ(read.text, u"keep");
    EXPECT_EQ(number(pidx::ResultCodeExtended), 72);
    EXPECT_EQ(message(), ansi(u"Нет запрошенных данных"));

    // These answers arrive but do not parse: a date of "xx" and a time containing "2a".
    script({{0x02, "14", {"14", "xx"}}, {0x02, "17", {"17", "311224", "2a5959"}}});
    EXPECT_EQ(dio(177).rc, opos::E_ILLEGAL);
    EXPECT_EQ(message(), ansi(u"Ошибка при считывании даты из данных"));
    // A clock part that does not read still leaves the rest.
    const DioAnswer clock = dio(195);
    EXPECT_EQ(clock.rc, opos::E_EXTENDED);
    EXPECT_EQ(number(pidx::ResultCodeExtended), protocol::result::BadDateTime);
    // The date part still reads, and the time comes back as zeros.
    EXPECT_EQ(clock.text, u"31122024000000");
}

// Command 175 reads the status: "0" while the shift is closed, "1" once the emulator's shift has
// been open for two days.
TEST_F(DirectIODevice, ShiftClosePendingFollowsTheStatus) {
    EXPECT_EQ(dio(175).text, u"0");
    state().shift.open = true;
    state().shift.openedAt = state().now() - 2 * emulator::kSecondsPerDay;
    EXPECT_EQ(dio(175).text, u"1");
}

TEST_F(DirectIODevice, RawCommandAnswersWithTheRegistersText) {
    script({{0x05, "7", {"7", "abc"}}});
    // Data is the command code and text is the request; the answer's fields come back joined by
    // 0x1C.
    const DioAnswer a = dio(160, 0x05, u"7");
    EXPECT_EQ(a.rc, opos::SUCCESS);
    EXPECT_EQ(a.text.substr(0, 6), std::u16string(u"7\x1c"
                                                  u"abc\x1c"));
    script({{0x05, "8", {}, 3}});
    const DioAnswer refused = dio(160, 0x05, u"8");
    EXPECT_EQ(refused.rc, opos::E_EXTENDED);
    // A refused raw command leaves the text as passed.
    EXPECT_EQ(refused.text, u"8");
    // A code beyond a byte never goes out as the command it would wrap to.
    markTraffic();
    // 0x100 is rejected before sending with extended code 2, and traffic counts only from
    // markTraffic.
    EXPECT_EQ(dio(160, 0x100, u"").rc, opos::E_EXTENDED);
    EXPECT_EQ(number(pidx::ResultCodeExtended), 2);
    EXPECT_EQ(traffic(), 0u);
}

TEST_F(DirectIODevice, DiscountsRoundTripThroughTheRegistry) {
    // Command 162 stores preset discount 3 from words separated by 0x01, and 161 reads it back as
    // the same bytes widened.
    EXPECT_EQ(dioBytes(162, 3, "1\x01-250000\x01Скидка постоянного").rc, opos::SUCCESS);
    EXPECT_EQ(dio(161, 3).text, platform::ansiToWide("1\x01-250000\x01Скидка постоянного"));
    // Empty words are skipped: the amount is still the second word.
    EXPECT_EQ(dioBytes(162, 4,
                       "0\x01\x01"
                       "500000\x01"
                       "5%")
                  .rc,
              opos::SUCCESS);
    // The empty word between the first two was dropped, so the read-back has three words.
    EXPECT_EQ(dio(161, 4).text, platform::ansiToWide("0\x01"
                                                     "500000\x01"
                                                     "5%"));

    // The preset lives under the Discounts\4 registry key on the local machine, with Type as an
    // integer and Amount as eight binary bytes.
    const auto key = platform::registry().openKey(
        platform::RegistryHive::LocalMachine,
        std::string_view(
            "SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok\\Discounts\\4"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readInteger(std::string_view("Type")), 0);
    EXPECT_EQ(key->readBinary(std::string_view("Amount")),
              std::string("\x20\xA1\x07\x00\x00\x00\x00\x00", 8));
    // The registry round trip sends nothing to the register.
    EXPECT_EQ(traffic(), 0u);
}

TEST_F(DirectIODevice, SetPortKeepsTheNameInUpperCase) {
    // The port name is kept in upper case.
    EXPECT_EQ(dio(222, 0, u"com7").rc, opos::SUCCESS);
    EXPECT_EQ(zirok->port(), "COM7");
}

}  // namespace
}  // namespace zirok::so::testing
