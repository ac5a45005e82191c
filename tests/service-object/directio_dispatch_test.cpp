// The DirectIO dispatcher: which numbers it serves and who answers them,
// its trace lines, the refusal forms of every command that checks its
// arguments, and the field conventions the commands share.
#include <gtest/gtest.h>

#include "tests/service-object/directio_fixture.hpp"

namespace zirok::so::testing {
namespace {

using DirectIODispatch = DirectIOTest;

// The dispatcher finds every number's own command and nothing outside the
// range.
TEST(DirectIORouting, EveryNumberFindsItsOwnCommand) {
    // Walks the inclusive range from kFirstCommand to kLastCommand. Each number must map to a
    // Command whose own number field equals it, so an entry filed under the wrong number fails
    // here with its name printed.
    for (std::int32_t number = dio::kFirstCommand; number <= dio::kLastCommand; ++number) {
        const dio::Command* command = dio::findCommand(number);
        ASSERT_NE(command, nullptr) << number;
        EXPECT_EQ(command->number, number) << command->name;
    }
    // Probes one below and one above the range, plus zero and a negative number. findCommand must
    // return null for each of them.
    for (const std::int32_t number : {dio::kFirstCommand - 1, dio::kLastCommand + 1, 0, -1})
        EXPECT_EQ(dio::findCommand(number), nullptr) << number;
}

TEST_F(DirectIODispatch, NumbersOutsideTheRangeAreUnknown) {
    // 159 and 247 lie just outside 160 and 246, which the end of this test shows are served. 0 and
    // -1 cover zero and negative input.
    for (const std::int32_t command : {159, 247, 0, -1}) {
        // Clearing the error before each call means the ResultCode, error level and message
        // checked below come from this call and not from the previous iteration.
        zirok->ClearError();
        const DioAnswer a = dio(command, 5, u"x");
        EXPECT_EQ(a.rc, opos::E_ILLEGAL) << command;
        EXPECT_EQ(number(pidx::ResultCode), opos::E_ILLEGAL);
        EXPECT_EQ(number(pidx::FptrErrorLevel), fptr::EL_RECOVERABLE);
        EXPECT_EQ(message(), ansi(u"Неизвестная команда"));
        // An unknown number does not write back to the caller's arguments: pData and pString come
        // back exactly as they were passed.
        EXPECT_EQ(a.data, 5);
        EXPECT_EQ(a.text, u"x");
    }
    // No exchange with the register was counted for any of the refused numbers.
    EXPECT_EQ(traffic(), 0u);
    // The edge numbers right next to the refused ones are served, so the refusals above come from
    // the range check and not from a gap in the command table.
    EXPECT_EQ(dio(160, 0x00, u"").rc, opos::SUCCESS);
    EXPECT_EQ(dio(246, 0, u"").rc, opos::SUCCESS);
}

TEST_F(DirectIODispatch, TraceShowsTheCallAndItsEnd) {
    TraceCapture trace(*zirok);
    // 204 with pData 7 is accepted, so its block ends with End DirectIO. pString is traced as
    // Windows-1251 bytes between single quotes, which is why the expected line uses ansi().
    dio(204, 7, u"было");
    dio(217, 9, u"");  // refused: no End line
    // Each call opens with Begin DirectIO and then logs Command, pData and pString. Only the
    // accepted call adds End DirectIO, so the block of the refused 217 stops at its pString line.
    const std::vector<std::string> expected = {
        "Begin DirectIO", "Command=204",    "pData=7",     "pString='" + ansi(u"было") + "'",
        "End DirectIO",   "Begin DirectIO", "Command=217", "pData=9",
        "pString=''",
    };
    // The whole vector is compared, so an extra, missing or reordered line also fails.
    EXPECT_EQ(trace.messages(), expected);
}

// Every refusal of an argument: nothing reaches the register, the caller's
// arguments come back unchanged, and the form decides what else is set.
TEST_F(DirectIODispatch, ArgumentRefusals) {
    // Illegal gives E_ILLEGAL and leaves ResultCodeExtended and FptrErrorLevel alone. WrongState
    // gives E_EXTENDED with extended code 207 and also leaves the level alone. BadParameter gives
    // E_EXTENDED with 208 and sets the level to EL_RECOVERABLE.
    enum Form { Illegal, WrongState, BadParameter };
    // One refused call: the command number and its arguments, the expected form, and the message
    // that must appear in both CheckHealthText and FptrErrorString.
    struct Case {
        std::int32_t command;
        std::int32_t data;
        std::string text;  // Windows-1251 bytes
        Form form;
        std::u16string message;
    };
    // A buyer address of 65 characters, which command 174 refuses.
    const std::string longAddress(65, 'a');
    // Texts for 162 separate their fields with byte 0x01. The string literals are split after each
    // "\x01" because "\x015" would otherwise be read as a single hex escape. The 162 cases cover
    // discount numbers 16 and -1, a missing or empty field, types "2" and "0a", and quantities
    // "x5", 1000001 and -1000001.
    const Case cases[] = {
        {161, 9, "", Illegal, u"Не установленная скидка"},
        {162, 16,
         "0\x01"
         "5\x01N",
         Illegal, u"Ошибка записи налоговой ставки, неверный номер скидки"},
        {162, -1,
         "0\x01"
         "5\x01N",
         Illegal, u"Ошибка записи налоговой ставки, неверный номер скидки"},
        {162, 1,
         "0\x01"
         "5",
         Illegal, u"Ошибка записи налоговой ставки, неверные данные"},
        {162, 1,
         "0\x01\x01"
         "5\x01",
         Illegal, u"Ошибка записи налоговой ставки, неверные данные"},
        {162, 1,
         "2\x01"
         "5\x01N",
         Illegal, u"Ошибка записи налоговой ставки, неверный тип скидки"},
        {162, 1,
         "0a\x01"
         "5\x01N",
         Illegal, u"Ошибка записи налоговой ставки, неверный тип скидки"},
        {162, 1, "0\x01x5\x01N", Illegal, u"Ошибка записи налоговой ставки, неверное количество"},
        {162, 1,
         "0\x01"
         "1000001\x01N",
         Illegal, u"Ошибка записи налоговой ставки, неверное количество"},
        {162, 1, "0\x01-1000001\x01N", Illegal,
         u"Ошибка записи налоговой ставки, неверное количество"},
        {164, 6, "", Illegal, u"Неверный номер налоговой ставки"},
        {164, -1, "", Illegal, u"Неверный номер налоговой ставки"},
        {167, 16, "", Illegal, u"Неверный индекс типа платежа"},
        {168, 0, "", Illegal, u"Невозможно присвоить наименование типу НАЛИЧНЫЕ"},
        {168, 16, "", Illegal, u"Неверный индекс типа платежа"},
        {171, 0, "", BadParameter, u"Не верный номер отдела, допустимые значения от 1 до 16"},
        {171, 17, "", BadParameter, u"Не верный номер отдела, допустимые значения от 1 до 16"},
        {172, 17, "", BadParameter, u"Не верный номер отдела, допустимые значения от 1 до 16"},
        {183, 4, "", BadParameter, u"Некорректный параметр контроля наличных"},
        {189, 0, "", BadParameter, u"Не верный номер запроса, допустимые значения от 1 до 4"},
        {189, 5, "", BadParameter, u"Не верный номер запроса, допустимые значения от 1 до 4"},
        {200, 2, "", Illegal, u"Некорректный параметр настройки печати документов"},
        {213, 0, "", Illegal, u"Некорректный номер запроса сервисной информации"},
        {213, 10, "", Illegal, u"Некорректный номер запроса сервисной информации"},
        {219, 2, "", Illegal, u"Некорректный параметр настройки отрезки документов"},
        {223, 2, "", BadParameter, u"Не верный номер запроса, допустимые значения от 0 до 1"},
        {174, 0, longAddress, Illegal,
         u"Слишком длинный адрес покупателя, допустимая длина до 65 символов"},
        {180, 3, "", Illegal, u"Некорректный параметр режима открытия документа"},
        {185, 1008, "a@b", WrongState, u"Неверное состояние фискального принтера"},
        {186, 0, "1;0;0", BadParameter, u"Не верный тип чека коррекции, допустимые значения 1 и 2"},
        {186, 3, "1;0;0", BadParameter, u"Не верный тип чека коррекции, допустимые значения 1 и 2"},
        {187, 2, "", Illegal, u"Некорректный параметр режима пакетной печати"},
        {188, -1, "", Illegal, u"Некорректный параметр режима печати налога"},
        {196, 34, "", BadParameter, u"Отступ принимает значения от 0 до 33"},
        {196, -1, "", BadParameter, u"Отступ принимает значения от 0 до 33"},
        {197, 2, "", Illegal, u"Некорректный параметр установки формы печати итога"},
        {202, 0, "", Illegal, u"Некорректный параметр признака способа расчета"},
        {202, 8, "", Illegal, u"Некорректный параметр признака способа расчета"},
        {203, 0, "", Illegal, u"Некорректный параметр признака предмета расчета"},
        {203, 34, "", Illegal, u"Некорректный параметр признака предмета расчета"},
        {214, 2, "", Illegal, u"Некорректный параметр типа реквизита"},
        {216, -1, "", Illegal, u"Некорректный параметр типа реквизита"},
        {217, 6, "", Illegal, u"Некорректный параметр системы налогообложения"},
        {217, -1, "", Illegal, u"Некорректный параметр системы налогообложения"},
        {218, 2, "", Illegal, u"Некорректный параметр отрезки документа"},
    };
    // These values are set before every call so that the checks below can tell a property nothing
    // wrote from one a refusal set.
    constexpr std::int32_t kUntouchedExtended = 999;
    constexpr std::int32_t kUntouchedLevel = 77;
    // A snapshot of the pending receipt attributes taken before all cases. It is compared after
    // the loop to show that no refused value was stored.
    const protocol::PendingValues before = context().pending;
    for (const Case& c : cases) {
        // Labels every failure inside the loop with the command and pData that caused it.
        SCOPED_TRACE(std::to_string(c.command) + " with " + std::to_string(c.data));
        zirok->props().setNumber(pidx::ResultCodeExtended, kUntouchedExtended);
        zirok->props().setNumber(pidx::FptrErrorLevel, kUntouchedLevel);
        // Resets the traffic baseline, so that traffic() below counts only this case's exchanges.
        markTraffic();
        // The case text is held as Windows-1251 bytes and converted to UTF-16, as an application
        // passes pString.
        const std::u16string given = platform::ansiToWide(c.text);
        const DioAnswer a = dio(c.command, c.data, given);
        // The Illegal form returns E_ILLEGAL; WrongState and BadParameter both return E_EXTENDED.
        const std::int32_t expected = c.form == Illegal ? opos::E_ILLEGAL : opos::E_EXTENDED;
        EXPECT_EQ(a.rc, expected);
        EXPECT_EQ(number(pidx::ResultCode), expected);
        // For Illegal the extended code must still equal the 999 set before the call. WrongState
        // must set 207 and BadParameter 208.
        EXPECT_EQ(number(pidx::ResultCodeExtended), c.form == Illegal      ? kUntouchedExtended
                                                    : c.form == WrongState ? 207
                                                                           : 208);
        EXPECT_EQ(number(pidx::FptrErrorLevel),
                  c.form == BadParameter ? fptr::EL_RECOVERABLE : kUntouchedLevel);
        EXPECT_EQ(text(pidx::CheckHealthText), c.message);
        EXPECT_EQ(text(pidx::FptrErrorString), c.message);
        // Every refusal returns pData and pString unchanged, and zero traffic proves the arguments
        // were checked before anything was sent.
        EXPECT_EQ(a.data, c.data);
        EXPECT_EQ(a.text, given);
        EXPECT_EQ(traffic(), 0u);
    }
    // No refused value reached the pending attributes.
    EXPECT_EQ(context().pending.taxSystem, before.taxSystem);
    // These compares cover the refused calls to 202, 203, 180 and 217. Those commands set the
    // payment method sign, the payment object sign, the document open mode and the tax system.
    EXPECT_EQ(context().pending.paymentMethodSign, before.paymentMethodSign);
    EXPECT_EQ(context().pending.paymentObjectSign, before.paymentObjectSign);
    EXPECT_EQ(context().pending.documentOpenMode, before.documentOpenMode);
    // The refused 174 left no buyer address.
    EXPECT_TRUE(context().pending.buyerAddress.empty());
    // The refused 218 and 219 cases left cutAfterDocument at true, the value TearDown restores.
    EXPECT_TRUE(context().cutAfterDocument);
}

// listField counts every field, including empty ones, while word skips empty ones. Both number
// fields from 1, and both treat ';' and byte 0x1C as separators.
TEST(DirectIOFields, ListFieldsKeepEmptyFieldsAndWordsSkipThem) {
    struct Case {
        std::string_view text;
        std::size_t n;
        std::string_view field;
        std::string_view word;
    };
    // The literal is split after "\x1c" because "\x1cc" would be read as one hex escape. For
    // "a;;c", field 2 is empty but word 2 is "c". A position past the end, or an empty text, gives
    // an empty result from both functions.
    const Case cases[] = {
        {"a;b\x1c"
         "c",
         1, "a", "a"},
        {"a;b\x1c"
         "c",
         3, "c", "c"},
        {"a;;c", 2, "", "c"},
        {";a", 1, "", "a"},
        {"a;", 2, "", ""},
        {"a;", 3, "", ""},
        {"", 1, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dio::listField(c.text, c.n), c.field) << c.text << " " << c.n;
        EXPECT_EQ(dio::word(c.text, ";\x1c", c.n), c.word) << c.text << " " << c.n;
    }
    // wholeNumber accepts an optional leading minus sign. It gives a value that tests false for
    // empty text, trailing letters, a leading space, and the 20-digit number below.
    EXPECT_EQ(dio::wholeNumber("42"), 42);
    EXPECT_EQ(dio::wholeNumber("-7"), -7);
    EXPECT_FALSE(dio::wholeNumber(""));
    EXPECT_FALSE(dio::wholeNumber("0a"));
    EXPECT_FALSE(dio::wholeNumber(" 1"));
    EXPECT_FALSE(dio::wholeNumber("99999999999999999999"));
}

}  // namespace
}  // namespace zirok::so::testing
