#pragma once
// The register's picture formats, made from a loaded picture: the header
// logo (a dithered 576 × 126 monochrome BMP file) and the 1-bit raster of
// printed and stored pictures, plus the checks a PNG file passes before it is
// sent as it is.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture_loader.hpp"

namespace zirok::so {

// One byte a pixel, 1 black (a printed dot), 0 white; rows top first.
struct MonoPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> black;

    bool dot(int x, int y) const {
        return black[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)] != 0;
    }
};

inline constexpr int kLogoWidth = 576;
inline constexpr int kLogoHeight = 126;

// Black and white by Floyd–Steinberg error diffusion of the grey level.
MonoPicture ditherFloydSteinberg(const platform::PictureImage& picture);

// Black where the grey level is below the middle; no dithering. This is how
// pictures for LoadPicture and PrintPicture become 1-bit.
MonoPicture thresholdMonochrome(const platform::PictureImage& picture);

// The logo preparation: dithered, scaled to 126 rows keeping proportions
// (new width = width × 126 div height), drawn at the top and centred on a
// white 576 × 126 field; a wider picture loses equal parts at both sides.
MonoPicture prepareLogo(const platform::PictureImage& picture);

// The picture saved as a 1-bit BMP file: palette entry 0 black, 1 white,
// rows bottom up, each padded to 4 bytes. Dots past the width inside a row's
// last byte are white, so they print as nothing once inverted.
std::string monochromeBmp(const MonoPicture& picture);

// The raster the printing commands send: `widthSent` the width rounded up
// to 8, rows top first of widthSent / 8 bytes, bit 7 the leftmost dot, 1 a
// printed dot. Empty `bytes` when the picture could not be converted.
struct Raster {
    std::string bytes;
    int widthSent = 0;
    int heightSent = 0;
};

// Made from the monochrome BMP bytes of a `width` × `height` picture, inverted
// and read from the end of the file one stride at a time. Throws
// std::runtime_error when the BMP bytes are too short for the picture.
Raster invertedRaster(const std::string& bmp, int width, int height);

// A PNG file checked for PrintPngPicture.
struct PngFile {
    // 0: good; else the refusal's result (106 or 114) with its message
    // (Windows-1251).
    std::int32_t refusal = 0;
    std::string message;
    std::string bytes;
    int width = 0;
    int height = 0;
};

inline constexpr std::size_t kMaxPngBytes = 11824;

PngFile readPngForPrinting(const std::string& ansiPath);

}  // namespace zirok::so
