// DirectIO commands of the picture group: the logo, stored and loaded
// pictures, barcode and QR sizes and QR printing. Each number is routed
// here; a command whose handler is still null answers as not yet supported.
#include "service-object/directio.hpp"

namespace zirok::so::dio {

namespace {

const Entry kCommands[] = {
    {165, nullptr},  // DIO_LOAD_LOGO_DATA
    {166, nullptr},  // DIO_DELETE_LOGO
    {169, nullptr},  // DIO_LOAD_LOGO_FILE
    {190, nullptr},  // DIO_SET_QR_SIZE
    {198, nullptr},  // DIO_SEND_INDENTED_65
    {199, nullptr},  // DIO_PRINT_QR_CODE
    {205, nullptr},  // DIO_LOAD_PICTURE
    {206, nullptr},  // DIO_PRINT_STORED_PICTURE
    {207, nullptr},  // DIO_PRINT_PICTURE
    {208, nullptr},  // DIO_PRINT_PNG_PICTURE
    {229, nullptr},  // DIO_SET_BARCODE_SIZE
    {242, nullptr},  // DIO_PRINT_RECEIPT_QR
};

}  // namespace

std::span<const Entry> pictureCommands() {
    return kCommands;
}

}  // namespace zirok::so::dio
