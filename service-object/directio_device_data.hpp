/*
 * Declares the device-data DirectIO handlers and the table that routes their command numbers to
 * them. Each handler takes the shared Call record and returns an int32 status. Each table row
 * pairs a number with a name and a handler, and the rows are listed in ascending order of number,
 * with gaps. Command 224 is served by the stored-document reader in zirok::so::dio, which is why
 * the documents header is included here.
 */
#pragma once
// The device-data group of DirectIO: the register's tables and information
// (the raw command, names of taxes, payment types and departments, preset
// discounts, status and information queries, counters, print-option and
// cash-control bits, the OFD server, the port, the firmware generation and
// the driver version) and the stored documents' text.
#include <cstdint>

#include "service-object/directio.hpp"
#include "service-object/directio_documents.hpp"

namespace zirok::so::dio::device_data {

std::int32_t sendRawCommand(Call& call);
std::int32_t readDiscount(Call& call);
std::int32_t writeDiscount(Call& call);
std::int32_t readVatName(Call& call);
std::int32_t writeVatName(Call& call);
std::int32_t readPaymentName(Call& call);
std::int32_t writePaymentName(Call& call);
std::int32_t readDepartmentName(Call& call);
std::int32_t writeDepartmentName(Call& call);
// Used only through the table, under number 173. The numbers 174, 179 and 180 have no row here.
std::int32_t startWork(Call& call);
std::int32_t shiftClosePending(Call& call);
std::int32_t fnInfo(Call& call);
std::int32_t infoDate(Call& call);
std::int32_t receiptDataField(Call& call);
std::int32_t checkFirmwareGeneration(Call& call);
std::int32_t setCashControl(Call& call);
std::int32_t modelName(Call& call);
std::int32_t counters(Call& call);
std::int32_t readOfdSettings(Call& call);
std::int32_t infoText(Call& call);
std::int32_t infoDateTime(Call& call);
std::int32_t setPrintOption7(Call& call);
std::int32_t driverVersion(Call& call);
std::int32_t writeOfdServer(Call& call);
std::int32_t serviceInfo(Call& call);
std::int32_t setPrintOption1(Call& call);
std::int32_t command9C(Call& call);
std::int32_t setPort(Call& call);
std::int32_t taxCounters(Call& call);
std::int32_t command34(Call& call);

// The 224 row names fnDocumentText without qualification. It is found by lookup in the enclosing
// namespace zirok::so::dio, so renaming or moving that function breaks this table. The 191 reissue
// handler from the same header has no row in this group.
inline constexpr Command kCommands[] = {
    {160, "DIO_SEND_RAW_COMMAND", &sendRawCommand},
    {161, "DIO_READ_DISCOUNT", &readDiscount},
    {162, "DIO_WRITE_DISCOUNT", &writeDiscount},
    {163, "DIO_READ_VAT_NAME", &readVatName},
    {164, "DIO_WRITE_VAT_NAME", &writeVatName},
    {167, "DIO_READ_PAYMENT_NAME", &readPaymentName},
    {168, "DIO_WRITE_PAYMENT_NAME", &writePaymentName},
    {171, "DIO_READ_DEPARTMENT_NAME", &readDepartmentName},
    {172, "DIO_WRITE_DEPARTMENT_NAME", &writeDepartmentName},
    {173, "DIO_START_WORK", &startWork},
    {175, "DIO_GET_SHIFT_CLOSE_PENDING", &shiftClosePending},
    {176, "DIO_GET_FN_INFO", &fnInfo},
    {177, "DIO_GET_INFO_DATE", &infoDate},
    {178, "DIO_GET_RECEIPT_DATA_FIELD", &receiptDataField},
    {181, "DIO_CHECK_FIRMWARE_GENERATION", &checkFirmwareGeneration},
    {183, "DIO_SET_CASH_CONTROL", &setCashControl},
    {184, "DIO_GET_MODEL_NAME", &modelName},
    {189, "DIO_GET_COUNTERS", &counters},
    {193, "DIO_READ_OFD_SETTINGS", &readOfdSettings},
    {194, "DIO_GET_INFO_TEXT", &infoText},
    {195, "DIO_GET_INFO_DATE_TIME", &infoDateTime},
    {200, "DIO_SET_PRINT_OPTION_7", &setPrintOption7},
    {204, "DIO_GET_DRIVER_VERSION", &driverVersion},
    {210, "DIO_WRITE_OFD_SERVER", &writeOfdServer},
    {213, "DIO_GET_SERVICE_INFO", &serviceInfo},
    {219, "DIO_SET_PRINT_OPTION_1", &setPrintOption1},
    {221, "DIO_SEND_COMMAND_9C", &command9C},
    {222, "DIO_SET_PORT", &setPort},
    {223, "DIO_GET_TAX_COUNTERS", &taxCounters},
    {224, "DIO_GET_FN_DOCUMENT_TEXT", &fnDocumentText},
    {243, "DIO_SEND_COMMAND_34", &command34},
};

}  // namespace zirok::so::dio::device_data
