// DirectIO commands of the picture group: the logo, stored and printed
// pictures, PNG files, barcode and QR sizes and QR printing.
#include "service-object/directio_pictures.hpp"

#include <optional>
#include <string>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/files.hpp"
#include "platform/picture_loader.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands/pictures.hpp"
#include "protocol/commands/printing.hpp"
#include "protocol/stored_documents.hpp"
#include "protocol/text_helpers.hpp"
#include "service-object/picture_bytes.hpp"

namespace zirok::so::dio::pictures {

namespace {

using platform::Windows1251Literal;
using protocol::Result;
namespace result = protocol::result;

// These literals are result texts; kFile and kNotFound enclose the path in loadLogoFile's message
// for a missing file.
constexpr Windows1251Literal kShiftOpen{u8"Операция возможно только при закрытой смене"};
constexpr Windows1251Literal kLogoTransfer{u8"Ошибка передачи логотипа"};
constexpr Windows1251Literal kLogoDelete{u8"Ошибка удаления логотипа"};
constexpr Windows1251Literal kFile{u8"Файл \""};
constexpr Windows1251Literal kNotFound{u8"\" не найден"};
constexpr Windows1251Literal kQrSize{u8"Не верный размер QR кода, допустимые значения от 2 до 8"};
constexpr Windows1251Literal kIndent{u8"Не верный размер отступа, допустимые значения от 1 до 20"};
constexpr Windows1251Literal kPictureRead{u8"Ошибка при чтении изображения"};

// printReceiptQr sends kPrintableWidthDots minus the QR's size in dots as one field and
// kQrSizeModule as another. For example, a 200-dot QR gives 370.
constexpr int kPrintableWidthDots = 570;
constexpr int kQrSizeModule = 5;

// refuse always returns result. Each optional that is present is written to call.results, and an
// absent one leaves that field as it was.
struct Refusal {
    std::int32_t result;
    std::optional<std::int32_t> resultCode;
    std::optional<std::int32_t> extended;
    std::optional<std::int32_t> level;
};

// The forms this group records itself; the message goes to both texts.
std::int32_t refuse(Call& call, const Refusal& r, std::string_view text) {
    // The text is set on every refusal, whichever optional fields are given.
    call.refused = true;
    if (r.resultCode) call.results.setCode(*r.resultCode);
    if (r.extended) call.results.setExtended(*r.extended);
    if (r.level) call.results.setLevel(*r.level);
    call.results.setText(text);
    return r.result;
}

std::int32_t orError(Call& call, Result code) {
    return code == result::Ok ? opos::SUCCESS : call.so.GetSystemError(code);
}

// A value outside 0..last becomes 0, so alignment(5, 2) is 0 and alignment(1, 2) is 1;
// printReceiptQr allows up to 6.
int alignment(std::int32_t value, int last) {
    return value >= 0 && value <= last ? value : 0;
}

// Only exactly 1 counts as open here.
bool shiftOpen(Call& call) {
    return call.so.props().number(pidx::FptrDayOpened) == 1;
}

// A picture file the platform cannot read fails the call as a call; the
// trace says why, for the technician.
platform::PictureImage loadPicture(Call& call, const std::string& path) {
    // The load error is logged and rethrown as CallFailure with the same message, so it fails the
    // call as a call failure, not as a PictureLoadError.
    try {
        return platform::loadPictureFile(path);
    } catch (const platform::PictureLoadError& e) {
        call.so.logError(e.what());
        throw CallFailure(e.what());
    }
}

// getInvertImage: the picture as the printing raster; empty on failure.
Raster invertImage(Call& call, const platform::PictureImage& picture) {
    // The picture is thresholded to monochrome, made a BMP and inverted into a raster of the
    // picture's size. Any std::exception on the way is logged and yields an empty raster, which
    // callers test through bytes.
    try {
        return invertedRaster(monochromeBmp(thresholdMonochrome(picture)), picture.width,
                              picture.height);
    } catch (const std::exception&) {
        call.so.logError("getInvertImage exception!");
        return {};
    }
}

}  // namespace

std::int32_t loadLogoData(Call& call) {
    // Logo changes are refused while the shift is open. Here 106 goes to both the result code and
    // the extended code, whereas loadLogoFile records E_EXTENDED as its result code.
    if (shiftOpen(call))
        return refuse(call, {opos::E_EXTENDED, 106, 106, fptr::EL_BLOCKED}, kShiftOpen);
    // The argument text goes as the logo data unchanged; any failure refuses with E_FAILURE and
    // kLogoTransfer instead of mapping the register's code.
    if (protocol::LoadLogo(call.session, argumentText(call)) != result::Ok) {
        return refuse(call, {opos::E_FAILURE, opos::E_FAILURE, {}, {}}, kLogoTransfer);
    }
    return opos::SUCCESS;
}

std::int32_t deleteLogo(Call& call) {
    if (shiftOpen(call))
        return refuse(call, {opos::E_EXTENDED, 106, 106, fptr::EL_BLOCKED}, kShiftOpen);
    if (protocol::DeleteLogo(call.session) != result::Ok) {
        return refuse(call, {opos::E_FAILURE, opos::E_FAILURE, {}, {}}, kLogoDelete);
    }
    return opos::SUCCESS;
}

std::int32_t loadLogoFile(Call& call) {
    if (shiftOpen(call)) {
        return refuse(call, {opos::E_EXTENDED, opos::E_EXTENDED, 106, fptr::EL_BLOCKED},
                      kShiftOpen);
    }
    const std::string path = argumentText(call);
    // One refusal form serves both the missing file and the failed transfer.
    const Refusal failed{opos::E_EXTENDED, opos::E_EXTENDED, opos::E_FAILURE, fptr::EL_RECOVERABLE};
    // A missing path refuses with the file message; a file that exists but cannot be read fails
    // through loadPicture's CallFailure instead.
    if (!platform::fileExists(path)) {
        return refuse(call, failed,
                      std::string(kFile.view()) + path + std::string(kNotFound.view()));
    }
    // prepareLogo shapes the loaded picture before it becomes the monochrome BMP sent by LoadLogo.
    const std::string bmp = monochromeBmp(prepareLogo(loadPicture(call, path)));
    if (protocol::LoadLogo(call.session, bmp) != result::Ok) {
        return refuse(call, failed, kLogoTransfer);
    }
    return opos::SUCCESS;
}

std::int32_t setQrSize(Call& call) {
    // The size is only stored in the options; printQrCode sends it later.
    if (call.data < 2 || call.data > 8) return badParameter(call, kQrSize);
    call.options.qrCodeSize = call.data;
    return opos::SUCCESS;
}

std::int32_t sendIndented65(Call& call) {
    if (call.data < 1 || call.data > 20) {
        return refuse(call, {opos::E_EXTENDED, opos::E_ILLEGAL, {}, fptr::EL_RECOVERABLE}, kIndent);
    }
    // For data 5 the layout is "0", FS, "0", FS, "5". It is sent before and after the argument,
    // and only the middle command's result is returned.
    const std::string layout =
        std::string("0") + protocol::FS + "0" + protocol::FS + std::to_string(call.data);
    protocol::Command65(call.session, layout);
    const Result code = protocol::Command65(call.session, argumentText(call));
    protocol::Command65(call.session, layout);
    return call.so.GetSystemError(code);
}

std::int32_t printQrCode(Call& call) {
    // The fields are "1", then the stored size (2..8 once setQrSize has run), then the argument
    // text.
    const std::string text = std::string("1") + protocol::FS +
                             std::to_string(call.options.qrCodeSize) + protocol::FS +
                             argumentText(call);
    return call.so.GetSystemError(protocol::Command66(call.session, text));
}

std::int32_t loadStoredPicture(Call& call) {
    // The raster's widthSent and heightSent are sent, not the picture's own size, and call.data
    // goes to LoadPicture. An empty raster refuses as illegal with kPictureRead.
    const platform::PictureImage picture = loadPicture(call, argumentText(call));
    call.so.logInfo("Picture loaded");
    const Raster raster = invertImage(call, picture);
    if (raster.bytes.empty()) return illegal(call, kPictureRead);
    return call.so.GetSystemError(protocol::LoadPicture(
        call.session, raster.widthSent, raster.heightSent, call.data, raster.bytes));
}

std::int32_t printStoredPicture(Call& call) {
    // The slot comes from the argument text and is 0 when unreadable; the alignment comes from
    // data and falls to 0 outside 0..2.
    const auto slot = wholeNumber(argumentText(call)).value_or(0);
    return call.so.GetSystemError(protocol::PrintStoredPicture(
        call.session, alignment(call.data, 2), static_cast<int>(slot)));
}

std::int32_t printPicture(Call& call) {
    const platform::PictureImage picture = loadPicture(call, argumentText(call));
    call.so.logInfo("Picture loaded");
    const Raster raster = invertImage(call, picture);
    // This refusal records E_EXTENDED as both result and result code; an Ok print skips
    // GetSystemError through orError.
    if (raster.bytes.empty()) {
        return refuse(call, {opos::E_EXTENDED, opos::E_EXTENDED, {}, {}}, kPictureRead);
    }
    return orError(call, protocol::PrintPicture(call.session, raster.widthSent, raster.heightSent,
                                                alignment(call.data, 2), raster.bytes));
}

std::int32_t printPngPicture(Call& call) {
    const PngFile png = readPngForPrinting(argumentText(call));
    // A nonzero refusal from readPngForPrinting becomes the call's result with its message, and
    // only an E_EXTENDED refusal logs the raster line.
    if (png.refusal != 0) {
        if (png.refusal == opos::E_EXTENDED) call.so.logError("getInvertImage exception!");
        return refuse(call, {png.refusal, opos::E_EXTENDED, {}, {}}, png.message);
    }
    return call.so.GetSystemError(protocol::PrintPngPicture(call.session, png.width, png.height,
                                                            alignment(call.data, 2), png.bytes));
}

std::int32_t setBarcodeSize(Call& call) {
    // Width and height apply independently. An out-of-range value is skipped without error, and
    // the call always succeeds. An unreadable height defaults to 50 and so is set; data 0 with
    // "300" changes nothing.
    if (call.data >= 1 && call.data <= 8) {
        call.options.barcodeWidth = call.data;
        call.so.logInfo("New BarcodeWidth = " + std::to_string(call.data));
    }
    const auto height = wholeNumber(argumentText(call)).value_or(50);
    if (height >= 1 && height <= 255) {
        call.options.barcodeHeight = static_cast<std::int32_t>(height);
        call.so.logInfo("New BarcodeHight = " + std::to_string(height));
    }
    return opos::SUCCESS;
}

std::int32_t printReceiptQr(Call& call) {
    std::string check;
    // The receipt's check string is read first, then its QR size in dots from the answer's field
    // 0; either failure ends the call.
    Result code = protocol::ReceiptCheckString(call.session, check);
    if (code != result::Ok) return call.so.GetSystemError(code);
    call.so.logInfo("QR string = " + check);
    protocol::FrameBuffer answer{};
    code = protocol::GetQrSize(call.session, check, answer);
    if (code != result::Ok) return call.so.GetSystemError(code);
    const std::int64_t dots = protocol::answerInteger(answer, 0);
    call.so.logInfo("QR size in dots = " + std::to_string(dots));
    const char fs = protocol::FS;
    // The fields are: alignment 0..6, the module size, "0", the remaining width, the argument
    // text, an empty field, then the check string.
    const std::string text =
        std::to_string(alignment(call.data, 6)) + fs + std::to_string(kQrSizeModule) + fs + "0" +
        fs + std::to_string(kPrintableWidthDots - dots) + fs + argumentText(call) + fs + fs + check;
    return call.so.GetSystemError(protocol::Command66(call.session, text));
}

}  // namespace zirok::so::dio::pictures
