// The operator and POS number, the store's fiscal number and the VAT rates.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/codepage.hpp"
#include "protocol/commands.hpp"
#include "protocol/frame_limits.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

using platform::Windows1251Literal;

constexpr Windows1251Literal kBadVatId{u8"Неверный номер налоговой ставки"};
constexpr Windows1251Literal kBadVatValue{
    u8"Ошибка в параметре VatValue. Величина налога не является числом."};

constexpr Windows1251Literal kNegativePosNumber{u8"Номер POS не может быть отрицательным"};
constexpr Windows1251Literal kCashierNameTooLong{u8"Слишком длинное имя кассира"};

// The operator name goes out inside the frames of document openings and
// reports, beside fields of their own (a correction receipt's two amounts,
// its flags, date and number take the most, well under this room). A longer
// name would make every one of those commands too long to send.
constexpr std::size_t kOtherFieldsRoom = 128;
constexpr std::size_t kMaxCashierName = protocol::kMaxRequestData - kOtherFieldsRoom;

constexpr std::int32_t kVatEntries = 6;
constexpr std::int32_t kRateNotSet = -1;

// A whole decimal number as the application writes one: leading blanks and
// a sign allowed, nothing after the digits, within 32 bits.
std::optional<std::int32_t> decimalInteger(const std::u16string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
        value = value * 10 + (text[i] - u'0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Firmware generations whose operator field is two characters wider.
bool paddedOperatorName(std::int32_t firmware) {
    return (firmware >= 550 && firmware <= 559) || (firmware >= 150 && firmware <= 159) ||
           (firmware >= 650 && firmware <= 659);
}

}  // namespace

std::int32_t TSOZirok::SetPOSID(const std::u16string& posId, const std::u16string& cashierId) {
    MethodTrace trace(*this, "SetPOSID");
    trace.quoted("POSID", posId);
    trace.quoted("CashierID", cashierId);
    resetErrorState();
    std::string name = platform::wideToAnsi(cashierId);
    if (paddedOperatorName(firmwareVersion_)) name = "00" + name;
    if (link().conversionSetting()) name = protocol::toDeviceText(name);
    const std::optional<std::int32_t> number = decimalInteger(posId);
    if (!number)
        throw CallFailure("'" + platform::wideToAnsi(posId) + "' is not a valid integer value");

    // Bad input changes nothing: neither the operator nor the register's table.
    std::int32_t rc = opos::SUCCESS;
    if (*number < 0) {
        rc = notSupported(std::string(kNegativePosNumber.view()));
    } else if (const auto refused = refuseFramingBytes("CashierID", name)) {
        // Kept as the operator, the text would go into every document.
        rc = *refused;
    } else if (name.size() > kMaxCashierName) {
        rc = notSupported(std::string(kCashierNameTooLong.view()));
    } else {
        // The number goes first: a register that refuses it leaves the
        // operator as it was too, so a failure means nothing happened.
        const protocol::Result code = protocol::SetPosNumber(session(), *number);
        if (code == protocol::result::Ok)
            options_.cashierName = std::move(name);
        else
            rc = GetSystemError(code);
    }
    return rc;
}

std::int32_t TSOZirok::SetStoreFiscalID(const std::u16string& id) {
    options_.storeFiscalNumber = decimalInteger(id).value_or(0);
    results_.setCode(opos::SUCCESS);
    return opos::SUCCESS;
}

std::int32_t TSOZirok::SetVatValue(std::int32_t vatId, const std::u16string& vatValue) {
    MethodTrace trace(*this, "SetVatValue");
    trace.arg("VatID", vatId);
    trace.quoted("VatValue", vatValue);
    resetErrorState();
    std::int32_t rc = opos::SUCCESS;
    const std::optional<std::int32_t> rate = decimalInteger(vatValue);
    if (vatId < 0 || vatId >= kVatEntries) {
        rc = notSupported(std::string(kBadVatId.view()));
    } else if (!rate) {
        rc = notSupported(std::string(kBadVatValue.view()));
    } else {
        options_.pendingVatRates[vatId] = *rate;
    }
    return rc;
}

std::int32_t TSOZirok::SetVatTable() {
    MethodTrace trace(*this, "SetVatTable");
    resetErrorState();
    for (std::int32_t index = 0; index < kVatEntries; ++index) {
        if (options_.pendingVatRates[index] < 0) continue;
        const protocol::Result code =
            protocol::WriteTaxRate(session(), index, options_.pendingVatRates[index]);
        if (code != protocol::result::Ok) return trace.withoutEnd(GetSystemError(code));
        options_.pendingVatRates[index] = kRateNotSet;
    }
    return opos::SUCCESS;
}

}  // namespace zirok::so
