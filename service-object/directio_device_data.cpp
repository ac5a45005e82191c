// DirectIO commands that read or change the register's tables and
// information: the raw command, names of taxes, payment types and
// departments, the preset discounts in the registry, status and information
// queries, counters, print-option and cash-control bits, the OFD server, the
// port, the firmware generation and the driver version.
#include "service-object/directio_device_data.hpp"

#include <cstdint>
#include <string>

#include "interfaces/opos_constants.hpp"
#include "interfaces/zirok_identity.hpp"
#include "platform/ansi_text.hpp"
#include "platform/ascii_case.hpp"
#include "platform/registry.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/codepage.hpp"
#include "protocol/commands.hpp"
#include "protocol/text_helpers.hpp"
#include "service-object/device_key.hpp"
#include "service-object/directio_documents.hpp"

namespace zirok::so::dio::device_data {

namespace {

namespace result = protocol::result;
using platform::Windows1251Literal;
using protocol::FrameBuffer;

constexpr Windows1251Literal kDiscountMissing{u8"Не установленная скидка"};
constexpr Windows1251Literal kDiscountNumber{
    u8"Ошибка записи налоговой ставки, неверный номер скидки"};
constexpr Windows1251Literal kDiscountData{u8"Ошибка записи налоговой ставки, неверные данные"};
constexpr Windows1251Literal kDiscountType{u8"Ошибка записи налоговой ставки, неверный тип скидки"};
constexpr Windows1251Literal kDiscountAmount{
    u8"Ошибка записи налоговой ставки, неверное количество"};
constexpr Windows1251Literal kVatNumber{u8"Неверный номер налоговой ставки"};
constexpr Windows1251Literal kPaymentIndex{u8"Неверный индекс типа платежа"};
constexpr Windows1251Literal kCashName{u8"Невозможно присвоить наименование типу НАЛИЧНЫЕ"};
constexpr Windows1251Literal kDepartmentNumber{
    u8"Не верный номер отдела, допустимые значения от 1 до 16"};
constexpr Windows1251Literal kStatusFailed{u8"Не удалось получить информацию о статусе ККТ"};
constexpr Windows1251Literal kDateUnreadable{u8"Ошибка при считывании даты из данных"};
constexpr Windows1251Literal kFirmwareFailed{u8"Ошибка при получении версии прошивки"};
constexpr Windows1251Literal kCashControl{u8"Некорректный параметр контроля наличных"};
constexpr Windows1251Literal kCountersRequest{
    u8"Не верный номер запроса, допустимые значения от 1 до 4"};
constexpr Windows1251Literal kPrintOption7{u8"Некорректный параметр настройки печати документов"};
constexpr Windows1251Literal kServiceRequest{u8"Некорректный номер запроса сервисной информации"};
constexpr Windows1251Literal kPrintOption1{u8"Некорректный параметр настройки отрезки документов"};
constexpr Windows1251Literal kTaxCountersRequest{
    u8"Не верный номер запроса, допустимые значения от 0 до 1"};
constexpr Windows1251Literal kDepartmentCaption{u8"СУММЫ ПО СЕКЦИЯМ"};
constexpr Windows1251Literal kModel1F{u8"Зирок 1Ф"};
constexpr Windows1251Literal kModel2F{u8"Зирок 2Ф"};
constexpr Windows1251Literal kModelMirta{u8"Мирта Принт"};

constexpr int kPrintOptionsTable = 1;
constexpr int kCashControlTable = 5;
constexpr int kPaymentNameTable = 32;
constexpr int kVatNameTable = 40;
constexpr int kDepartmentNameTable = 50;
constexpr int kDepartmentCaptionTable = 51;
constexpr int kOfdAddressTable = 77;
constexpr int kOfdPortTable = 78;
constexpr int kOfdThirdTable = 80;
// The GetData item whose numeric answer, the firmware version, is classified by the model ranges
// below.
constexpr std::int32_t kFirmwareItem = 10;
// The status flag that shiftClosePending reports as "1" or "0".
constexpr std::int64_t kShiftClosePending = 0x100;
// Inclusive bound checked only for type 0 discounts: -1000000 and 1000000 are accepted, 1000001 is
// refused.
constexpr std::int32_t kDiscountAmountBound = 1000000;
// Separates type, amount and name in the discount text, both when readDiscount returns it and when
// writeDiscount splits it.
constexpr char kDiscountSeparator = 0x01;
// The register's own word for a command code it does not have.
constexpr protocol::Result kUnknownFunction{2};
// Reported as "Некорректный ответ регистратора".
constexpr protocol::Result kUnreadableAnswer{245};

// Ge: the register's failure goes through the error mapper; success leaves
// the error state as it was.
std::int32_t mapFailure(Call& call, protocol::Result code) {
    return code == result::Ok ? opos::SUCCESS : call.so.GetSystemError(code);
}

protocol::RegisterLink& link(Call& call) {
    return call.so.link();
}
// The discount's key sits under the device's fiscal printer key, numbered in decimal: number 3
// ends in "\Discounts\3".
std::u16string discountPath(Call& call, std::int32_t number) {
    return presetDiscountKeyPath(call.so.deviceName(), number);
}

// Names are stored on the register in its code page: read back the way
// they were written, so a name comes back as the application gave it.
std::string tableName(Call& call, const FrameBuffer& answer) {
    // An empty first field, or one starting with a control byte, is taken as no name and gives an
    // empty string.
    const std::string_view field = protocol::answerText(answer, 0);
    if (field.empty() || static_cast<unsigned char>(field.front()) < 0x20) return {};
    return link(call).activeConversion() ? protocol::fromDeviceText(field) : std::string(field);
}

// call.data selects the table row. The caller's text is replaced only on success, so on failure it
// comes back as it was passed in.
protocol::Result readName(Call& call, int table) {
    FrameBuffer answer{};
    const protocol::Result code = protocol::ReadTable(call.session, table, call.data, answer);
    if (code == result::Ok) setResultText(call, tableName(call, answer));
    return code;
}

// Amounts the register reports as floating values, cut to four decimals.
std::string amountText(const FrameBuffer& answer, std::size_t k, std::int64_t factor = 1) {
    // The decimal read with four places is multiplied by factor before formatting, so factor 10
    // turns 1.5 into 15.
    return TSOZirok::receiptAmountText(protocol::answerDecimal(answer, k, 4) * factor, 4, false,
                                       true);
}

// The last two decimal digits: 2024 gives "24" and 7 gives "07".
std::string twoDigits(int value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// Entry 0 of a flag table with one bit set or cleared; the written value's
// result is the command's.
std::int32_t changeBit(Call& call, int table, std::int64_t bit, bool on, bool checkWrite) {
    // Read, change, write back: with word 0x05 and bit 0x04 cleared, 0x01 is written. When
    // checkWrite is false the write's result is not looked at and success is returned.
    FrameBuffer answer{};
    const protocol::Result code = protocol::ReadTable(call.session, table, 0, answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    // A word that does not read is not guessed at: writing one back would
    // overwrite every other bit of the table.
    const auto word = protocol::parseInteger(protocol::answerText(answer, 0));
    if (!word) return call.so.GetSystemError(kUnreadableAnswer);
    const std::int64_t value = on ? *word | bit : *word & ~bit;
    const protocol::Result written = protocol::WriteTable(call.session, table, 0, value);
    return checkWrite ? mapFailure(call, written) : opos::SUCCESS;
}

}  // namespace

std::int32_t sendRawCommand(Call& call) {
    // A code beyond one byte would reach the register as another command.
    if (call.data < 0 || call.data > 0xFF) return call.so.GetSystemError(kUnknownFunction);
    // Kept non-const and handed back on success, so the caller receives this text as it stands
    // after the command.
    std::string text = argumentText(call);
    const protocol::Result code =
        protocol::SendTextCommand(call.session, static_cast<std::uint8_t>(call.data), text);
    const std::int32_t rc = call.so.GetSystemError(code);
    if (rc == opos::SUCCESS) setResultText(call, text);
    return rc;
}

// The registry's eight Amount bytes are read low byte first, so bytes 10 27 00 00 00 00 00 00
// (hex) give 10000. The result text is type, separator, amount, separator, name. A missing key is
// refused, and an Amount of the wrong size throws instead of returning a code.
std::int32_t readDiscount(Call& call) {
    const auto key = platform::registry().openKey(platform::RegistryHive::LocalMachine,
                                                  discountPath(call, call.data));
    if (!key) return illegal(call, kDiscountMissing);
    const std::string name = key->readString(std::string_view("Name"));
    const std::int32_t type = key->readInteger(std::string_view("Type"));
    const std::string bytes = key->readBinary(std::string_view("Amount"));
    if (bytes.size() != 8) throw CallFailure("Invalid data for 'Amount'");
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    std::string text = std::to_string(type);
    text += kDiscountSeparator;
    text += std::to_string(static_cast<std::int64_t>(bits));
    text += kDiscountSeparator;
    text += name;
    setResultText(call, text);
    return opos::SUCCESS;
}

// Checks run in order: number, three pieces, type, amount. word collapses runs of separators, so
// an empty third word means fewer than three pieces. Type 1 takes any 64-bit amount, while type 0
// must stay within the bound: "0", 0x01, "-500", 0x01, "Name" is accepted.
std::int32_t writeDiscount(Call& call) {
    if (call.data < 0 || call.data > 15) return illegal(call, kDiscountNumber);
    const std::string text = argumentText(call);
    const std::string_view separators(&kDiscountSeparator, 1);
    if (word(text, separators, 3).empty()) return illegal(call, kDiscountData);
    const auto type = wholeNumber(word(text, separators, 1));
    if (!type || (*type != 0 && *type != 1)) return illegal(call, kDiscountType);
    const auto amount = wholeNumber(word(text, separators, 2));
    if (!amount ||
        (*type == 0 && (*amount < -kDiscountAmountBound || *amount > kDiscountAmountBound)))
        return illegal(call, kDiscountAmount);
    // Nothing else creates the discount keys, so writing one creates it.
    auto key = platform::registry().createKey(platform::RegistryHive::LocalMachine,
                                              discountPath(call, call.data));
    if (!key) return opos::SUCCESS;
    // Stored low byte first, the same layout readDiscount assembles.
    std::string bytes(8, '\0');
    auto bits = static_cast<std::uint64_t>(*amount);
    for (char& b : bytes) {
        b = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    key->writeBinary(std::string_view("Amount"), bytes);
    key->writeInteger(std::string_view("Type"), static_cast<std::int32_t>(*type));
    key->writeString(std::string_view("Name"), word(text, separators, 3));
    return opos::SUCCESS;
}

// The row comes from call.data as passed; only writing checks the 0 to 5 range.
std::int32_t readVatName(Call& call) {
    return call.so.GetSystemError(readName(call, kVatNameTable));
}

std::int32_t writeVatName(Call& call) {
    if (call.data < 0 || call.data > 5) return illegal(call, kVatNumber);
    return call.so.GetSystemError(
        protocol::WriteTableText(call.session, kVatNameTable, call.data, argumentText(call)));
}

std::int32_t readPaymentName(Call& call) {
    if (call.data < 0 || call.data > 15) return illegal(call, kPaymentIndex);
    return call.so.GetSystemError(readName(call, kPaymentNameTable));
}

std::int32_t writePaymentName(Call& call) {
    // Tested before the range so that 0 reports the cash message rather than the index message.
    if (call.data == 0) return illegal(call, kCashName);
    if (call.data < 1 || call.data > 15) return illegal(call, kPaymentIndex);
    return call.so.GetSystemError(
        protocol::WriteTableText(call.session, kPaymentNameTable, call.data, argumentText(call)));
}

std::int32_t readDepartmentName(Call& call) {
    if (call.data < 1 || call.data > 16) return badParameter(call, kDepartmentNumber);
    return mapFailure(call, readName(call, kDepartmentNameTable));
}

// The department caption in table 51, row 0, is written only when it reads as no name, by the same
// test tableName uses. A failure there stops the call before the department name is written.
std::int32_t writeDepartmentName(Call& call) {
    if (call.data < 1 || call.data > 16) return badParameter(call, kDepartmentNumber);
    FrameBuffer answer{};
    protocol::Result code = protocol::ReadTable(call.session, kDepartmentCaptionTable, 0, answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    const std::string_view caption = protocol::answerText(answer, 0);
    if (caption.empty() || static_cast<unsigned char>(caption.front()) < 0x20) {
        // The caption goes out in the register's code page whatever the
        // conversion setting says about the application's texts.
        const std::string text = link(call).activeConversion()
                                     ? std::string(kDepartmentCaption.view())
                                     : protocol::toDeviceText(kDepartmentCaption.view());
        code = protocol::WriteTableText(call.session, kDepartmentCaptionTable, 0, text);
        if (code != result::Ok) return call.so.GetSystemError(code);
    }
    return mapFailure(call, protocol::WriteTableText(call.session, kDepartmentNameTable, call.data,
                                                     argumentText(call)));
}

// StartWork's result is not examined; the call always reports success.
std::int32_t startWork(Call& call) {
    call.so.logInfo("Call StartWork");
    protocol::StartWork(call.session);
    return opos::SUCCESS;
}

// A status that cannot be read is refused as illegal instead of passing through the error mapper.
std::int32_t shiftClosePending(Call& call) {
    protocol::Status status;
    if (protocol::GetStatus(call.session, status) != result::Ok)
        return illegal(call, kStatusFailed);
    setResultText(call, (status.flags & kShiftClosePending) != 0 ? "1" : "0");
    return opos::SUCCESS;
}

// A text that is not a whole number gives argument 0. Answer 14 loses its first three characters
// and 11 and 12 come back whole. Every other answer loses its first two and its last character, so
// "xyVALUEz" gives "VALUE". Answers of three characters or fewer give an empty text.
std::int32_t fnInfo(Call& call) {
    const std::int64_t argument = wholeNumber(argumentText(call)).value_or(0);
    std::string data;
    const protocol::Result code = protocol::GetFnInfo(call.session, call.data, argument, data);
    if (code != result::Ok) return call.so.GetSystemError(code);
    std::string_view text = data;
    if (call.data == 14) {
        text = text.size() > 3 ? text.substr(3) : std::string_view{};
    } else if (call.data != 11 && call.data != 12) {
        text = text.size() > 3 ? text.substr(2, text.size() - 3) : std::string_view{};
    }
    setResultText(call, text);
    return opos::SUCCESS;
}

// Formatted as DD.MM.20YY: day 5, month 3 and year 24 give "05.03.2024".
std::int32_t infoDate(Call& call) {
    FrameBuffer answer{};
    if (protocol::GetDeviceInfo(call.session, 14, answer) != result::Ok)
        return illegal(call, kStatusFailed);
    const auto date = protocol::answerDate(answer, 1);
    if (!date) return illegal(call, kDateUnreadable);
    setResultText(
        call, twoDigits(date->Day) + "." + twoDigits(date->Month) + ".20" + twoDigits(date->Year));
    return opos::SUCCESS;
}

// Field 8 of receipt data 2, handed back only when the register answers Ok.
std::int32_t receiptDataField(Call& call) {
    FrameBuffer answer{};
    const protocol::Result code = protocol::GetReceiptData(call.session, 2, answer);
    if (code == result::Ok) setResultText(call, protocol::answerText(answer, 8));
    return mapFailure(call, code);
}

namespace {

// An inclusive range of firmware versions with the model's name and generation.
struct ModelRange {
    std::int32_t first;
    std::int32_t last;
    std::string_view name;
    bool newGeneration;
};

constexpr ModelRange kModels[] = {
    {100, 149, kModel1F, false}, {150, 199, kModel1F, true},     {500, 549, kModel2F, false},
    {550, 599, kModel2F, true},  {600, 649, kModelMirta, false}, {650, 699, kModelMirta, true},
};

// The first range containing the version, or null: 560 finds the second-generation 2F entry and
// 300 finds none.
const ModelRange* modelOf(std::int32_t version) {
    for (const ModelRange& m : kModels) {
        if (version >= m.first && version <= m.last) return &m;
    }
    return nullptr;
}

}  // namespace

// The version is read into a local, so call.data ends as 1 for a new generation and 0 for an old
// or unknown one. The text is left as GetData filled it.
std::int32_t checkFirmwareGeneration(Call& call) {
    call.text.clear();
    std::int32_t version = 0;
    if (call.so.GetData(kFirmwareItem, version, call.text) != opos::SUCCESS)
        return illegal(call, kFirmwareFailed);
    const ModelRange* model = modelOf(version);
    call.data = model && model->newGeneration ? 1 : 0;
    return opos::SUCCESS;
}

// 0 and 1 clear and set bit 0x01, and 2 and 3 do the same for bit 0x04. The write's own result is
// not checked.
std::int32_t setCashControl(Call& call) {
    std::int64_t bit = 0;
    bool on = false;
    switch (call.data) {
        case 0:
            bit = 0x01;
            break;
        case 1:
            bit = 0x01;
            on = true;
            break;
        case 2:
            bit = 0x04;
            break;
        case 3:
            bit = 0x04;
            on = true;
            break;
        default:
            return badParameter(call, kCashControl);
    }
    return changeBit(call, kCashControlTable, bit, on, false);
}

// GetData writes the version into call.data, which the caller receives back. The name replaces the
// text only when a model range matches; otherwise the text stays as GetData left it.
std::int32_t modelName(Call& call) {
    call.text.clear();
    if (call.so.GetData(kFirmwareItem, call.data, call.text) != opos::SUCCESS)
        return illegal(call, kFirmwareFailed);
    if (const ModelRange* model = modelOf(call.data)) setResultText(call, model->name);
    // With the application converting its own texts the name goes back in
    // the register's code page, as its other texts do.
    if (!link(call).conversionSetting())
        setResultText(call, protocol::toDeviceText(argumentText(call)));
    return opos::SUCCESS;
}

// Requests 1 to 4 map to counter sets 3 to 6, so request 2 asks for set 4. The 16 amounts are
// joined by FS.
std::int32_t counters(Call& call) {
    if (call.data < 1 || call.data > 4) return badParameter(call, kCountersRequest);
    FrameBuffer answer{};
    const protocol::Result code = protocol::GetCounters(call.session, call.data + 2, answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    std::string text;
    for (std::size_t k = 1; k <= 16; ++k) {
        if (k > 1) text += protocol::FS;
        text += amountText(answer, k);
    }
    setResultText(call, text);
    return opos::SUCCESS;
}

// Row 0 of the three OFD tables, joined by FS with the address first. Any failed read returns at
// once, leaving the caller's text untouched.
std::int32_t readOfdSettings(Call& call) {
    std::string text;
    for (const int table : {kOfdAddressTable, kOfdPortTable, kOfdThirdTable}) {
        FrameBuffer answer{};
        const protocol::Result code = protocol::ReadTable(call.session, table, 0, answer);
        if (code != result::Ok) return call.so.GetSystemError(code);
        if (table != kOfdAddressTable) text += protocol::FS;
        text += protocol::answerText(answer, 0);
    }
    setResultText(call, text);
    return opos::SUCCESS;
}

// Field 1 of information 4, always converted from the register's code page whatever the conversion
// setting.
std::int32_t infoText(Call& call) {
    FrameBuffer answer{};
    const protocol::Result code = protocol::GetDeviceInfo(call.session, 4, answer);
    if (code == result::Ok)
        setResultText(call, protocol::fromDeviceText(protocol::answerText(answer, 1)));
    return mapFailure(call, code);
}

// Fourteen characters, DDMMYYYYhhmmss: 5 March 24 at 13:07:09 gives "05032024130709". An
// unreadable part is replaced by zeros, the text is still handed back, and the call then fails as
// a bad date or time.
std::int32_t infoDateTime(Call& call) {
    FrameBuffer answer{};
    const protocol::Result code = protocol::GetDeviceInfo(call.session, 17, answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    const auto date = protocol::answerDate(answer, 1);
    const auto time = protocol::answerTime(answer, 2);
    std::string text =
        date ? twoDigits(date->Day) + twoDigits(date->Month) + "20" + twoDigits(date->Year)
             : std::string("00002000");
    text += time ? twoDigits(time->Hour) + twoDigits(time->Min) + twoDigits(time->Sec)
                 : std::string("000000");
    setResultText(call, text);
    if (!date || !time) return call.so.GetSystemError(result::BadDateTime);
    return opos::SUCCESS;
}

// Bit 0x80 of entry 0 in the print-options table; the write's result is mapped.
std::int32_t setPrintOption7(Call& call) {
    if (call.data != 0 && call.data != 1) return illegal(call, kPrintOption7);
    return changeBit(call, kPrintOptionsTable, 0x80, call.data == 1, true);
}

// Bit 0x02 of the same entry, likewise mapped.
std::int32_t setPrintOption1(Call& call) {
    if (call.data != 0 && call.data != 1) return illegal(call, kPrintOption1);
    return changeBit(call, kPrintOptionsTable, 0x02, call.data == 1, true);
}

std::int32_t driverVersion(Call& call) {
    setResultText(call, interfaces::kDriverVersion);
    return opos::SUCCESS;
}

// Fields end at FS or ";", so "host;7777" writes the address and then the port. An empty field is
// skipped, and a failed address write returns before the port is tried. If both fields are empty,
// nothing is written and the call succeeds.
std::int32_t writeOfdServer(Call& call) {
    const std::string text = argumentText(call);
    const std::string address(listField(text, 1));
    const std::string serverPort(listField(text, 2));
    call.so.logInfo("OFD server URL: " + address);
    std::int32_t rc = opos::SUCCESS;
    if (!address.empty()) {
        rc = call.so.GetSystemError(
            protocol::WriteTableText(call.session, kOfdAddressTable, 0, address));
        if (rc != opos::SUCCESS) return rc;
    }
    call.so.logInfo("OFD server Port" + serverPort);
    if (!serverPort.empty()) {
        rc = call.so.GetSystemError(
            protocol::WriteTableText(call.session, kOfdPortTable, 0, serverPort));
    }
    return rc;
}

// Requests 5 and 6 leave the caller's text untouched even on success.
std::int32_t serviceInfo(Call& call) {
    if (call.data < 1 || call.data > 9) return illegal(call, kServiceRequest);
    FrameBuffer answer{};
    const protocol::Result code = protocol::GetServiceInfo(call.session, call.data, answer);
    if (code == result::Ok && call.data != 5 && call.data != 6)
        setResultText(call, protocol::answerText(answer, 1));
    return mapFailure(call, code);
}

// The command's result is not examined; success is always returned.
std::int32_t command9C(Call& call) {
    protocol::Command9C(call.session);
    return opos::SUCCESS;
}

// Disconnects before switching, and nothing here reconnects. The name is upper-cased, so "com3"
// becomes "COM3".
std::int32_t setPort(Call& call) {
    call.session.disconnect();
    call.session.setPort(platform::upperAscii(argumentText(call)));
    return opos::SUCCESS;
}

// Requests 0 and 1 map to counter sets 10 and 11. Each of the six amounts is scaled by its factor:
// field 2 reading 1.5 gives 15.
std::int32_t taxCounters(Call& call) {
    if (call.data != 0 && call.data != 1) return badParameter(call, kTaxCountersRequest);
    FrameBuffer answer{};
    const protocol::Result code = protocol::GetCounters(call.session, call.data + 10, answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    constexpr std::int64_t kFactors[] = {5, 10, 1, 1, 5, 10};
    std::string text;
    for (std::size_t k = 1; k <= 6; ++k) {
        if (k > 1) text += protocol::FS;
        text += amountText(answer, k, kFactors[k - 1]);
    }
    setResultText(call, text);
    return opos::SUCCESS;
}

// The command's result goes through the error mapper only on failure.
std::int32_t command34(Call& call) {
    return mapFailure(call, protocol::Command34(call.session));
}

}  // namespace zirok::so::dio::device_data
