// The register's picture bytes: raster layout, the monochrome BMP, the logo's
// scaling and centring, dithering, and the checks of a PNG sent as it is.
#include "service-object/picture_bytes.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace zirok::so {
namespace {

// Builds a w × h picture of one colour, stored row by row as the tests index it (pixels[y * w +
// x]); the count is multiplied in std::size_t so the product is not first formed in int.
platform::PictureImage flat(int w, int h, std::uint32_t rgb) {
    return {w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, rgb)};
}

// Reads four bytes from `at` as a little-endian unsigned value: the loop starts at the highest
// byte and shifts each lower one in. For example, bytes 3E 00 00 00 give 62. The unsigned char
// cast keeps bytes of 0x80 and above from sign-extending.
std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Counts dots by summing `black`, so the count is right only while each entry is 0 or 1.
int blackCount(const MonoPicture& m) {
    int n = 0;
    for (auto b : m.black) n += b;
    return n;
}

// Width 100 is sent as 104, the next multiple of 8, giving 13 bytes a row and 13 × 50 = 650. In
// the BMP the same 13 bytes round up to a 4-byte stride of 16. The dark grey 0x202020 must come
// out black. x 9 lands in byte 9 / 8 = 1, bit 7 − 9 % 8 = 6, hence 0x40 at 13 + 1. A set raster
// bit means black, the opposite of the BMP, where colour 0 is black.
TEST(PictureRaster, RowsTopFirstBitSevenLeftmostWidthRoundedTo8) {
    // 100 × 50: dots at the top-left corner, the bottom-right corner, and x 9 of row 1.
    platform::PictureImage picture = flat(100, 50, 0xFFFFFF);
    picture.pixels[0] = 0;
    picture.pixels[1 * 100 + 9] = 0x202020;
    picture.pixels[49 * 100 + 99] = 0;
    const std::string bmp = monochromeBmp(thresholdMonochrome(picture));
    ASSERT_EQ(bmp.size(), 62u + 16u * 50u);  // the BMP stride is 16 bytes

    const Raster raster = invertedRaster(bmp, 100, 50);
    EXPECT_EQ(raster.widthSent, 104);
    EXPECT_EQ(raster.heightSent, 50);
    ASSERT_EQ(raster.bytes.size(), 650u);  // 13 bytes a row, no fill bytes
    std::string expected(650, '\0');
    expected[0] = '\x80';
    expected[13 + 1] = '\x40';
    expected[49 * 13 + 12] = '\x10';  // x 99 is bit 4 of byte 12; bits 3..0 are fill, white
    EXPECT_EQ(raster.bytes, expected);
}

// Both calls must throw, the second even though it asks for 0 × 0 and 100 bytes exceed the 62-byte
// headers.
TEST(PictureRaster, ShortBitmapIsAFailure) {
    EXPECT_THROW(invertedRaster(std::string(100, '\0'), 100, 50), std::runtime_error);
    EXPECT_THROW(invertedRaster(std::string(100, '\0'), 0, 0), std::runtime_error);
}

// Ten pixels need 2 bytes, padded to a 4-byte stride, so the file is 62 + 4 × 3 = 74 bytes. In the
// bottom row x 9 clears bit 6 of the second byte (0xBF). The top row starts two strides later, at
// 62 + 8, with x 0 clearing bit 7 (0x7F).
TEST(MonochromeBmp, HeaderAndRoundTripThroughTheLoader) {
    MonoPicture mono{10, 3, std::vector<std::uint8_t>(30, 0)};
    mono.black[0] = 1;           // top-left
    mono.black[2 * 10 + 9] = 1;  // bottom-right
    const std::string bmp = monochromeBmp(mono);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    EXPECT_EQ(le32(bmp, 10), 62u);          // pixels after the headers and two colours
    EXPECT_EQ(le32(bmp, 18), 10u);          // width
    EXPECT_EQ(le32(bmp, 22), 3u);           // height, positive: bottom-up
    // The low 16 bits at offset 28 are the bit count; offset 26 holds the plane count.
    EXPECT_EQ(le32(bmp, 28) & 0xFFFF, 1u);  // one bit a pixel
    EXPECT_EQ(le32(bmp, 54), 0x000000u);    // colour 0 black
    EXPECT_EQ(le32(bmp, 58), 0xFFFFFFu);    // colour 1 white
    // The bottom row comes first: x 9 black, the rest of both bytes white.
    EXPECT_EQ(static_cast<unsigned char>(bmp[62]), 0xFFu);
    EXPECT_EQ(static_cast<unsigned char>(bmp[63]), 0xBFu);
    EXPECT_EQ(static_cast<unsigned char>(bmp[62 + 8]), 0x7Fu);  // the top row, last

    // mkstemp only reserves a unique name; the picture is written under that name plus ".bmp", and
    // both paths are removed before the checks.
    char path[] = "/tmp/zirok-bmp-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string file = std::string(path) + ".bmp";
    std::ofstream(file, std::ios::binary) << bmp;
    const platform::PictureImage back = platform::loadPictureFile(file);
    std::filesystem::remove(path);
    std::filesystem::remove(file);
    ASSERT_EQ(back.width, 10);
    ASSERT_EQ(back.height, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The loader's pixel value 0 is black, so each loaded dot must match the source
            // picture's dot.
            EXPECT_EQ(back.at(x, y) == 0, mono.dot(x, y)) << x << "," << y;
        }
    }
}

TEST(LogoPreparation, WidePictureIsCutEquallyAtBothSides) {
    // 1000 × 100, left half black: scaled to 1260 × 126 at left -342, so the
    // field shows scaled columns 342..917 and the black half ends at field column 288.
    platform::PictureImage picture = flat(1000, 100, 0xFFFFFF);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 500; ++x) picture.pixels[y * 1000 + x] = 0;
    // The logo field is always 576 wide and 126 high in these tests, whatever the source size.
    const MonoPicture logo = prepareLogo(picture);
    ASSERT_EQ(logo.width, 576);
    ASSERT_EQ(logo.height, 126);
    // The top, middle and bottom rows are all checked, so the cut must fall at the same column on
    // every row.
    for (int y : {0, 63, 125}) {
        EXPECT_TRUE(logo.dot(0, y));
        EXPECT_TRUE(logo.dot(287, y));
        EXPECT_FALSE(logo.dot(288, y));
        EXPECT_FALSE(logo.dot(575, y));
    }
}

TEST(LogoPreparation, NarrowPictureIsCentred) {
    // 200 × 400 black: 63 × 126 at left 256.
    const MonoPicture logo = prepareLogo(flat(200, 400, 0));
    // 126 / 400 × 200 = 63 columns. (576 − 63) / 2 = 256.5, which must land at 256, so every black
    // dot lies in columns 256..318.
    EXPECT_EQ(blackCount(logo), 63 * 126);
    for (int y : {0, 125}) {
        EXPECT_FALSE(logo.dot(255, y));
        EXPECT_TRUE(logo.dot(256, y));
        EXPECT_TRUE(logo.dot(318, y));
        EXPECT_FALSE(logo.dot(319, y));
    }
    const std::string bmp = monochromeBmp(logo);
    // 576 dots are 72 bytes, already a multiple of 4, so the rows carry no padding.
    EXPECT_EQ(bmp.size(), 62u + 72u * 126u);
}

TEST(LogoPreparation, DitheringKeepsTheGreyLevel) {
    // Mid grey must dither to between 45 % and 55 % black dots, while pure white gives none and
    // pure black gives all 20 × 12 = 240.
    const MonoPicture grey = ditherFloydSteinberg(flat(200, 120, 0x808080));
    const double share = static_cast<double>(blackCount(grey)) / (200 * 120);
    EXPECT_GE(share, 0.45);
    EXPECT_LE(share, 0.55);
    EXPECT_EQ(blackCount(ditherFloydSteinberg(flat(200, 120, 0xFFFFFF))), 0);
    EXPECT_EQ(blackCount(ditherFloydSteinberg(flat(20, 12, 0x000000))), 240);
}

// Each test file is made with mkstemp and recorded in files_, so TearDown removes it even after a
// failed assertion.
class PngForPrinting : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const auto& f : files_) std::filesystem::remove(f);
    }
    std::string file(std::string bytes) {
        char path[] = "/tmp/zirok-png-XXXXXX";
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        files_.push_back(path);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Builds a PNG-like buffer: byte 0 is chosen by the caller, bytes 1..3 read "PNG", and the
    // big-endian width and height sit at offsets 16 and 20, as in a PNG header. Only the low two
    // bytes are set: 0x0120 = 288 and 0x0064 = 100.
    static std::string png(std::size_t size, char first = '\x89') {
        std::string bytes(size, '\0');
        bytes[0] = first;
        bytes.replace(1, 3, "PNG");
        bytes[18] = 0x01, bytes[19] = 0x20;  // width 288
        bytes[22] = 0x00, bytes[23] = 0x64;  // height 100
        return bytes;
    }
    std::vector<std::string> files_;
};

// 11824 bytes is accepted and 11825 refused, so the limit is inclusive. A GIF signature, a 6-byte
// file and a missing path are each refused with the code in the table.
TEST_F(PngForPrinting, SizeLimitSignatureAndHeader) {
    const struct {
        std::string bytes;
        std::int32_t refusal;
        std::string message;
    } cases[] = {
        {png(11824), 0, ""},
        {png(100, 'x'), 0, ""},  // byte 0 is not checked
        {png(11825), 106,
         "\xD0\xE0\xE7\xEC\xE5\xF0 \xE8\xE7\xEE\xE1\xF0\xE0\xE6\xE5\xED\xE8\xFF "
         "\xE1\xEE\xEB\xFC\xF8\xE5 11824 \xE1\xE0\xE9\xF2"},
        {"GIF89a" + std::string(100, '\0'), 106,
         "\xCD\xE5\xEA\xEE\xF0\xF0\xE5\xEA\xF2\xED\xFB\xE9 \xF4\xEE\xF0\xEC\xE0\xF2 "
         "\xE8\xE7\xEE\xE1\xF0\xE0\xE6\xE5\xED\xE8\xFF"},
        {"\x89PNG\r\n", 114,
         "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xF0\xE8 \xF7\xF2\xE5\xED\xE8\xE8 "
         "\xE8\xE7\xEE\xE1\xF0\xE0\xE6\xE5\xED\xE8\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const PngFile read = readPngForPrinting(file(c.bytes));
        EXPECT_EQ(read.refusal, c.refusal);
        EXPECT_EQ(read.message, c.message);
        // An accepted file comes back byte for byte, with its size read from the header.
        if (c.refusal == 0) {
            EXPECT_EQ(read.bytes, c.bytes);
            EXPECT_EQ(read.width, 288);
            EXPECT_EQ(read.height, 100);
        }
    }
    EXPECT_EQ(readPngForPrinting("/nonexistent/zirok.png").refusal, 114);
}

// A 200 MiB sparse file and a link to /dev/zero must both be refused with nothing kept in `bytes`.
TEST_F(PngForPrinting, AHugeFileOrAnEndlessDeviceIsRefusedWithoutBeingRead) {
    const std::string sparse = file("");
    std::filesystem::resize_file(sparse, 200ull * 1024 * 1024);
    const std::string endless = file("");
    // The reserved file is removed so its name can become the symlink, which create_symlink will
    // not place over an existing file. The name stays in files_, so TearDown removes the link.
    std::filesystem::remove(endless);
    std::filesystem::create_symlink("/dev/zero", endless);
    for (const std::string& path : {sparse, endless}) {
        SCOPED_TRACE(path);
        const PngFile read = readPngForPrinting(path);
        EXPECT_EQ(read.refusal, 106);
        EXPECT_TRUE(read.bytes.empty());
    }
}

}  // namespace
}  // namespace zirok::so
