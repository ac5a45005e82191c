/*
 * Decodes symbols from PNG files and measures how dark they are, for tests. Both public functions
 * first load the file through readGrey as one 8-bit grey sample per pixel. readSymbols passes that
 * buffer to a zbar scanner, and summarizePng counts the dark samples. A failed read gives an empty
 * result, not an error.
 */
#include "symbol_reader.hpp"

#include <png.h>
#include <zbar.h>

using namespace zbar;

namespace zirok::testing {

namespace {

bool readGrey(const std::string& path, int& width, int& height, std::vector<unsigned char>& grey) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_GRAY;
    // The buffer size is taken after the format is set to grey, so it holds one byte per pixel.
    grey.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 asks libpng for tightly packed rows, which is the layout the zbar image
    // below expects.
    if (!png_image_finish_read(&png, nullptr, grey.data(), 0, nullptr)) return false;
    width = static_cast<int>(png.width);
    height = static_cast<int>(png.height);
    return true;
}

}  // namespace

std::vector<DecodedSymbol> readSymbols(const std::string& pngPath) {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> grey;
    if (!readGrey(pngPath, width, height, grey)) return {};
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // ZBAR_NONE with ZBAR_CFG_ENABLE turns on every symbology zbar knows, so any kind of code that
    // was drawn can be found.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // With no cleanup handler, zbar does not own grey; the vector stays alive until the image is
    // destroyed below.
    zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
    zbar_scan_image(scanner, image);
    std::vector<DecodedSymbol> found;
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s)) {
        found.push_back({zbar_get_symbol_name(zbar_symbol_get_type(s)),
                         std::string(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s))});
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return found;
}

PngSummary summarizePng(const std::string& pngPath) {
    PngSummary summary;
    std::vector<unsigned char> grey;
    if (!readGrey(pngPath, summary.width, summary.height, grey) || grey.empty()) return {};
    std::size_t dark = 0;
    // A sample below 128 counts as dark. For example, the pixels 0, 100, 200 and 255 give
    // darkShare 2 / 4 = 0.5.
    for (unsigned char g : grey) dark += g < 128;
    summary.darkShare = static_cast<double>(dark) / static_cast<double>(grey.size());
    return summary;
}

}  // namespace zirok::testing
