/*
 * Declares the handlers of the picture group and kCommands, which ties each DirectIO number to a
 * name and a handler. setQrSize and setBarcodeSize only store options that the printing handlers
 * read later, so they are called first.
 */
#pragma once
// The picture group of DirectIO: the logo, stored and printed pictures,
// barcode and QR sizes and QR printing.
#include <cstdint>

#include "service-object/directio.hpp"

namespace zirok::so::dio::pictures {

std::int32_t loadLogoData(Call& call);
std::int32_t deleteLogo(Call& call);
std::int32_t loadLogoFile(Call& call);
std::int32_t setQrSize(Call& call);
std::int32_t sendIndented65(Call& call);
std::int32_t printQrCode(Call& call);
std::int32_t loadStoredPicture(Call& call);
std::int32_t printStoredPicture(Call& call);
std::int32_t printPicture(Call& call);
std::int32_t printPngPicture(Call& call);
std::int32_t setBarcodeSize(Call& call);
std::int32_t printReceiptQr(Call& call);

// Entries run in rising DirectIO number, from 165 to 242; a new handler needs both its declaration
// above and its row here.
inline constexpr Command kCommands[] = {
    {165, "DIO_LOAD_LOGO_DATA", &loadLogoData},
    {166, "DIO_DELETE_LOGO", &deleteLogo},
    {169, "DIO_LOAD_LOGO_FILE", &loadLogoFile},
    {190, "DIO_SET_QR_SIZE", &setQrSize},
    {198, "DIO_SEND_INDENTED_65", &sendIndented65},
    {199, "DIO_PRINT_QR_CODE", &printQrCode},
    {205, "DIO_LOAD_PICTURE", &loadStoredPicture},
    {206, "DIO_PRINT_STORED_PICTURE", &printStoredPicture},
    {207, "DIO_PRINT_PICTURE", &printPicture},
    {208, "DIO_PRINT_PNG_PICTURE", &printPngPicture},
    {229, "DIO_SET_BARCODE_SIZE", &setBarcodeSize},
    {242, "DIO_PRINT_RECEIPT_QR", &printReceiptQr},
};

}  // namespace zirok::so::dio::pictures
