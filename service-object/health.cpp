/*
 * CheckHealth answers only the internal level. It reads the register status. Any set fatal bit
 * makes the fatal lines the whole finding. Otherwise each set flag bit adds a line, and flags with
 * an extended code also set the result code, extended code and level. The document byte then adds
 * the awaiting-close line and sets the printer state. A printer query adds paper and cover
 * properties and its own text. Lines are joined with CRLF and stored as Windows-1251 converted to
 * wide text.
 */
#include <iterator>
#include <string>
#include <string_view>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/commands.hpp"
#include "service-object/error_text.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

using platform::Windows1251Literal;

// Index i of kFatalLines is the line for bit i of status.fatal.
constexpr Windows1251Literal kFatal0{u8"НЕВЕРНАЯ КОНТРОЛЬНАЯ СУММА NVR"};
constexpr Windows1251Literal kFatal1{u8"НЕВЕРНАЯ КОНТРОЛЬНАЯ СУММА В КОНФИГУРАЦИИ"};
constexpr Windows1251Literal kFatal2{u8"ОШИБКА ИНТЕРФЕЙСА С ФП"};
constexpr Windows1251Literal kFatal3{u8"НЕВЕРНАЯ КОНТРОЛЬНАЯ СУММА ФИСКАЛЬНОЙ ПАМЯТИ"};
constexpr Windows1251Literal kFatal4{u8"ОШИБКА ЗАПИСИ В ФИСКАЛЬНУЮ ПАМЯТЬ"};
constexpr Windows1251Literal kFatal5{u8"ФИСКАЛЬНЫЙ МОДУЛЬ НЕ АВТОРИЗОВАН"};
constexpr Windows1251Literal kFatal6{u8"ФАТАЛЬНАЯ ОШИБКА ЭКЛЗ"};
constexpr Windows1251Literal kFatal7{u8"РАСХОЖДЕНИЕ ДАННЫХ ФР И ЭКЛЗ"};

// Bit 0 up; every fatal bit calls for the service engineer.
constexpr std::string_view kFatalLines[] = {kFatal0, kFatal1, kFatal2, kFatal3,
                                            kFatal4, kFatal5, kFatal6, kFatal7};

constexpr Windows1251Literal kFlag0{u8"НЕ БЫЛА ВЫЗВАНА ФУНКЦИЯ \"НАЧАЛО РАБОТЫ\""};
constexpr Windows1251Literal kFlag1{u8"НЕФИСКАЛЬНЫЙ РЕЖИМ"};
constexpr Windows1251Literal kFlag2{u8"СМЕНА ОТКРЫТА"};
constexpr Windows1251Literal kFlag3{u8"СМЕНА БОЛЬШЕ 24 ЧАСОВ"};
constexpr Windows1251Literal kFlag4{u8"АРХИВ ЭКЛЗ ЗАКРЫТ"};
constexpr Windows1251Literal kFlag5{u8"ЭКЛЗ НЕ АКТИВИРОВАНА"};
constexpr Windows1251Literal kFlag6{u8"НЕТ ПАМЯТИ ДЛЯ ЗАКРЫТИЯ СМЕНЫ В ФП"};
constexpr Windows1251Literal kFlag7{u8"БЫЛ ВВЕДЕН НЕВЕРНЫЙ ПАРОЛЬ ДОСТУПА К ФП"};
constexpr Windows1251Literal kFlag8{
    u8"НЕ БЫЛО ЗАВЕРШЕНО ЗАКРЫТИЕ СМЕНЫ, НЕОБХОДИМО ПОВТОРИТЬ ОПЕРАЦИЮ"};
constexpr Windows1251Literal kDocumentAwaitsClose{u8"ДОКУМЕНТ ЗАКРЫТ В ФН"};

// One row per bit of status.flags, read by CheckHealth in bit order.
struct FlagLine {
    std::string_view text;
    std::int32_t extended;  // 0: the bit only informs
    // Used only when extended is non-zero.
    std::int32_t level;
};

// Bit 0 up.
constexpr FlagLine kFlagLines[] = {
    {kFlag0, efptr::WRONG_STATE, fptr::EL_RECOVERABLE},
    {kFlag1, 0, 0},
    {kFlag2, 0, 0},
    {kFlag3, efptr::DAY_END_REQUIRED, fptr::EL_BLOCKED},
    {kFlag4, efptr::FISCAL_TOTALS_ERROR, fptr::EL_FATAL},
    {kFlag5, efptr::WRONG_STATE, fptr::EL_FATAL},
    {kFlag6, efptr::FISCAL_MEMORY_FULL, fptr::EL_FATAL},
    {kFlag7, efptr::TECHNICAL_ASSISTANCE, fptr::EL_FATAL},
    {kFlag8, efptr::DAY_END_REQUIRED, fptr::EL_BLOCKED},
};

// kFlagShiftOpen tests status.flags, the kDoc masks test status.doc and the printer masks test the
// printer query's flags.
constexpr std::int64_t kFlagShiftOpen = 0x04;
constexpr std::int64_t kDocAwaitingClose = 0x80;
constexpr std::int64_t kDocTypeMask = 0x0F;
constexpr std::int64_t kPrinterNoPaper = 0x02;
constexpr std::int64_t kPrinterCoverOpen = 0x04;

// Puts CRLF only between lines: appending "A" to "" gives "A", then "B" gives "A\r\nB".
void appendLine(std::string& text, std::string_view line) {
    if (!text.empty()) text += "\r\n";
    text += line;
}

}  // namespace

std::int32_t TSOZirok::CheckHealth(std::int32_t level) {
    MethodTrace trace(*this, "CheckHealth");
    trace.arg("Level", level);
    resetErrorState();
    // Any other level returns before the register is asked anything.
    if (level != opos::CH_INTERNAL) return opos::E_ILLEGAL;

    protocol::Status status;
    const protocol::Result statusResult = protocol::GetStatus(session(), status);
    // A failed status query maps through GetSystemError and sets no health text or properties.
    if (statusResult != protocol::result::Ok) return trace.withoutEnd(GetSystemError(statusResult));

    std::int32_t result = opos::SUCCESS;
    // The findings go into the result properties only: the call itself
    // succeeded in finding out how the register is.
    if (status.fatal != 0) {
        std::string text;
        for (std::size_t bit = 0; bit < std::size(kFatalLines); ++bit)
            if (status.fatal & (std::int64_t{1} << bit)) appendLine(text, kFatalLines[bit]);
        // All set fatal bits share one extended code and fatal level; their lines are listed in
        // bit order.
        results_.failExtended(efptr::TECHNICAL_ASSISTANCE, fptr::EL_FATAL, text);
    } else {
        props_.setNumber(pidx::FptrDayOpened, (status.flags & kFlagShiftOpen) != 0 ? 1 : 0);
        std::string health;
        std::string errors;
        // Zero or negative flags add no lines.
        if (status.flags > 0) {
            for (std::size_t bit = 0; bit < std::size(kFlagLines); ++bit) {
                if (!(status.flags & (std::int64_t{1} << bit))) continue;
                const FlagLine& line = kFlagLines[bit];
                appendLine(health, line.text);
                if (line.extended == 0) continue;
                appendLine(errors, line.text);
                // With several flagged bits the highest one's code and level remain. Flags 0x09
                // (bits 0 and 3) give both lines in health and errors, and leave DAY_END_REQUIRED
                // with EL_BLOCKED.
                results_.setCode(opos::E_EXTENDED);
                results_.setExtended(line.extended);
                results_.setLevel(line.level);
            }
        }

        if (status.doc & kDocAwaitingClose) {
            logInfo("(Status.doc and bit7 = bit7) => Need to call DocumentClose");
            appendLine(health, kDocumentAwaitsClose);
        }
        // Only document types 0 and 1 change the printer state; any other type leaves it as it
        // was. Doc 0x81 adds the awaiting-close line and selects PS_NONFISCAL.
        if ((status.doc & kDocTypeMask) == 0) setPrinterState(fptr::PS_MONITOR);
        if ((status.doc & kDocTypeMask) == 1) setPrinterState(fptr::PS_NONFISCAL);

        std::int64_t printerFlags = 0;
        std::string printerText;
        // A failing printer query is passed on as the register's own number:
        // the health text gathered so far still stands.
        const protocol::Result printer =
            protocol::GetPrinterStatus(session(), printerFlags, printerText);
        // From here result is the printer query's number, even when that query failed.
        result = printer.value();
        if (printer == protocol::result::Ok && printerFlags != 0) {
            // Zero printer flags leave both properties as they were.
            props_.setNumber(pidx::FptrRecEmpty, (printerFlags & kPrinterNoPaper) != 0 ? 1 : 0);
            props_.setNumber(pidx::FptrCoverOpen, (printerFlags & kPrinterCoverOpen) != 0 ? 1 : 0);
        }
        if (!printerText.empty()) appendLine(health, printerText);

        trace.line([&] { return "CheckHealthText := " + health; });
        // CheckHealthText gets every flagged line, while FptrErrorString gets only those with an
        // extended code, so the two can differ.
        props_.setString(pidx::CheckHealthText, platform::ansiToWide(health));
        props_.setString(pidx::FptrErrorString, platform::ansiToWide(errors));
    }
    return result;
}

}  // namespace zirok::so
