#pragma once
// Picture files as the printing commands need them: decoded to plain pixels,
// whatever the file format. The format is chosen by the file's extension, as
// the Windows picture classes choose it. POSIX reads BMP, ICO, GIF and PNG;
// the Windows backend uses the system's own picture classes.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zirok::platform {

// A decoded picture: `width` × `height` pixels, rows top first, each pixel
// 0xRRGGBB. Transparent parts are laid on white paper.
struct PictureImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// A file that is missing, unreadable, damaged, or in a format this platform
// cannot read. The message names the file and the reason.
class PictureLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The largest picture a register's print can use: 2048 × 2048 dots is more
// than three times the paper's width and a quarter metre of it. A larger
// one is refused from the size its file declares, before its pixels are
// decoded, and a file longer than such a picture needs (uncompressed 32-bit
// pixels, an icon's mask, headers and palette) before it is read.
inline constexpr std::uint64_t kMaxPicturePixels = 2048ull * 2048;
inline constexpr std::uint64_t kMaxPictureFileBytes =
    kMaxPicturePixels * 4 + kMaxPicturePixels / 8 + 64 * 1024;

// Loads `path` (8-bit text, the system's ANSI code page) by its extension.
// Of an animated GIF only the first frame is decoded.
PictureImage loadPictureFile(const std::string& path);

}  // namespace zirok::platform
