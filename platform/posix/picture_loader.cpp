// Picture files on POSIX: PNG through libpng, GIF through giflib, BMP and
// ICO through the small reader beside this file.
#include "platform/picture_loader.hpp"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/files.hpp"
#include "platform/posix/dib_reader.hpp"

namespace zirok::platform {

namespace {
constexpr std::uint64_t kMaxPixels = kMaxPicturePixels;
constexpr int kMaxSide = 16384;

bool sizeFits(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}
}  // namespace

namespace posix {

PictureImage decodePngBytes(std::string_view bytes, const std::string& name) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        throw PictureLoadError("Cannot read picture \"" + name + "\": " + png.message);
    }
    // A printer's picture is never this large; a damaged or hostile header
    // must not make us allocate gigabytes.
    if (!sizeFits(png.width, png.height)) {
        png_image_free(&png);
        throw PictureLoadError("Cannot read picture \"" + name + "\": bad picture size");
    }
    // Transparent parts are laid on white, as they come out on paper.
    png.format = PNG_FORMAT_RGB;
    const png_color white{255, 255, 255};
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, &white, rgb.data(), 0, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        throw PictureLoadError("Cannot read picture \"" + name + "\": " + why);
    }
    PictureImage image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                          static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    return image;
}

}  // namespace posix

namespace {

[[noreturn]] void fail(const std::string& name, const std::string& why) {
    throw PictureLoadError("Cannot read picture \"" + name + "\": " + why);
}

struct GifMemory {
    std::string_view bytes;
    std::size_t at = 0;
};

int readGifBytes(GifFileType* gif, GifByteType* into, int wanted) {
    auto* source = static_cast<GifMemory*>(gif->UserData);
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(wanted, 0)), source->bytes.size() - source->at);
    std::copy_n(source->bytes.data() + source->at, n, into);
    source->at += n;
    return static_cast<int>(n);
}

// The rows of one frame in the order the file holds them: interlaced
// frames come in four passes.
template <typename Row>
bool readFrameRows(GifFileType* gif, int height, Row&& row) {
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    if (!gif->Image.Interlace) {
        for (int y = 0; y < height; ++y)
            if (!row(y)) return false;
        return true;
    }
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            if (!row(y)) return false;
    }
    return true;
}

// The first frame, laid on white where it is transparent or leaves the
// logical screen uncovered. The sizes the file declares are checked before
// any pixel is decoded, and the frames after the first are never read.
PictureImage decodeGif(std::string_view bytes, const std::string& name) {
    GifMemory source{bytes, 0};
    int error = 0;
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(
        DGifOpen(&source, readGifBytes, &error), [](GifFileType* g) {
            int ignored = 0;
            DGifCloseFile(g, &ignored);
        });
    if (!gif) fail(name, GifErrorString(error));
    if ((gif->SWidth > 0 || gif->SHeight > 0) && !sizeFits(gif->SWidth, gif->SHeight))
        fail(name, "bad picture size");

    int transparent = NO_TRANSPARENT_COLOR;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK) fail(name, GifErrorString(gif->Error));
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK)
                fail(name, GifErrorString(gif->Error));
            GraphicsControlBlock control{};
            if (code == GRAPHICS_EXT_FUNC_CODE && block &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                transparent = control.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK)
                    fail(name, GifErrorString(gif->Error));
            }
        }
    } while (record != IMAGE_DESC_RECORD_TYPE && record != TERMINATE_RECORD_TYPE);
    if (record != IMAGE_DESC_RECORD_TYPE) fail(name, "the file holds no picture");
    if (DGifGetImageDesc(gif.get()) != GIF_OK) fail(name, GifErrorString(gif->Error));

    const GifImageDesc& desc = gif->Image;
    if (!sizeFits(desc.Width, desc.Height)) fail(name, "bad picture size");
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!colours) fail(name, "the picture has no colour table");
    const int width = gif->SWidth > 0 ? gif->SWidth : desc.Width;
    const int height = gif->SHeight > 0 ? gif->SHeight : desc.Height;
    std::vector<GifPixelType> raster(static_cast<std::size_t>(desc.Width) * desc.Height);
    const bool read = readFrameRows(gif.get(), desc.Height, [&](int y) {
        return DGifGetLine(gif.get(), raster.data() + static_cast<std::size_t>(y) * desc.Width,
                           desc.Width) == GIF_OK;
    });
    if (!read) fail(name, GifErrorString(gif->Error));

    PictureImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, 0xFFFFFF);
    for (int y = 0; y < desc.Height; ++y) {
        for (int x = 0; x < desc.Width; ++x) {
            const int sx = desc.Left + x;
            const int sy = desc.Top + y;
            if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
            const int index = raster[static_cast<std::size_t>(y) * desc.Width + x];
            if (index == transparent || index >= colours->ColorCount) continue;
            const GifColorType c = colours->Colors[index];
            image.pixels[static_cast<std::size_t>(sy) * width + sx] =
                static_cast<std::uint32_t>(c.Red) << 16 | static_cast<std::uint32_t>(c.Green) << 8 |
                c.Blue;
        }
    }
    return image;
}

std::string extensionOf(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

PictureImage loadPictureFile(const std::string& path) {
    const std::string ext = extensionOf(path);
    // Metafiles are drawings, not pixels; only the Windows picture classes
    // replay them.
    if (ext == "emf" || ext == "wmf") {
        fail(path, "metafile pictures (." + ext + ") cannot be read on this platform");
    }
    if (ext != "bmp" && ext != "dib" && ext != "ico" && ext != "gif" && ext != "png") {
        fail(path, "unknown picture format \"." + ext + "\"");
    }
    const BoundedRead read = readFileUpTo(path, kMaxPictureFileBytes);
    if (read.tooLarge) fail(path, "the file is too large for any picture a register prints");
    const std::optional<std::string>& bytes = read.bytes;
    if (!bytes) fail(path, "the file cannot be opened");
    if (ext == "ico") return posix::decodeIcoFile(*bytes, path);
    if (ext == "gif") return decodeGif(*bytes, path);
    if (ext == "png") return posix::decodePngBytes(*bytes, path);
    return posix::decodeBmpFile(*bytes, path);
}

}  // namespace zirok::platform
