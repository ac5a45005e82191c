// DirectIO commands that leave document attributes for the next document,
// item or payment.
// Setting an attribute never talks to the register, and a refused value
// leaves the attribute as it was.
#include "service-object/directio_attributes.hpp"

#include <cstdint>
#include <string>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/text_helpers.hpp"
#include "service-object/directio_documents.hpp"
#include "service-object/directio_operations.hpp"

namespace zirok::so::dio::attributes {

namespace {

using platform::Windows1251Literal;

constexpr Windows1251Literal kAddressTooLong{
    u8"Слишком длинный адрес покупателя, допустимая длина до 65 символов"};
constexpr Windows1251Literal kOpenMode{u8"Некорректный параметр режима открытия документа"};
constexpr Windows1251Literal kPackageMode{u8"Некорректный параметр режима пакетной печати"};
constexpr Windows1251Literal kPrintTax{u8"Некорректный параметр режима печати налога"};
constexpr Windows1251Literal kDelayedTotal{u8"Некорректный параметр установки формы печати итога"};
constexpr Windows1251Literal kPaymentMethod{u8"Некорректный параметр признака способа расчета"};
constexpr Windows1251Literal kPaymentObject{u8"Некорректный параметр признака предмета расчета"};
constexpr Windows1251Literal kAttributeType{u8"Некорректный параметр типа реквизита"};
constexpr Windows1251Literal kTaxSystem{u8"Некорректный параметр системы налогообложения"};
constexpr Windows1251Literal kCutFlag{u8"Некорректный параметр отрезки документа"};

// Compared with call.text's length in UTF-16 units, not bytes: an address of 64 units is kept, one
// of 65 is refused.
constexpr std::size_t kBuyerAddressLimit = 64;

// The switches that take 0 for off and 1 for on and refuse anything else.
bool switchValue(const Call& call) {
    // True only for 1. Callers run validSwitch first, so by this point 0 is the only other value
    // and it gives false.
    return call.data == 1;
}
bool validSwitch(const Call& call) {
    return call.data == 0 || call.data == 1;
}

}  // namespace

// No range check. The value goes both to the instance's options and to the pending values that
// every instance in the process shares.
std::int32_t setDepartment(Call& call) {
    call.options.department = call.data;
    call.pending.department = call.data;
    return opos::SUCCESS;
}

// A refused address leaves the previously pending address in place.
std::int32_t setBuyerAddress(Call& call) {
    if (call.text.size() > kBuyerAddressLimit) return illegal(call, kAddressTooLong);
    call.pending.buyerAddress = call.text;
    return opos::SUCCESS;
}

// The caller's index 0, 1 or 2 is turned into the register's mode, so data 1 stores 64 and data 2
// stores 32. The range test comes first so the array is never indexed outside its three entries.
std::int32_t setDocumentOpenMode(Call& call) {
    constexpr std::int32_t kModes[] = {0, 64, 32};
    if (call.data < 0 || call.data > 2) return illegal(call, kOpenMode);
    call.pending.documentOpenMode = kModes[call.data];
    return opos::SUCCESS;
}

// The text is always replaced. The section changes only for 1 to 16, so data 0 keeps the previous
// section and the call still succeeds.
std::int32_t setItemText(Call& call) {
    call.pending.itemExtraText = call.text;
    if (call.data >= 1 && call.data <= 16) call.pending.itemSection = call.data;
    return opos::SUCCESS;
}

// Unlike the other switches, this one goes straight to the register link instead of into the
// pending values.
std::int32_t setPackageMode(Call& call) {
    if (!validSwitch(call)) return illegal(call, kPackageMode);
    call.so.link().setPackageMode(switchValue(call));
    return opos::SUCCESS;
}

std::int32_t setPrintTaxFlag(Call& call) {
    if (!validSwitch(call)) return illegal(call, kPrintTax);
    call.pending.printTax = switchValue(call);
    return opos::SUCCESS;
}

std::int32_t setDelayedTotal(Call& call) {
    if (!validSwitch(call)) return illegal(call, kDelayedTotal);
    call.pending.delayedTotal = switchValue(call);
    return opos::SUCCESS;
}

// Ignores both data and text: any call sets the flag.
std::int32_t setOneShotFlag(Call& call) {
    call.pending.oneShot = true;
    return opos::SUCCESS;
}

std::int32_t setPaymentMethodSign(Call& call) {
    if (call.data < 1 || call.data > 7) return illegal(call, kPaymentMethod);
    call.pending.paymentMethodSign = call.data;
    return opos::SUCCESS;
}

std::int32_t setPaymentObjectSign(Call& call) {
    if (call.data < 1 || call.data > 33) return illegal(call, kPaymentObject);
    call.pending.paymentObjectSign = call.data;
    return opos::SUCCESS;
}

namespace {

// data picks slot 0 or 1 of the pair. The switch check keeps the index inside the two-element
// array, and the other slot is left as it was.
std::int32_t setPairText(Call& call, std::u16string (&pair)[2]) {
    if (!validSwitch(call)) return illegal(call, kAttributeType);
    pair[call.data] = call.text;
    return opos::SUCCESS;
}

}  // namespace

std::int32_t setAttributePairB(Call& call) {
    return setPairText(call, call.pending.attributePairB);
}

std::int32_t setAttributePairA(Call& call) {
    return setPairText(call, call.pending.attributePairA);
}

// Widened to 64 bits before negation so that the most negative 32-bit value does not overflow. The
// magnitude is zero-padded to three digits and the sign goes in front: 4 gives "004" and -7 gives
// "-007". The customs text is stored unchecked.
std::int32_t setItemOrigin(Call& call) {
    const std::int64_t code = call.data;
    const std::string digits = protocol::padLeft(std::to_string(code < 0 ? -code : code), '0', 3);
    call.pending.countryCode = platform::ansiToWide((code < 0 ? "-" : "") + digits);
    call.pending.customsDeclaration = call.text;
    return opos::SUCCESS;
}

std::int32_t setTaxSystem(Call& call) {
    if (call.data < 0 || call.data > 5) return illegal(call, kTaxSystem);
    call.pending.taxSystem = call.data;
    return opos::SUCCESS;
}

// Goes into the instance's context, not into the shared pending values.
std::int32_t setCutFlag(Call& call) {
    if (!validSwitch(call)) return illegal(call, kCutFlag);
    call.so.ctx().cutAfterDocument = switchValue(call);
    return opos::SUCCESS;
}

std::int32_t setAdditionalAttributes(Call& call) {
    call.pending.additionalAttributes = call.text;
    return opos::SUCCESS;
}

// Only 0 or 1 changes the mode and is logged. Any other data still stores the text and returns
// success.
std::int32_t setSaleMode(Call& call) {
    if (call.data == 0 || call.data == 1) {
        call.pending.saleMode = call.data;
        call.so.logInfo("New sale mode = " + std::to_string(call.data));
    }
    call.pending.saleModeText = call.text;
    return opos::SUCCESS;
}

// An empty text leaves all three pieces as they were. Otherwise fields 1 to 3, ended by FS or ";",
// fill slots 0 to 2: "a;b;c" gives a, b and c.
std::int32_t setCashlessData(Call& call) {
    const std::string text = argumentText(call);
    call.so.logInfo("CashlessPaymentData = " + text);
    if (!text.empty()) {
        for (std::size_t i = 0; i < 3; ++i)
            call.pending.cashlessData[i] = platform::ansiToWide(listField(text, i + 1));
    }
    return opos::SUCCESS;
}

}  // namespace zirok::so::dio::attributes
