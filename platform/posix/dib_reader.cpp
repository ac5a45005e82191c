/*
 * Decodes BMP files, and ICO files whose entries are DIBs or PNGs, into 0xRRGGBB pixels. Bytes
 * wraps the data with little-endian reads that throw PictureLoadError at the end of the data.
 * readLayout parses a DIB's info header, colour masks and palette into a DibLayout. decodeDib then
 * either expands run-length data through expandRle or reads the rows directly, laying transparency
 * on white with onWhite. The two file decoders check their own file header first; a PNG icon entry
 * goes to decodePngBytes instead.
 */
#include "platform/posix/dib_reader.hpp"

#include <cstdint>
#include <limits>

namespace zirok::platform::posix {

namespace {

// Large enough for any picture a receipt printer takes, small enough that a
// damaged header cannot make us allocate gigabytes.
constexpr std::int64_t kMaxSide = 16384;
// At most 2048 × 2048 = 4194304 pixels in all, so a 16384-wide picture passes only when it is at
// most 256 rows high.
constexpr auto kMaxPixels = static_cast<std::int64_t>(kMaxPicturePixels);

// The header's compression codes that readLayout accepts; with kBiBitfields the colour masks are
// stored explicitly rather than implied by the depth.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

// Every decoding error ends here, with a message naming the file.
[[noreturn]] void fail(const std::string& name, const std::string& why) {
    throw PictureLoadError("Cannot read picture \"" + name + "\": " + why);
}

// Holds a reference to the caller's name string, which must outlive it. Every read checks its
// offset and throws "cut short" instead of reading past the data.
class Bytes {
  public:
    Bytes(std::string_view data, const std::string& name) : data_(data), name_(name) {}
    std::size_t size() const { return data_.size(); }
    std::uint32_t u8(std::size_t at) const { return byte(at); }
    // Little-endian: bytes 0x34 0x12 read as 0x1234.
    std::uint32_t u16(std::size_t at) const { return byte(at) | byte(at + 1) << 8; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    // Reinterprets the 32 bits as two's complement, so a top-down height such as 0xFFFFFF00 reads
    // as -256.
    std::int32_t s32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    // An offset equal to the size is allowed and gives an empty view.
    std::string_view from(std::size_t at) const {
        if (at > data_.size()) fail(name_, "the file is cut short");
        return data_.substr(at);
    }

  private:
    std::uint32_t byte(std::size_t at) const {
        if (at >= data_.size()) fail(name_, "the file is cut short");
        return static_cast<unsigned char>(data_[at]);
    }
    std::string_view data_;
    const std::string& name_;
};

// Blends each channel toward white by `alpha`, rounding to nearest through the +127. Example:
// channel 0 at alpha 128 gives (0 + 255·127 + 127) / 255 = 127.
std::uint32_t onWhite(std::uint32_t rgb, std::uint32_t alpha) {
    auto mix = [alpha](std::uint32_t c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
    return mix(rgb >> 16 & 0xFF) << 16 | mix(rgb >> 8 & 0xFF) << 8 | mix(rgb & 0xFF);
}

// The value of `mask`'s bits of `v`, scaled to 0..255.
std::uint32_t channel(std::uint32_t v, std::uint32_t mask) {
    // A zero mask means the channel is absent and reads 0. The mask's lowest set bit gives the
    // shift, and the field is scaled by its maximum: with mask 0x7C00, a field of 16 gives
    // 16·255/31 = 131, and 31 gives 255.
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    const std::uint32_t max = mask >> shift;
    return ((v & mask) >> shift) * 255 / max;
}

struct DibLayout {
    std::int64_t width = 0;
    std::int64_t height = 0;  // rows of the picture (an icon's mask excluded)
    bool topDown = false;
    // Bits per pixel.
    std::uint32_t bits = 0;
    // One of the kBi* codes; the OS/2 header has none and stays kBiRgb.
    std::uint32_t compression = kBiRgb;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::vector<std::uint32_t> palette;
    std::size_t pixelsAt = 0;  // offset of the pixel rows within the DIB
};

// `dib` starts at the info header. `bitsOffset` is where the pixels start
// relative to it, or 0 when they follow the palette.
DibLayout readLayout(const Bytes& dib, std::size_t bitsOffset, bool icon, const std::string& name) {
    // A 12-byte OS/2 header has unsigned 16-bit sizes and 3-byte palette entries. Headers of 40
    // bytes or more have signed 32-bit sizes, a compression code and a colour count at offset 32.
    // A negative height marks rows stored top first. An icon's height counts the AND mask too, so
    // it is halved.
    DibLayout l;
    const std::uint32_t headerSize = dib.u32(0);
    std::size_t paletteEntry = 4;
    if (headerSize == 12) {  // the old OS/2 core header
        l.width = dib.u16(4);
        l.height = dib.u16(6);
        l.bits = dib.u16(10);
        paletteEntry = 3;
    } else if (headerSize >= 40) {
        l.width = dib.s32(4);
        l.height = dib.s32(8);
        l.bits = dib.u16(14);
        l.compression = dib.u32(16);
    } else {
        fail(name, "unknown bitmap header");
    }
    if (l.height < 0) {
        l.topDown = true;
        l.height = -l.height;
    }
    if (icon) l.height /= 2;  // the AND mask follows the picture
    // Example: 100 × 100 passes; 0 × 10 fails, and so does 3000 × 3000, which is under kMaxSide on
    // each side but over kMaxPixels in area.
    if (l.width <= 0 || l.height <= 0 || l.width > kMaxSide || l.height > kMaxSide ||
        l.width * l.height > kMaxPixels) {
        fail(name, "bad picture size");
    }
    // Run-length coding is accepted only with its matching depth, RLE8 with 8 bits and RLE4 with
    // 4.
    const bool rle =
        (l.compression == kBiRle8 && l.bits == 8) || (l.compression == kBiRle4 && l.bits == 4);
    if (l.compression != kBiRgb && l.compression != kBiBitfields && !rle) {
        fail(name, "compressed bitmaps are not supported");
    }
    if (rle && l.topDown) fail(name, "a compressed bitmap cannot run top down");
    std::size_t at = headerSize;
    if (l.bits == 16 || l.bits == 32) {
        // The three masks sit at offset 40 either way. In a 40-byte header they follow it, so the
        // palette or pixels start 12 bytes later. Larger headers hold them inside and carry an
        // alpha mask at 52.
        if (l.compression == kBiBitfields) {
            for (int i = 0; i < 3; ++i)
                l.masks[i] = dib.u32(headerSize == 40 ? at + 4 * i : 40 + 4 * i);
            if (headerSize >= 56) l.masks[3] = dib.u32(52);
            if (headerSize == 40) at += 12;
        } else if (l.bits == 16) {
            // Without explicit masks, 16 bits means 5-5-5 and 32 bits means 8-8-8. Only an icon
            // reads the top byte of a 32-bit pixel as alpha.
            l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
        } else {
            l.masks[0] = 0xFF0000, l.masks[1] = 0xFF00, l.masks[2] = 0xFF;
            if (icon) l.masks[3] = 0xFF000000;
        }
    } else if (l.bits == 1 || l.bits == 4 || l.bits == 8) {
        // A colour count of 0 or above 2^bits means a full palette. Example: 4 bits with count 0
        // reads 16 entries of 4 bytes, so pixels start at 40 + 64 = 104.
        std::uint32_t colours = headerSize >= 40 ? dib.u32(32) : 0;
        if (colours == 0 || colours > (1u << l.bits)) colours = 1u << l.bits;
        for (std::uint32_t i = 0; i < colours; ++i, at += paletteEntry) {
            // Entries are stored blue, green, red; this packs them as 0xRRGGBB.
            l.palette.push_back(dib.u8(at + 2) << 16 | dib.u8(at + 1) << 8 | dib.u8(at));
        }
    } else if (l.bits != 24) {
        fail(name, "unsupported colour depth " + std::to_string(l.bits));
    }
    // A BMP's file header gives the pixel offset; icons pass 0, so their pixels follow the palette
    // or masks directly.
    l.pixelsAt = bitsOffset != 0 ? bitsOffset : at;
    return l;
}

// Rows are padded to whole 32-bit words: 3 pixels of 24 bits take 12 bytes, and 10 pixels of 1 bit
// take 4.
std::size_t strideOf(std::int64_t width, std::uint32_t bits) {
    return static_cast<std::size_t>((width * bits + 31) / 32 * 4);
}

// A run-length encoded bitmap (8 or 4 bits a pixel) as one palette index a
// pixel, rows top first. Pixels the runs skip or never reach keep index 0;
// runs past the picture's edge are dropped, and the data ending early ends
// the picture, as the Windows loader takes such files.
std::vector<std::uint8_t> expandRle(const Bytes& dib, const DibLayout& l) {
    // Reads (count, value) byte pairs. A nonzero count repeats the value, and at 4 bits alternates
    // its high and low nibbles, so (5, 0x12) gives 1 2 1 2 1. A zero count makes the value an
    // escape: 0 ends the row, 1 ends the picture, 2 moves by the next two bytes, and any other
    // value is that many literal pixels. `put` advances x even past the edge, so the rest of an
    // overlong row is dropped.
    const auto width = static_cast<std::size_t>(l.width);
    const auto height = static_cast<std::size_t>(l.height);
    std::vector<std::uint8_t> indices(width * height, 0);
    const bool four = l.bits == 4;
    std::size_t x = 0;
    std::size_t y = 0;  // from the bottom row
    const auto put = [&](std::uint32_t index) {
        if (x < width && y < height)
            indices[(height - 1 - y) * width + x] = static_cast<std::uint8_t>(index);
        ++x;
    };
    std::size_t at = l.pixelsAt;
    // Stops once fewer than two bytes remain for another pair.
    while (at + 1 < dib.size() && y < height) {
        const std::uint32_t count = dib.u8(at);
        const std::uint32_t value = dib.u8(at + 1);
        at += 2;
        if (count > 0) {
            for (std::uint32_t i = 0; i < count; ++i)
                put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 1 >= dib.size()) break;
            x += dib.u8(at);
            y += dib.u8(at + 1);
            at += 2;
        } else {
            // Literal pixels, their bytes padded to a whole 16-bit word.
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (at + bytes > dib.size()) break;
            for (std::uint32_t i = 0; i < value; ++i) {
                const std::uint32_t byte = dib.u8(at + (four ? i / 2 : i));
                put(four ? (i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
            }
            // Example: a 4-bit literal of 5 pixels uses 3 bytes, and padding makes it 4.
            at += bytes + bytes % 2;
        }
    }
    return indices;
}

// Whether a picture with an alpha channel uses it: one whose every pixel has
// alpha 0 was written by a program that knew none, and shows (as Windows
// shows it) by its mask, or whole when it has none.
bool alphaInUse(const Bytes& dib, const DibLayout& l, std::size_t stride) {
    // Called only after decodeDib has checked that all pixel rows lie in the data.
    if (l.masks[3] == 0) return false;
    for (std::int64_t row = 0; row < l.height; ++row) {
        const std::size_t rowAt = l.pixelsAt + static_cast<std::size_t>(row) * stride;
        for (std::int64_t x = 0; x < l.width; ++x) {
            const auto px = static_cast<std::size_t>(x);
            const std::uint32_t v =
                l.bits == 16 ? dib.u16(rowAt + px * 2) : dib.u32(rowAt + px * 4);
            if ((v & l.masks[3]) != 0) return true;
        }
    }
    return false;
}

// Run-length pictures map each index through the palette; an index outside the palette gives
// black. For the others, the whole extent is checked first, covering the pixel rows and, for an
// icon, its 1-bit mask rows. A bottom-up file's last stored row becomes the first image row. An
// icon with no alpha in use makes pixels white where its mask bit is set.
PictureImage decodeDib(const Bytes& dib, std::size_t bitsOffset, bool icon,
                       const std::string& name) {
    DibLayout l = readLayout(dib, bitsOffset, icon, name);
    const bool rle = l.compression == kBiRle8 || l.compression == kBiRle4;
    if (rle) {
        const std::vector<std::uint8_t> indices = expandRle(dib, l);
        PictureImage image;
        image.width = static_cast<int>(l.width);
        image.height = static_cast<int>(l.height);
        image.pixels.resize(indices.size());
        for (std::size_t i = 0; i < indices.size(); ++i)
            image.pixels[i] = indices[i] < l.palette.size() ? l.palette[indices[i]] : 0;
        return image;
    }
    const std::size_t stride = strideOf(l.width, l.bits);
    const std::size_t maskStride = strideOf(l.width, 1);
    const std::size_t maskAt = l.pixelsAt + stride * static_cast<std::size_t>(l.height);
    // Checked once here so the loops below need no bounds checks.
    const std::size_t needed =
        maskAt + (icon ? maskStride * static_cast<std::size_t>(l.height) : 0);
    // Covers every read in the loops below.
    if (needed > dib.size()) fail(name, "the file is cut short");
    // A 32-bit picture whose alpha is all zero falls back to its mask, or shows opaque.
    if (!alphaInUse(dib, l, stride)) l.masks[3] = 0;

    PictureImage image;
    image.width = static_cast<int>(l.width);
    image.height = static_cast<int>(l.height);
    image.pixels.resize(static_cast<std::size_t>(l.width * l.height));
    for (std::int64_t y = 0; y < l.height; ++y) {
        const std::int64_t row = l.topDown ? y : l.height - 1 - y;
        const std::size_t rowAt = l.pixelsAt + static_cast<std::size_t>(row) * stride;
        const std::size_t maskRowAt = maskAt + static_cast<std::size_t>(row) * maskStride;
        for (std::int64_t x = 0; x < l.width; ++x) {
            std::uint32_t rgb = 0;
            std::uint32_t alpha = 255;
            const auto px = static_cast<std::size_t>(x);
            switch (l.bits) {
                case 1:
                case 4:
                case 8: {
                    // Pixels are packed most significant bits first: at 4 bits, pixel 1 sits in
                    // bits 0..3 of byte 0 (shift 8 - 4 - 4 = 0); at 1 bit, pixel 3 is shifted
                    // right by 4.
                    const std::size_t bit = px * l.bits;
                    const std::uint32_t index =
                        dib.u8(rowAt + bit / 8) >> (8 - l.bits - bit % 8) & ((1u << l.bits) - 1);
                    rgb = index < l.palette.size() ? l.palette[index] : 0;
                    break;
                }
                case 16:
                case 32: {
                    const std::uint32_t v =
                        l.bits == 16 ? dib.u16(rowAt + px * 2) : dib.u32(rowAt + px * 4);
                    rgb = channel(v, l.masks[0]) << 16 | channel(v, l.masks[1]) << 8 |
                          channel(v, l.masks[2]);
                    if (l.masks[3] != 0) alpha = channel(v, l.masks[3]);
                    break;
                }
                default:  // 24
                    // 24-bit pixels are stored blue, green, red.
                    rgb = dib.u8(rowAt + px * 3 + 2) << 16 | dib.u8(rowAt + px * 3 + 1) << 8 |
                          dib.u8(rowAt + px * 3);
            }
            // A set bit in the AND mask makes the pixel transparent, which onWhite turns into
            // white.
            if (icon && l.masks[3] == 0 && (dib.u8(maskRowAt + px / 8) >> (7 - px % 8) & 1)) {
                alpha = 0;
            }
            image.pixels[static_cast<std::size_t>(y * l.width + x)] =
                alpha == 255 ? rgb : onWhite(rgb, alpha);
        }
    }
    return image;
}

}  // namespace

PictureImage decodeBmpFile(std::string_view bytes, const std::string& name) {
    const Bytes file(bytes, name);
    // The 14-byte file header starts with "BM" and holds the pixel offset at byte 10.
    if (file.size() < 14 || bytes.substr(0, 2) != "BM") fail(name, "not a BMP file");
    const std::uint32_t bitsAt = file.u32(10);
    // The pixel offset must lie past the smallest, 12-byte, info header and inside the file. The
    // DIB view starts at 14, so 54 becomes a pixel offset of 40.
    if (bitsAt < 14 + 12 || bitsAt > bytes.size()) fail(name, "bad pixel offset");
    return decodeDib(Bytes(file.from(14), name), bitsAt - 14, false, name);
}

PictureImage decodeIcoFile(std::string_view bytes, const std::string& name) {
    const Bytes file(bytes, name);
    // The directory has a reserved 0, type 1 and an entry count; other types are refused.
    if (file.size() < 6 || file.u16(0) != 0 || file.u16(2) != 1) fail(name, "not an ICO file");
    const std::uint32_t count = file.u16(4);
    if (count == 0) fail(name, "the icon holds no picture");
    // The largest picture, the deepest of equal ones: what prints best.
    std::size_t best = 0;
    std::uint64_t bestScore = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
        // A width or height byte of 0 means 256.
        const std::uint64_t w = file.u8(entry) == 0 ? 256 : file.u8(entry);
        const std::uint64_t h = file.u8(entry + 1) == 0 ? 256 : file.u8(entry + 1);
        // Area shifted left by 8, ORed with the low byte of the depth, so area decides and depth
        // breaks ties. A 32×32 picture at 32 bits scores 262176; 48×48 at 8 bits scores 589832 and
        // wins. Ties keep the earlier entry. Entries past the end of the file throw.
        const std::uint64_t score = (w * h) << 8 | (file.u16(entry + 6) & 0xFF);
        if (i == 0 || score > bestScore) best = entry, bestScore = score;
    }
    const std::uint32_t size = file.u32(best + 8);
    const std::uint32_t offset = file.u32(best + 12);
    // Written as a subtraction so a huge offset plus size cannot overflow.
    if (offset >= bytes.size() || size > bytes.size() - offset) fail(name, "the file is cut short");
    const std::string_view image = bytes.substr(offset, size);
    // Entries starting with the PNG signature are decoded as PNG; others are DIBs with an AND mask
    // and no file header.
    if (image.substr(0, 4) == "\x89PNG") return decodePngBytes(image, name);
    return decodeDib(Bytes(image, name), 0, true, name);
}

}  // namespace zirok::platform::posix
