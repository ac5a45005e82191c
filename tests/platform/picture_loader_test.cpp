// Picture files of every format the POSIX loader reads come back as the same
// pixels; damaged files, metafiles and unknown formats fail with a reason.
#include "platform/picture_loader.hpp"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace zirok::platform {
namespace {

// 3 × 2: red, green, blue over white, black, grey.
const std::vector<std::uint32_t> kPixels = {0xFF0000, 0x00FF00, 0x0000FF,
                                            0xFFFFFF, 0x000000, 0x808080};
// The test picture is 3 pixels wide and 2 high, and every generated file declares these sizes.
constexpr int kW = 3;
constexpr int kH = 2;

// put16 and put32 write little-endian, low byte first, as the BMP and ICO headers need.
void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// An info header and bottom-up rows of 24 or 32 bits; `icon` doubles the
// height and appends an AND mask (`masked` pixel index made transparent).
// With `zeroAlpha` every 32-bit pixel has alpha 0 and the mask marks it.
std::string dib(int bits, bool icon, int masked = -1, std::uint8_t alphaOfMasked = 255,
                bool zeroAlpha = false) {
    std::string s;
    // This is the 40-byte info header: its own size, width, height, one plane and the bit count.
    // Six zero fields follow, including compression 0 for plain rows.
    put32(s, 40);
    put32(s, kW);
    // An icon's header counts the colour rows and the mask rows together, so its height is
    // doubled.
    put32(s, icon ? kH * 2 : kH);
    put16(s, 1);
    put16(s, static_cast<std::uint32_t>(bits));
    for (int i = 0; i < 6; ++i) put32(s, 0);
    // Rows are padded to whole 32-bit words. 3 pixels × 24 bits is 9 bytes padded to 12, and 3 ×
    // 32 bits is already 12.
    const std::size_t stride = (kW * bits / 8 + 3) / 4 * 4;
    // Rows go bottom-up, so the first row written is white, black, grey.
    for (int y = kH - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t p = kPixels[y * kW + x];
            // Bytes go blue, green, red, the reverse of 0xRRGGBB.
            row.push_back(static_cast<char>(p & 0xFF));
            row.push_back(static_cast<char>(p >> 8 & 0xFF));
            row.push_back(static_cast<char>(p >> 16 & 0xFF));
            // Only 32-bit pixels carry alpha. Every pixel gets 0 when zeroAlpha is set. The masked
            // pixel gets alphaOfMasked, and all others get an opaque 255.
            if (bits == 32)
                row.push_back(static_cast<char>(zeroAlpha              ? 0
                                                : y * kW + x == masked ? alphaOfMasked
                                                                       : 255));
        }
        row.resize(stride, '\0');
        s += row;
    }
    if (icon) {
        // Each mask row is 4 bytes, one bit per pixel from the high bit down, with only 3 bits
        // used. For masked = 1 the top row gets 0x40. A 32-bit icon with real alpha leaves the
        // mask empty.
        for (int y = kH - 1; y >= 0; --y) {
            std::string row(4, '\0');
            for (int x = 0; x < kW; ++x) {
                if ((bits != 32 || zeroAlpha) && y * kW + x == masked)
                    row[0] = static_cast<char>(0x80 >> x);
            }
            s += row;
        }
    }
    return s;
}

// The file header holds "BM", the whole file size and a reserved zero. It ends with the pixel
// offset 54, which is the 14-byte file header plus the 40-byte info header that dib starts with.
std::string bmpFile(int bits) {
    const std::string info = dib(bits, false);
    std::string s = "BM";
    put32(s, static_cast<std::uint32_t>(14 + info.size()));
    put32(s, 0);
    put32(s, 14 + 40);
    return s + info;
}

// The picture run-length encoded with 8 or 4 bits a pixel, palette index =
// pixel number: the bottom row in literal mode, the top row as runs.
std::string rleBmpFile(int bits) {
    std::string info;
    put32(info, 40);
    put32(info, kW);
    put32(info, kH);
    put16(info, 1);
    put16(info, static_cast<std::uint32_t>(bits));
    // Compression 1 is 8-bit run-length and 2 is 4-bit. The six palette entries follow, each
    // colour written as blue, green, red and a zero byte.
    put32(info, bits == 8 ? 1 : 2);
    for (int i = 0; i < 3; ++i) put32(info, 0);
    put32(info, kPixels.size());
    put32(info, 0);
    for (std::uint32_t p : kPixels) put32(info, p);
    // The literals contain zero bytes, so their lengths 18 and 16 are passed explicitly; otherwise
    // the string would end at the first zero.
    const std::string pixels = bits == 8 ? std::string(
                                               "\0\3\3\4\5\0"
                                               "\0\0"
                                               "\1\0\1\1\1\2"
                                               "\0\0\0\1",
                                               18)
                                         : std::string(
                                               "\0\3\x34\x50"
                                               "\0\0"
                                               "\1\0\1\x11\1\x22"
                                               "\0\0\0\1",
                                               16);
    std::string s = "BM";
    put32(s, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
    put32(s, 0);
    // Pixels start right after the 64-byte info block (40 header bytes plus six 4-byte palette
    // entries), at offset 78.
    put32(s, static_cast<std::uint32_t>(14 + info.size()));
    return s + info + pixels;
}

// Writes an ICO header for one picture, then its 16-byte directory entry. The entry holds size 3 ×
// 2, one plane, 32 bits, the image's length and its offset 22 = 6 + 16.
std::string icoFile(const std::string& image) {
    std::string s;
    put16(s, 0);
    put16(s, 1);
    put16(s, 1);
    s.push_back(kW);
    s.push_back(kH);
    s.push_back(0);
    s.push_back(0);
    put16(s, 1);
    put16(s, 32);
    put32(s, static_cast<std::uint32_t>(image.size()));
    put32(s, 6 + 16);
    return s + image;
}

class PictureLoader : public ::testing::Test {
  protected:
    // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder. A failure
    // ends the test before any file is written.
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zirok-pic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Removes the folder with every file the test wrote.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        // The temporary stream is flushed and closed at the end of the statement, before the path
        // is handed back.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string writePng(const std::string& name, bool withAlpha) {
        const std::string path = dir_ + "/" + name;
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = kW;
        png.height = kH;
        // The simplified libpng API takes rows packed as R, G, B (and A), so the bytes below
        // follow that order.
        png.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        std::vector<unsigned char> bytes;
        for (std::size_t i = 0; i < kPixels.size(); ++i) {
            bytes.push_back(kPixels[i] >> 16 & 0xFF);
            bytes.push_back(kPixels[i] >> 8 & 0xFF);
            bytes.push_back(kPixels[i] & 0xFF);
            // Pixel 1, the green one, gets alpha 0, which is why the expected result puts white in
            // its place.
            if (withAlpha) bytes.push_back(i == 1 ? 0 : 255);
        }
        // Row stride 0 lets libpng derive each row's length from the width and format.
        EXPECT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr));
        return path;
    }

    // The 3 × 2 picture in `frames` frames.
    std::string writeGif(const std::string& name, int frames = 1) {
        const std::string path = dir_ + "/" + name;
        int error = 0;
        GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
        EXPECT_NE(gif, nullptr);
        // The palette has 8 entries because GIF colour tables come in powers of two; entries 6 and
        // 7 stay black and unused.
        GifColorType colours[8] = {};
        for (std::size_t i = 0; i < kPixels.size(); ++i) {
            colours[i] = {static_cast<GifByteType>(kPixels[i] >> 16),
                          static_cast<GifByteType>(kPixels[i] >> 8 & 0xFF),
                          static_cast<GifByteType>(kPixels[i] & 0xFF)};
        }
        ColorMapObject* map = GifMakeMapObject(8, colours);
        EXPECT_EQ(EGifPutScreenDesc(gif, kW, kH, 8, 0, map), GIF_OK);
        for (int frame = 0; frame < frames; ++frame) {
            EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr), GIF_OK);
            for (int y = 0; y < kH; ++y) {
                GifPixelType line[kW];
                // The palette index equals the pixel number, so each pixel picks its own colour.
                for (int x = 0; x < kW; ++x) line[x] = static_cast<GifPixelType>(y * kW + x);
                EXPECT_EQ(EGifPutLine(gif, line, kW), GIF_OK);
            }
        }
        GifFreeMapObject(map);
        EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
        return path;
    }

    std::string dir_;
};

void expectPixels(const PictureImage& image, std::vector<std::uint32_t> expected) {
    ASSERT_EQ(image.width, kW);
    ASSERT_EQ(image.height, kH);
    EXPECT_EQ(image.pixels, expected);
}

TEST_F(PictureLoader, EveryFormatGivesTheSamePixels) {
    std::vector<std::uint32_t> redOnWhite = kPixels;
    redOnWhite[1] = 0xFFFFFF;  // the transparent pixel lies on white paper
    const struct {
        const char* what;
        std::function<std::string()> file;
        std::vector<std::uint32_t> pixels;
    } cases[] = {
        {"png", [&] { return writePng("a.png", false); }, kPixels},
        {"png with alpha", [&] { return writePng("b.PNG", true); }, redOnWhite},
        {"gif", [&] { return writeGif("c.gif"); }, kPixels},
        {"the first frame of a gif whose later frames are damaged",
         [&] {
             const std::string path = writeGif("c2.gif", 2);
             // Cutting the last 6 bytes takes the trailer and the end of the second frame, while
             // the first frame stays whole.
             std::filesystem::resize_file(path, std::filesystem::file_size(path) - 6);
             return path;
         },
         kPixels},
        {"bmp 24", [&] { return write("d.bmp", bmpFile(24)); }, kPixels},
        {"bmp 32", [&] { return write("e.bmp", bmpFile(32)); }, kPixels},
        {"ico with mask", [&] { return write("f.ico", icoFile(dib(24, true, 1))); }, redOnWhite},
        {"ico with alpha", [&] { return write("g.ico", icoFile(dib(32, true, 1, 0))); },
         redOnWhite},
        {"ico whose alpha is all zero shows by its mask",
         [&] { return write("h.ico", icoFile(dib(32, true, 1, 0, true))); }, redOnWhite},
        {"bmp rle8", [&] { return write("i.bmp", rleBmpFile(8)); }, kPixels},
        {"bmp rle4", [&] { return write("j.bmp", rleBmpFile(4)); }, kPixels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each file is built only when its case runs, inside its trace.
        expectPixels(loadPictureFile(c.file()), c.pixels);
    }
}

// A 12000 × 12000 GIF whose frame's data stops after its first bytes.
const std::string kHugeGif = std::string("GIF89a\xE0\x2E\xE0\x2E\x80\0\0", 13) +
                             std::string("\0\0\0\xFF\xFF\xFF", 6) +
                             std::string("\x2C\0\0\0\0\xE0\x2E\xE0\x2E\0\x02\x02\x84\x01", 14);

TEST_F(PictureLoader, RefusesWhatItCannotRead) {
    std::string cut = bmpFile(24);
    // Dropping the last 5 bytes leaves the last pixel row in the file short.
    cut.resize(cut.size() - 5);
    std::string huge = bmpFile(24);
    // Offset 18 is the width field: 14 bytes of file header plus the 4-byte header size. Byte 20
    // is its third byte, so the width 3 becomes 0x100003.
    huge[18 + 2] = 0x10;  // width 0x100003: a header that would need gigabytes
    std::string icoPastEnd = icoFile(dib(24, true));
    // Byte 18 is the low byte of the entry's image offset, after 6 header bytes and 12 bytes of
    // entry. This turns 22 into 0x7F = 127, past the 94-byte file (22 + 40 + 24 + 8).
    icoPastEnd[6 + 12] = 0x7F;  // the picture's offset lies past the file's end
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {write("m.emf", std::string(100, '\1')), "metafile"},
        {write("m.wmf", std::string(100, '\1')), "metafile"},
        {write("x.tiff", "II*"), "unknown picture format"},
        {dir_ + "/missing.bmp", "cannot be opened"},
        {write("cut.bmp", cut), "cut short"},
        {write("huge.bmp", huge), "bad picture size"},
        {write("past.ico", icoPastEnd), "cut short"},
        {write("bad.png", "\x89PNG\r\n\x1a\n garbage"), "Cannot read picture"},
        {write("bad.gif", "GIF89a"), "Cannot read picture"},
        {write("bad.ico", std::string(6, '\0')), "not an ICO"},
        // Refused from the size it declares, before the frame (cut off here)
        // would be decoded.
        {write("screen.gif", kHugeGif), "bad picture size"},
        {[&] {
             const std::string path = write("sparse.bmp", bmpFile(24));
             // The file grows to 200 MiB, mostly zeros after a valid start, so only its size can
             // refuse it.
             std::filesystem::resize_file(path, 200ull * 1024 * 1024);
             return path;
         }(),
         "too large"},
        {[&] {
             const std::string path = dir_ + "/zero.bmp";
             // /dev/zero never ends, so reading must stop at a size limit for this case to fail
             // with "too large".
             std::filesystem::create_symlink("/dev/zero", path);
             return path;
         }(),
         "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            loadPictureFile(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const PictureLoadError& e) {
            // Each message must contain both the reason and the path of the file, so a caller can
            // tell which picture failed.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace zirok::platform
