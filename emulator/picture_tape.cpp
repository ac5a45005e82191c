#include "emulator/picture_tape.hpp"

#include <png.h>
#include <qrencode.h>
#include <zint.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "emulator/cp866_text.hpp"

namespace zirok::emulator {

namespace {

constexpr int kMargin = 16;  // white around every drawing: decoders want a quiet zone
constexpr std::size_t kMaxBmp = 4 * 1024 * 1024;

constexpr int kQrQuietModules = 4;
constexpr int kLinearQuietModules = 10;

bool allIn(std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

constexpr std::string_view kDigits = "0123456789";

// The check digit of an EAN/UPC number: weights 3 and 1 from the right.
char gtinCheckDigit(std::string_view body) {
    int sum = 0;
    int weight = 3;
    for (auto digit = body.rbegin(); digit != body.rend(); ++digit) {
        sum += (*digit - '0') * weight;
        weight = 4 - weight;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The full EAN/UPC number of `length` digits. A shorter number gets zeros in
// front (the value a GTIN keeps when it is widened) and its check digit; a
// full-length one must carry the right check digit, since drawing a
// corrected one would print a code for another product.
std::optional<std::string> gtin(std::string_view data, std::size_t length) {
    if (!allIn(data, kDigits) || data.size() > length) return std::nullopt;
    if (data.size() == length) {
        if (gtinCheckDigit(data.substr(0, length - 1)) != data.back()) return std::nullopt;
        return std::string(data);
    }
    std::string body = std::string(length - 1 - data.size(), '0') + std::string(data);
    return body + gtinCheckDigit(body);
}

using Symbol = std::unique_ptr<zint_symbol, void (*)(zint_symbol*)>;

// The bars of a linear symbology, or nothing when it cannot hold the data as
// given. The checks are ours, not zint's: zint quietly mends what it can
// (upper-cases Code 39, pads ITF, reads short EAN data as an add-on), and
// the register must refuse such data rather than print something else.
Symbol encodeLinear(int symbology, std::string_view data) {
    std::string text;
    int zint = 0;
    switch (symbology) {
        case 0:
            if (auto number = gtin(data, 12)) text = *number, zint = BARCODE_UPCA_CHK;
            break;
        case 1:
            // zint checks the number system and the check digit of UPC-E.
            if (allIn(data, kDigits) && data.size() >= 6 && data.size() <= 8) {
                text = data, zint = data.size() == 8 ? BARCODE_UPCE_CHK : BARCODE_UPCE;
            }
            break;
        case 2:
            if (auto number = gtin(data, 13)) text = *number, zint = BARCODE_EANX_CHK;
            break;
        case 3:
            if (auto number = gtin(data, 8)) text = *number, zint = BARCODE_EANX_CHK;
            break;
        case 4:
            // The basic set only: full ASCII Code 39 writes a lower-case letter
            // as two characters, which a reader in the usual mode shows as "+a".
            if (allIn(data, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%")) {
                text = data, zint = BARCODE_CODE39;
            }
            break;
        case 5:
            // Digits go in pairs; an odd count would need a digit nobody sent.
            if (allIn(data, kDigits) && data.size() % 2 == 0) text = data, zint = BARCODE_C25INTER;
            break;
        case 6:
            if (data.size() >= 2 && allIn(data.substr(0, 1), "ABCDabcd") &&
                allIn(data.substr(data.size() - 1), "ABCDabcd") &&
                (data.size() == 2 || allIn(data.substr(1, data.size() - 2), "0123456789-$:/.+"))) {
                // Upper and lower case start and stop characters are the same bars.
                text = data;
                text.front() =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
                text.back() =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
                zint = BARCODE_CODABAR;
            }
            break;
        case 9:
            // Code 128 holds ASCII; a byte above it is a code page 866 letter.
            if (!data.empty() && std::all_of(data.begin(), data.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x80;
                })) {
                text = data, zint = BARCODE_CODE128;
            }
            break;
        default:
            break;
    }
    if (zint == 0) return Symbol(nullptr, ZBarcode_Delete);
    Symbol symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) return Symbol(nullptr, ZBarcode_Delete);
    symbol->symbology = zint;
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size())) >= ZINT_ERROR ||
        symbol->rows < 1 || symbol->width < 1) {
        return Symbol(nullptr, ZBarcode_Delete);
    }
    return symbol;
}

std::uint32_t le(std::string_view s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::string nextName(RegisterState& state) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", state.pictureFolder.next++);
    return name;
}

std::string shown(const RegisterState& state, const std::string& name) {
    return " → " + state.pictureFolder.shownAs + name;
}

}  // namespace

std::optional<Drawing> drawQrCode(std::string_view data, int module) {
    if (data.empty() || module < 1) return std::nullopt;
    QRcode* qr =
        QRcode_encodeData(static_cast<int>(data.size()),
                          reinterpret_cast<const unsigned char*>(data.data()), 0, QR_ECLEVEL_M);
    if (!qr) return std::nullopt;
    const int side = qr->width + 2 * kQrQuietModules;
    Drawing d;
    d.width = d.height = side * module;
    d.black.resize(static_cast<std::size_t>(d.width) * d.height);
    for (int y = 0; y < qr->width * module; ++y) {
        for (int x = 0; x < qr->width * module; ++x) {
            const int at = (y + kQrQuietModules * module) * d.width + x + kQrQuietModules * module;
            d.black[static_cast<std::size_t>(at)] =
                qr->data[(y / module) * qr->width + x / module] & 1;
        }
    }
    QRcode_free(qr);
    return d;
}

std::optional<Drawing> drawBarcode(int symbology, std::string_view data, int module, int height) {
    if (symbology == 8) return drawQrCode(data, module);
    if (module < 1 || height < 1) return std::nullopt;
    const auto symbol = encodeLinear(symbology, data);
    if (!symbol) return std::nullopt;
    const int modules = symbol->width + 2 * kLinearQuietModules;
    Drawing d;
    d.width = modules * module;
    d.height = height;
    d.black.resize(static_cast<std::size_t>(d.width) * d.height);
    for (int y = 0; y < height; ++y) {
        const int row = std::min(symbol->rows - 1, y * symbol->rows / height);
        for (int x = 0; x < d.width; ++x) {
            const int column = x / module - kLinearQuietModules;
            if (column < 0 || column >= symbol->width) continue;
            // zint packs each row's modules eight to a byte, lowest bit first.
            d.black[static_cast<std::size_t>(y) * d.width + x] =
                symbol->encoded_data[row][column >> 3] >> (column & 7) & 1;
        }
    }
    return d;
}

std::string qrText(std::string_view data) {
    const std::string utf8(data);
    if (cp866ToUtf8(utf8ToCp866(utf8)) == utf8) return utf8;
    return cp866ToUtf8(data);
}

Drawing drawRaster(const Picture& picture) {
    Drawing d;
    d.width = picture.width;
    d.height = picture.height;
    d.black.resize(static_cast<std::size_t>(d.width) * d.height);
    const int rowBytes = picture.width / 8;
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * rowBytes + x / 8;
            if (at < picture.raster.size()) {
                d.black[static_cast<std::size_t>(y) * d.width + x] =
                    static_cast<unsigned char>(picture.raster[at]) >> (7 - x % 8) & 1;
            }
        }
    }
    return d;
}

std::optional<Drawing> drawMonochromeBmp(std::string_view bmp) {
    if (bmp.size() < 62 || bmp.size() > kMaxBmp || bmp.substr(0, 2) != "BM") return std::nullopt;
    const std::uint32_t bitsAt = le(bmp, 10, 4);
    const auto width = static_cast<std::int32_t>(le(bmp, 18, 4));
    const auto height = static_cast<std::int32_t>(le(bmp, 22, 4));
    if (le(bmp, 14, 4) < 40 || le(bmp, 28, 2) != 1 || le(bmp, 30, 4) != 0 || width <= 0 ||
        height == 0 || width > 4096 || height > 4096 || height < -4096) {
        return std::nullopt;
    }
    const int rows = height < 0 ? -height : height;
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    if (bitsAt > bmp.size() || bmp.size() - bitsAt < stride * rows) return std::nullopt;
    // The palette says which bit value is dark.
    const std::size_t palette = 14 + le(bmp, 14, 4);
    const auto brightness = [&](int entry) {
        const std::size_t at = palette + 4 * static_cast<std::size_t>(entry);
        return at + 3 <= bmp.size() ? le(bmp, at, 1) + le(bmp, at + 1, 1) + le(bmp, at + 2, 1) : 0;
    };
    const int darkBit = brightness(1) < brightness(0) ? 1 : 0;
    Drawing d;
    d.width = width;
    d.height = rows;
    d.black.resize(static_cast<std::size_t>(width) * rows);
    for (int y = 0; y < rows; ++y) {
        const std::size_t row =
            bitsAt + stride * static_cast<std::size_t>(height < 0 ? y : rows - 1 - y);
        for (int x = 0; x < width; ++x) {
            const int bit = static_cast<unsigned char>(bmp[row + x / 8]) >> (7 - x % 8) & 1;
            d.black[static_cast<std::size_t>(y) * width + x] = bit == darkBit ? 1 : 0;
        }
    }
    return d;
}

void usePictureFolder(RegisterState& state, const std::string& folder, const std::string& shownAs) {
    state.pictureFolder = PictureFolder{folder, shownAs, 1};
    if (folder.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Numbers go on from the files of earlier runs, so a tape appended to
    // over several runs names every drawing once.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 8 && name.substr(4) == ".png") {
            try {
                state.pictureFolder.next = std::max(state.pictureFolder.next, std::stoi(name) + 1);
            } catch (const std::exception&) {
            }
        }
    }
}

std::string keepDrawing(RegisterState& state, const Drawing& drawing) {
    if (state.pictureFolder.path.empty() || drawing.width <= 0 || drawing.height <= 0) return {};
    const int width = drawing.width + 2 * kMargin;
    const int height = drawing.height + 2 * kMargin;
    std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height, 255);
    for (int y = 0; y < drawing.height; ++y) {
        for (int x = 0; x < drawing.width; ++x) {
            if (drawing.black[static_cast<std::size_t>(y) * drawing.width + x]) {
                grey[static_cast<std::size_t>(y + kMargin) * width + x + kMargin] = 0;
            }
        }
    }
    const std::string name = nextName(state);
    const std::string path = state.pictureFolder.path + "/" + name;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_GRAY;
    if (!png_image_write_to_file(&png, path.c_str(), 0, grey.data(), 0, nullptr)) return {};
    return shown(state, name);
}

std::string keepPngFile(RegisterState& state, std::string_view bytes) {
    if (state.pictureFolder.path.empty()) return {};
    const std::string name = nextName(state);
    std::ofstream out(state.pictureFolder.path + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return {};
    return shown(state, name);
}

}  // namespace zirok::emulator
