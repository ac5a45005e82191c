/*
 * Turns a loaded colour picture into the register's monochrome forms and checks PNG files before
 * they are sent. greyOf gives each pixel a grey level. ditherFloydSteinberg or thresholdMonochrome
 * make a MonoPicture of one byte a dot. prepareLogo scales a dithered picture onto the fixed logo
 * field. monochromeBmp writes any MonoPicture as a 1-bit BMP, and invertedRaster reads such BMP
 * bytes back as the top-first raster the printing commands send. readPngForPrinting reads a file
 * of at most kMaxPngBytes and takes its size from the header; it refuses a bad file with a result
 * code and a Windows-1251 message.
 */
#include "service-object/picture_bytes.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/files.hpp"
#include "platform/windows1251_literal.hpp"

namespace zirok::so {

namespace {

using platform::Windows1251Literal;

constexpr Windows1251Literal kTooLarge{u8"Размер изображения больше 11824 байт"};
constexpr Windows1251Literal kBadFormat{u8"Некорректный формат изображения"};
constexpr Windows1251Literal kReadError{u8"Ошибка при чтении изображения"};

// Refusal results put in PngFile.refusal: kIllegal for a file too large or not recognised as PNG,
// kExtended for one that cannot be read or is cut short.
constexpr std::int32_t kIllegal = 106;
constexpr std::int32_t kExtended = 114;

// ITU-R BT.601 weights in thousandths: the eye's idea of grey.
int greyOf(std::uint32_t rgb) {
    const int r = static_cast<int>(rgb >> 16 & 0xFF);
    const int g = static_cast<int>(rgb >> 8 & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    // The +500 rounds to the nearest level: pure red 0xFF0000 gives (76245 + 500) / 1000 = 76, and
    // white gives 255.
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

MonoPicture blank(int width, int height) {
    MonoPicture mono;
    mono.width = width;
    mono.height = height;
    // Every dot starts white (0); the size_t product keeps a large picture from overflowing int.
    mono.black.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return mono;
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}

}  // namespace

MonoPicture ditherFloydSteinberg(const platform::PictureImage& picture) {
    const int w = picture.width;
    const int h = picture.height;
    MonoPicture mono = blank(w, h);
    if (w <= 0 || h <= 0) return mono;
    // Errors of the current and the next row, with a spare cell at each end
    // so the neighbours need no edge tests. Sixteenths, in integers.
    std::vector<int> current(static_cast<std::size_t>(w) + 2, 0);
    std::vector<int> next(static_cast<std::size_t>(w) + 2, 0);
    for (int y = 0; y < h; ++y) {
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            const auto cell = static_cast<std::size_t>(x) + 1;
            // Grey is scaled to sixteenths and the carried error added: grey 100 with no error
            // gives 1600, below 2048, so the dot is black.
            const int wanted = greyOf(picture.at(x, y)) * 16 + current[cell];
            const bool black = wanted < 128 * 16;
            // The error goes back to whole grey levels, truncated toward zero; in the example it
            // is 100. Its 7 + 3 + 5 + 1 = 16 sixteenths pass it on in full: 700 to the right, 300,
            // 500 and 100 to the row below.
            const int error = (wanted - (black ? 0 : 255 * 16)) / 16;
            mono.black[static_cast<std::size_t>(y) * w + x] = black ? 1 : 0;
            current[cell + 1] += error * 7;
            next[cell - 1] += error * 3;
            next[cell] += error * 5;
            next[cell + 1] += error * 1;
        }
        // The next row's errors become current; the old row is reused as next and zeroed at the
        // top of the loop.
        std::swap(current, next);
    }
    return mono;
}

MonoPicture thresholdMonochrome(const platform::PictureImage& picture) {
    MonoPicture mono = blank(picture.width, picture.height);
    for (std::size_t i = 0; i < mono.black.size(); ++i) {
        mono.black[i] = greyOf(picture.pixels[i]) < 128 ? 1 : 0;
    }
    return mono;
}

MonoPicture prepareLogo(const platform::PictureImage& picture) {
    MonoPicture logo = blank(kLogoWidth, kLogoHeight);
    if (picture.width <= 0 || picture.height <= 0) return logo;
    const MonoPicture dithered = ditherFloydSteinberg(picture);
    const std::int64_t scaledWidth =
        static_cast<std::int64_t>(picture.width) * kLogoHeight / picture.height;
    const std::int64_t left = (kLogoWidth - scaledWidth) / 2;
    // Only the columns that land on the field are drawn.
    const std::int64_t firstColumn = std::max<std::int64_t>(0, left);
    // When the picture is so narrow that scaledWidth is 0, left is 288 and firstColumn equals
    // endColumn, so the division below never runs.
    const std::int64_t endColumn = std::min<std::int64_t>(kLogoWidth, left + scaledWidth);
    for (int y = 0; y < kLogoHeight; ++y) {
        const int sourceY =
            static_cast<int>(static_cast<std::int64_t>(y) * picture.height / kLogoHeight);
        for (std::int64_t x = firstColumn; x < endColumn; ++x) {
            // The column's offset from the scaled picture's left edge is mapped back
            // proportionally; x < left + scaledWidth keeps sourceX below the width.
            const int sourceX = static_cast<int>((x - left) * picture.width / scaledWidth);
            logo.black[static_cast<std::size_t>(y) * kLogoWidth + static_cast<std::size_t>(x)] =
                dithered.black[static_cast<std::size_t>(sourceY) * picture.width + sourceX];
        }
    }
    return logo;
}

std::string monochromeBmp(const MonoPicture& picture) {
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(picture.width + 7) / 8;
    // Example: width 576 gives 72 bytes a row and a stride of 72; width 10 gives 2 bytes padded to
    // a stride of 4.
    const std::uint32_t stride = (rowBytes + 3) / 4 * 4;
    const std::uint32_t pixels = stride * static_cast<std::uint32_t>(picture.height);
    // File header, info header and the two 4-byte palette entries.
    constexpr std::uint32_t kHeaders = 14 + 40 + 8;
    std::string bmp;
    bmp.reserve(kHeaders + pixels);
    bmp += "BM";
    // File size, then the reserved word, then the offset at which the pixel rows begin.
    put32(bmp, kHeaders + pixels);
    put32(bmp, 0);
    put32(bmp, kHeaders);
    put32(bmp, 40);
    put32(bmp, static_cast<std::uint32_t>(picture.width));
    put32(bmp, static_cast<std::uint32_t>(picture.height));
    put16(bmp, 1);  // planes
    put16(bmp, 1);  // bits a pixel
    put32(bmp, 0);  // no compression
    put32(bmp, pixels);
    put32(bmp, 3780);  // 96 dots an inch, in dots a metre
    put32(bmp, 3780);
    // Colours used and colours important: both palette entries.
    put32(bmp, 2);
    put32(bmp, 2);
    put32(bmp, 0x00000000);  // 0 black
    put32(bmp, 0x00FFFFFF);  // 1 white
    const std::size_t headerEnd = bmp.size();
    // Every bit starts white (1); padding bytes after a row stay 0.
    bmp.resize(headerEnd + pixels, '\0');
    for (int y = 0; y < picture.height; ++y) {
        char* row =
            bmp.data() + headerEnd + static_cast<std::size_t>(picture.height - 1 - y) * stride;
        std::fill(row, row + rowBytes, static_cast<char>(0xFF));
        const std::uint8_t* dots =
            picture.black.data() + static_cast<std::size_t>(y) * picture.width;
        for (int x = 0; x < picture.width; ++x) {
            // Bit 7 is the leftmost dot; clearing a bit selects palette entry 0, black.
            if (dots[x]) row[x / 8] = static_cast<char>(row[x / 8] & ~(0x80 >> (x % 8)));
        }
    }
    return bmp;
}

Raster invertedRaster(const std::string& bmp, int width, int height) {
    if (width <= 0 || height <= 0) throw std::runtime_error("empty picture");
    const std::size_t w8 = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t stride = (w8 + 3) / 4 * 4;
    // Rows are taken from the end of the buffer, so a whole BMP file with its headers in front
    // passes. The check only makes sure `height` strides are there.
    if (bmp.size() < stride * static_cast<std::size_t>(height)) {
        throw std::runtime_error("bitmap shorter than the picture");
    }
    Raster raster;
    // Example: width 10 gives w8 = 2 and widthSent 16; the six extra dots were written white, so
    // inverted they print nothing.
    raster.widthSent = static_cast<int>(w8 * 8);
    raster.heightSent = height;
    raster.bytes.resize(w8 * static_cast<std::size_t>(height));
    for (std::size_t r = 0; r < static_cast<std::size_t>(height); ++r) {
        // Top row r is the (r + 1)-th stride counted from the end, because the BMP stores rows
        // bottom up; stride padding past w8 is skipped.
        const char* from = bmp.data() + bmp.size() - stride * (r + 1);
        // Inverting turns BMP white (1) into 0 and black (0) into 1, a printed dot.
        for (std::size_t i = 0; i < w8; ++i) raster.bytes[r * w8 + i] = static_cast<char>(~from[i]);
    }
    return raster;
}

PngFile readPngForPrinting(const std::string& ansiPath) {
    PngFile png;
    // Nothing past the most the register takes is read: the size refuses a
    // larger file before its bytes would fill memory.
    platform::BoundedRead read = platform::readFileUpTo(ansiPath, kMaxPngBytes);
    if (read.tooLarge) {
        png.refusal = kIllegal;
        png.message = kTooLarge;
        return png;
    }
    std::optional<std::string>& bytes = read.bytes;
    if (!bytes) {
        png.refusal = kExtended;
        png.message = kReadError;
        return png;
    }
    // Byte 0 is not looked at: the three letters identify the format.
    if (bytes->size() < 4 || bytes->substr(1, 3) != "PNG") {
        png.refusal = kIllegal;
        png.message = kBadFormat;
        return png;
    }
    if (bytes->size() < 24) {  // the header's size fields are missing
        png.refusal = kExtended;
        png.message = kReadError;
        return png;
    }
    auto at = [&](std::size_t i) { return static_cast<unsigned char>((*bytes)[i]); };
    // Only the low two bytes of the PNG header's big-endian 32-bit width (offset 16) and height
    // (offset 20) are read. Example: bytes 0x02, 0x40 give 576.
    png.width = at(18) * 256 + at(19);
    png.height = at(22) * 256 + at(23);
    // The file's bytes go out unchanged, to be sent as they are.
    png.bytes = std::move(*bytes);
    return png;
}

}  // namespace zirok::so
