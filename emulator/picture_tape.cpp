#include "emulator/picture_tape.hpp"

#include <png.h>
#include <qrencode.h>
#include <zint.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace zirok::emulator {

namespace {

constexpr int kMargin = 16;  // white around every drawing: decoders want a quiet zone
constexpr std::size_t kMaxBmp = 4 * 1024 * 1024;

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
    Drawing d;
    d.width = d.height = qr->width * module;
    d.black.resize(static_cast<std::size_t>(d.width) * d.height);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            d.black[static_cast<std::size_t>(y) * d.width + x] =
                qr->data[(y / module) * qr->width + x / module] & 1;
        }
    }
    QRcode_free(qr);
    return d;
}

std::optional<Drawing> drawBarcode(int symbology, std::string_view data) {
    static constexpr int kZint[] = {BARCODE_UPCA,   BARCODE_UPCE,     BARCODE_EANX,    BARCODE_EANX,
                                    BARCODE_CODE39, BARCODE_C25INTER, BARCODE_CODABAR, 0,
                                    BARCODE_QRCODE, BARCODE_CODE128};
    if (symbology < 0 || symbology > 9 || symbology == 7 || data.empty()) return std::nullopt;
    if (symbology == 8) return drawQrCode(data, 4);
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) return std::nullopt;
    symbol->symbology = kZint[symbology];
    // Data with its check digit is taken as complete; shorter data gets one.
    const std::size_t n = data.size();
    if (symbology == 0 && n == 12) symbol->symbology = BARCODE_UPCA_CHK;
    if (symbology == 1 && n == 8) symbol->symbology = BARCODE_UPCE_CHK;
    if ((symbology == 2 && n == 13) || (symbology == 3 && n == 8)) {
        symbol->symbology = BARCODE_EANX_CHK;
    }
    symbol->scale = 1.0f;
    symbol->height = 50.0f;
    if (ZBarcode_Encode_and_Buffer(symbol.get(),
                                   reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<int>(data.size()), 0) >= ZINT_ERROR) {
        return std::nullopt;
    }
    Drawing d;
    d.width = symbol->bitmap_width;
    d.height = symbol->bitmap_height;
    d.black.resize(static_cast<std::size_t>(d.width) * d.height);
    for (std::size_t i = 0; i < d.black.size(); ++i) {
        // RGB triplets; anything darker than mid grey is ink.
        d.black[i] = symbol->bitmap[3 * i] < 128 ? 1 : 0;
    }
    return d;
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
