#pragma once
// What the register prints as dots, drawn as PNG files beside the text tape:
// pictures, the logo, barcodes and QR codes. The tape line names the file,
// so a person (or a decoder) can look at what was printed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/register_state.hpp"

namespace zirok::emulator {

// One byte a dot, 1 black; rows top first.
struct Drawing {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> black;
};

// A QR code of the text (byte mode, medium error correction, the smallest
// version that holds it), `module` dots a module, with its quiet zone of four
// modules; nothing when it does not fit any version.
std::optional<Drawing> drawQrCode(std::string_view data, int module);

// A linear barcode in the register's symbology numbering (0 UPC-A, 1 UPC-E,
// 2 EAN-13, 3 EAN-8, 4 Code 39, 5 ITF, 6 Codabar, 9 Code 128; 8 is a QR code),
// `module` dots the narrowest bar and `height` dots tall, with its quiet zone;
// nothing when the symbology cannot hold the data as it was given.
std::optional<Drawing> drawBarcode(int symbology, std::string_view data, int module, int height);

// The text a QR code carries, as UTF-8. The register keeps texts in code page
// 866, but hosts also send QR texts as UTF-8; bytes that read as UTF-8 of
// characters the code page has are taken as such, anything else as code page 866.
std::string qrText(std::string_view data);

// A raster as the printing commands carry it.
Drawing drawRaster(const Picture& picture);

// A 1-bit BMP file as the logo is loaded; nothing when it is not one.
std::optional<Drawing> drawMonochromeBmp(std::string_view bmp);

// Where the drawings go. An empty folder keeps no files.
void usePictureFolder(RegisterState& state, const std::string& folder, const std::string& shownAs);

// Saves the drawing (with a white margin) as the next numbered PNG and gives
// the text for the tape line, " → tape/0007.png"; empty when no folder is set
// or the file could not be written.
std::string keepDrawing(RegisterState& state, const Drawing& drawing);
// A PNG file the register received, kept as it came.
std::string keepPngFile(RegisterState& state, std::string_view png);

}  // namespace zirok::emulator
