// The result protocol: the register's and the link's codes as the
// application sees them, the trace they leave, and the event they raise.
#include <gtest/gtest.h>

#include <type_traits>

#include "tests/service-object/core_fixture.hpp"

namespace zirok::so::testing {
namespace {

// One row of the expected mapping: a protocol result code, the FptrErrorLevel it must produce, and
// the words that must land in both CheckHealthText and FptrErrorString.
struct Mapped {
    std::uint16_t code;  // the protocol result's number
    // Expected FptrErrorLevel. The error event carries the same number as its third argument: code
    // 66 has 4 here and raises {114, 66, 4, 0}.
    std::int32_t level;
    std::u16string text;
};

// Every code with words, as the application must see them.
const std::vector<Mapped>& knownCodes() {
    // Built once, on the first call. Returning a reference to this static keeps each row at a
    // fixed address, which the pointers stored in the first test rely on. Codes rise but leave
    // gaps (16 to 31, 83, 253 and up); any gap takes the fallback branch of that test, and 0 is
    // handled apart from the table.
    static const std::vector<Mapped> table = {
        {1, 2, u"Функция невыполнима при данном статусе ККМ"},
        {2, 3, u"В команде указан неверный номер функции"},
        {3, 2, u"Некорректный формат или параметр команды"},
        {4, 2, u"Переполнение буфера коммуникационного порта"},
        {5, 2, u"Таймаут при передаче байта информации"},
        {6, 3, u"В протоколе указан неверный пароль"},
        {7, 2, u"Ошибка контрольной суммы в команде"},
        {8, 2, u"Конец бумаги"},
        {9, 2, u"Принтер не готов"},
        {10, 2, u"Текущая смена больше 24 часов"},
        {11, 2, u"Разница во времени, ККМ и указанной в команде начала работы, больше 8 минут"},
        {12, 2, u"Вводимая дата более ранняя, чем дата последней фискальной операции"},
        {13, 3, u"Неверный пароль доступа к ФП"},
        {14, 2, u"Отрицательный результат"},
        {15, 2, u"Для выполнения команды необходимо закрыть смену"},
        {32, 4, u"Фатальная ошибка ККТ"},
        {33, 4, u"Нет свободного места в фискальной памяти ККТ"},
        {65, 2, u"Некорректный  формат или параметр команды ФН"},
        {66, 4, u"Некорректное состояние ФН"},
        {67, 4, u"Ошибка ФН"},
        {68, 4, u"Ошибка КС (Криптографического сопроцессора) в составе ФН"},
        {69, 4, u"Исчерпан временной ресурс использования ФН"},
        {70, 4, u"ФН переполнен"},
        {71, 2, u"Неверные дата или время"},
        {72, 2, u"Нет запрошенных данных"},
        {73, 2, u"Некорректные параметры команды"},
        {74, 4, u"Нет ответа от ФН"},
        {75, 4, u"Ошибка при обмене данными с ФН"},
        {80, 4, u"Превышен размер данных TLV"},
        {81, 4, u"Нет транспортного соединения"},
        {82, 4, u"Исчерпан ресурс КС"},
        {84, 4, u"Ресурс хранения для документов для ОФД исчерпан/Нет ответа ОФД"},
        {85, 4, u"Время нахождения в очереди самого старого сообщения более 30 дней"},
        {86, 4, u"Продолжительность смены ФН более 24 часов"},
        {87, 4, u"Разница более чем на 5 минут от внутреннего таймера ФН"},
        {96, 4, u"Неверное сообщение от ОФД"},
        {97, 4, u"Нет связи с ФН"},
        {98, 4, u"Ошибка обмена с ФН"},
        {99, 4, u"Слишком длинная команда для посылки в ФН"},
        {100, 4, u"Неизвестный ответ сервиса обновления ключей проверки"},
        {114, 4,
         u"Запрещена работа с маркированным товарами. При активации ФН 1.2 не был установлен "
         u"признак работы с маркированными товарами"},
        {115, 4, u"Нарушена правильная последовательность подачи команд для обработки КМ товаров"},
        {116, 4,
         u"Работа с КМ товарами заблокирована, необходимо выгрузить сформированные уведомления"},
        {117, 4, u"Переполнена таблица хранения КМ"},
        {124, 4, u"В переданном блоке данных, отсутствуют необходимые реквизиты"},
        {126, 4, u"В реквизите 2007 содержится КМ, который ранее не проверялся в ФН"},
        {240, 4, u"Таймаут при передаче"},
        {241, 2, u"Таймаут при приеме"},
        {242, 2, u"Неверный номер пакета при приеме"},
        {243, 2, u"Неверный код команды при приеме"},
        {244, 2, u"Ошибка контрольной суммы (CRC)"},
        {245, 2, u"Некорректный ответ регистратора"},
        {246, 2, u"Ошибка ожидания сигнала CTS"},
        {247, 2, u"Слишком длинная команда"},
        {248, 2, u"Текст для ККТ содержит недопустимый управляющий символ"},
        {249, 2, u"Документ ФН поврежден, повторная печать невозможна"},
        {250, 2,
         u"Нет ответа ККТ: операция могла быть выполнена, повторный вызов сначала проверит "
         u"состояние ККТ"},
        {251, 2, u"Чек уже закрыт и сохранен в ФН, аннулировать его нельзя"},
        {252, 2, u"Документ прочитан не полностью"},
    };
    return table;
}

// Leaves every result property changed, so the mapper's reset shows.
void dirty(TSOZirok& zirok) {
    // Writes go through props() directly, so each value lands as written and the mapper must
    // overwrite it for the checks to pass.
    auto& p = zirok.props();
    // S_CLOSED, so the S_IDLE check after the call can pass only if the mapper wrote State.
    p.setNumber(pidx::State, opos::S_CLOSED);
    // 999 matches no expected code, level or result, so any property the mapper leaves alone fails
    // its comparison.
    p.setNumber(pidx::ResultCode, 999);
    p.setNumber(pidx::ResultCodeExtended, 999);
    p.setNumber(pidx::FptrErrorLevel, 999);
    // Also catches code 0: both strings must end up empty, not merely unchanged.
    p.setString(pidx::CheckHealthText, u"stale");
    p.setString(pidx::FptrErrorString, u"stale");
}

// 114 is an OPOS result and a register error code alike: neither may pass
// for the other without saying so.
static_assert(!std::is_convertible_v<std::int32_t, protocol::Result>);
// Nor can a Result turn into a plain int32 unnoticed.
static_assert(!std::is_convertible_v<protocol::Result, std::int32_t>);
// GetSystemError cannot be called with a raw int32, so every caller must wrap the number as
// protocol::Result, as the loop below does.
static_assert(!std::is_invocable_v<decltype(&TSOZirok::GetSystemError), TSOZirok&, std::int32_t>);

TEST(ErrorMapper, EveryCodeGetsItsResultLevelAndWords) {
    auto zirok = std::make_unique<Probe>();
    auto& p = zirok->props();
    // Index from code to row. A code listed twice would keep its last row.
    std::map<std::uint16_t, const Mapped*> known;
    for (const Mapped& m : knownCodes()) known[m.code] = &m;

    // Every number the register or the link can produce; a code without an
    // entry fails the call all the same, and its words name the number.
    for (int code = 0; code <= 300; ++code) {
        // Tags any failure with the code being checked.
        SCOPED_TRACE(code);
        // Dirtied before each call, so each pass checks only what this call wrote.
        dirty(*zirok);
        const std::int32_t result = zirok->GetSystemError(static_cast<protocol::Result>(code));
        // Every code, success or failure, leaves the state idle.
        EXPECT_EQ(p.number(pidx::State), opos::S_IDLE);
        const auto found = known.find(static_cast<std::uint16_t>(code));
        // Zero is the only success: it clears both codes and both strings and sets EL_NONE.
        if (code == 0) {
            EXPECT_EQ(result, opos::SUCCESS);
            EXPECT_EQ(p.number(pidx::ResultCode), 0);
            EXPECT_EQ(p.number(pidx::ResultCodeExtended), 0);
            EXPECT_EQ(p.number(pidx::FptrErrorLevel), fptr::EL_NONE);
            EXPECT_EQ(p.string(pidx::CheckHealthText), u"");
            EXPECT_EQ(p.string(pidx::FptrErrorString), u"");
        } else if (found != known.end()) {
            // A listed code fails as E_EXTENDED, in both the return value and ResultCode. The raw
            // code goes to ResultCodeExtended, and level and words come from its row.
            EXPECT_EQ(result, opos::E_EXTENDED);
            EXPECT_EQ(p.number(pidx::ResultCode), opos::E_EXTENDED);
            EXPECT_EQ(p.number(pidx::ResultCodeExtended), code);
            EXPECT_EQ(p.number(pidx::FptrErrorLevel), found->second->level);
            EXPECT_EQ(p.string(pidx::CheckHealthText), found->second->text);
            EXPECT_EQ(p.string(pidx::FptrErrorString), found->second->text);
        } else {
            // An unlisted code builds its words from the number in decimal. For 16 the text is the
            // prefix followed by "16", with level EL_FATAL whatever the code.
            const std::u16string text =
                u"Ошибка ККТ: код " + platform::ansiToWide(std::to_string(code));
            EXPECT_EQ(result, opos::E_EXTENDED);
            EXPECT_EQ(p.number(pidx::ResultCode), opos::E_EXTENDED);
            EXPECT_EQ(p.number(pidx::ResultCodeExtended), code);
            EXPECT_EQ(p.number(pidx::FptrErrorLevel), fptr::EL_FATAL);
            EXPECT_EQ(p.string(pidx::CheckHealthText), text);
            EXPECT_EQ(p.string(pidx::FptrErrorString), text);
        }
    }
}

TEST(ErrorMapper, TracesTheCodeAndWhatItSet) {
    auto zirok = std::make_unique<Probe>();
    // Collects every trace message the probe writes from here on.
    TraceCapture trace(*zirok);
    // Success writes no trace: the expected list holds lines only for 241 and 83.
    zirok->GetSystemError(protocol::Result{0});
    zirok->GetSystemError(protocol::Result{241});
    zirok->GetSystemError(protocol::Result{83});

    // Shared end of both failure records. It closes the quoted CheckHealthText and records
    // FptrErrorString as copied from CheckHealthText rather than repeated.
    const std::string tail =
        "'\r\n\tSet PropertyString[PIDXFptr_ErrorString] :=  "
        "CommonPropertyString[PIDX_CheckHealthText]";
    // Each failure writes two messages: the code in parentheses, then one record of tab-indented,
    // CRLF-separated assignments. The 114 in it is the E_EXTENDED value the first test expects in
    // ResultCode.
    const std::vector<std::string> expected = {
        "GetSystemError Error<>0 (241)",
        "[ERROR!] GetSystemError Error found \r\n"
        "\tSet CommonPropertyNumber[PIDX_ResultCode] := 114\r\n"
        "\tSet CommonPropertyNumber[PIDX_ResultCodeExtended] := 241\r\n"
        "\tSet CommonPropertyString[PIDX_CheckHealthText] := '" +
            ansi(u"Таймаут при приеме") + tail,
        "GetSystemError Error<>0 (83)",
        "[ERROR!] GetSystemError Error found \r\n"
        "\tSet CommonPropertyNumber[PIDX_ResultCode] := 114\r\n"
        "\tSet CommonPropertyNumber[PIDX_ResultCodeExtended] := 83\r\n"
        "\tSet CommonPropertyString[PIDX_CheckHealthText] := '" +
            ansi(u"Ошибка ККТ: код 83") + tail,
    };
    // Whole-vector equality, so any extra message, such as one for code 0, fails the test.
    EXPECT_EQ(trace.messages(), expected);
}

TEST(ErrorMapper, RaisesTheErrorEventWithWhatItSet) {
    auto zirok = std::make_unique<Probe>();
    auto control = std::make_shared<RecordingControl>();
    // The recorder stands in for the control object and keeps every call made to it.
    zirok->controlObject_ = control;
    // Setting DataEventEnabled to 1 is enough for events to be heard, even without a claim or an
    // enable, as the claim tests show.
    zirok->props().setNumber(pidx::DataEventEnabled, 1);

    zirok->GetSystemError(protocol::Result{0});
    zirok->GetSystemError(protocol::Result{66});
    zirok->GetSystemError(protocol::Result{83});

    // Two calls, not three: code 0 raises no event.
    ASSERT_EQ(control->calls.size(), 2u);
    // Call id 3 is the error event. Its arguments are the result, the extended code, the level and
    // 0.
    EXPECT_EQ(control->calls[0].id, 3);
    EXPECT_EQ(control->calls[0].args, (std::vector<std::int32_t>{114, 66, 4, 0}));
    // 83 has no row, so it gets 3, the same number that the first test checks as EL_FATAL.
    EXPECT_EQ(control->calls[1].args, (std::vector<std::int32_t>{114, 83, 3, 0}));
}

TEST(ErrorMapper, FailureFormsAndTheReset) {
    auto zirok = std::make_unique<Probe>();
    auto& p = zirok->props();
    const std::u16string wrongState = u"Неверное состояние фискального принтера";

    // By default wrongState fills both codes and both strings.
    EXPECT_EQ(zirok->wrongState(), opos::E_EXTENDED);
    EXPECT_EQ(p.number(pidx::ResultCode), opos::E_EXTENDED);
    EXPECT_EQ(p.number(pidx::ResultCodeExtended), efptr::WRONG_STATE);
    EXPECT_EQ(p.string(pidx::CheckHealthText), wrongState);
    EXPECT_EQ(p.string(pidx::FptrErrorString), wrongState);

    // Cleared in between, so the next check shows only what wrongState(false) writes.
    EXPECT_EQ(zirok->ClearError(), opos::SUCCESS);
    // With false the codes are still set, but CheckHealthText stays empty, as ClearError left it.
    EXPECT_EQ(zirok->wrongState(false), opos::E_EXTENDED);
    EXPECT_EQ(p.number(pidx::ResultCodeExtended), efptr::WRONG_STATE);
    EXPECT_EQ(p.string(pidx::CheckHealthText), u"");

    // notSupported takes ANSI text and fails with E_ILLEGAL. Its words come back in wide form in
    // FptrErrorString.
    EXPECT_EQ(zirok->notSupported(ansi(u"Команда не поддерживается")), opos::E_ILLEGAL);
    EXPECT_EQ(p.number(pidx::ResultCode), opos::E_ILLEGAL);
    EXPECT_EQ(p.string(pidx::FptrErrorString), u"Команда не поддерживается");

    // After dirty, ClearError must give the same reset that code 0 gives through GetSystemError.
    dirty(*zirok);
    EXPECT_EQ(zirok->ClearError(), opos::SUCCESS);
    EXPECT_EQ(p.number(pidx::State), opos::S_IDLE);
    EXPECT_EQ(p.number(pidx::ResultCode), 0);
    EXPECT_EQ(p.number(pidx::ResultCodeExtended), 0);
    EXPECT_EQ(p.number(pidx::FptrErrorLevel), fptr::EL_NONE);
    EXPECT_EQ(p.string(pidx::CheckHealthText), u"");
    EXPECT_EQ(p.string(pidx::FptrErrorString), u"");
}

}  // namespace
}  // namespace zirok::so::testing
