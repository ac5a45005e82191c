/*
 * Declares the handlers of the document-attribute group and its command table. The table also
 * lists handlers declared in the documents and operations headers, such as printSettlementReportAs
 * and writeRequisite, which is why those headers are included here. The dispatcher indexes every
 * group's table by number, so row order does not matter. Its build-time check fails if a number
 * outside 160 to 246 appears, if a number is served twice, or if a name lacks the "DIO_" prefix.
 */
#pragma once
// The document-attribute group of DirectIO: attributes left for the next
// document, item or payment, and the fiscal operations the OPOS model has no
// method for.
#include <cstdint>

#include "service-object/directio.hpp"
#include "service-object/directio_documents.hpp"
#include "service-object/directio_operations.hpp"

namespace zirok::so::dio::attributes {

std::int32_t setDepartment(Call& call);
std::int32_t setBuyerAddress(Call& call);
std::int32_t setDocumentOpenMode(Call& call);
std::int32_t setItemText(Call& call);
std::int32_t setPackageMode(Call& call);
std::int32_t setPrintTaxFlag(Call& call);
std::int32_t setDelayedTotal(Call& call);
std::int32_t setOneShotFlag(Call& call);
std::int32_t setPaymentMethodSign(Call& call);
std::int32_t setPaymentObjectSign(Call& call);
std::int32_t setAttributePairB(Call& call);
std::int32_t setItemOrigin(Call& call);
std::int32_t setAttributePairA(Call& call);
std::int32_t setTaxSystem(Call& call);
std::int32_t setCutFlag(Call& call);
std::int32_t setAdditionalAttributes(Call& call);
std::int32_t setSaleMode(Call& call);
std::int32_t setCashlessData(Call& call);

// Each row binds a number to its name and handler. A number added here must be free in every other
// group's table, or the dispatcher's static check fails the build.
inline constexpr Command kCommands[] = {
    {170, "DIO_SET_DEPARTMENT", &setDepartment},
    {174, "DIO_SET_BUYER_ADDRESS", &setBuyerAddress},
    {179, "DIO_PRINT_SETTLEMENT_REPORT_AS", &printSettlementReportAs},
    {180, "DIO_SET_DOCUMENT_OPEN_MODE", &setDocumentOpenMode},
    {182, "DIO_SET_ITEM_TEXT", &setItemText},
    {185, "DIO_WRITE_REQUISITE", &writeRequisite},
    {186, "DIO_PRINT_CORRECTION_RECEIPT", &printCorrectionReceipt},
    {187, "DIO_SET_PACKAGE_MODE", &setPackageMode},
    {188, "DIO_SET_PRINT_TAX_FLAG", &setPrintTaxFlag},
    {191, "DIO_REISSUE_RECEIPT", &reissueReceipt},
    {192, "DIO_PRINT_SETTLEMENT_REPORT", &printSettlementReport},
    {196, "DIO_PRINT_DISCOUNT_SUMMARY", &printDiscountSummary},
    {197, "DIO_SET_DELAYED_TOTAL", &setDelayedTotal},
    {201, "DIO_SET_ONE_SHOT_FLAG", &setOneShotFlag},
    {202, "DIO_SET_PAYMENT_METHOD_SIGN", &setPaymentMethodSign},
    {203, "DIO_SET_PAYMENT_OBJECT_SIGN", &setPaymentObjectSign},
    {211, "DIO_OPEN_SHIFT", &openShift},
    {212, "DIO_WRITE_FIELD_LIST", &writeFieldList},
    {214, "DIO_SET_ATTRIBUTE_PAIR_B", &setAttributePairB},
    {215, "DIO_SET_ITEM_ORIGIN", &setItemOrigin},
    {216, "DIO_SET_ATTRIBUTE_PAIR_A", &setAttributePairA},
    {217, "DIO_SET_TAX_SYSTEM", &setTaxSystem},
    {218, "DIO_SET_CUT_FLAG", &setCutFlag},
    {220, "DIO_GET_LAST_CHANGE", &lastChange},
    {234, "DIO_SET_ADDITIONAL_ATTRIBUTES", &setAdditionalAttributes},
    {245, "DIO_SET_SALE_MODE", &setSaleMode},
    {246, "DIO_SET_CASHLESS_DATA", &setCashlessData},
};

}  // namespace zirok::so::dio::attributes
