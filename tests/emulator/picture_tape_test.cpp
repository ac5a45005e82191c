// The emulator draws what it prints: every barcode, QR code, picture and the
// logo becomes a PNG named on its tape line, and zbar reads the codes back.
#include "emulator/picture_tape.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>

#include "emulator/faults.hpp"
#include "emulator/frame_server.hpp"
#include "symbol_reader.hpp"
#include "tests/emulator/register_session.hpp"

namespace zirok::emulator {
namespace {

class PictureTape : public testing::RegisterSession {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zirok-tape-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        usePictureFolder(model.state(), dir_ + "/tape", "tape/");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The file the last tape line names, as a path.
    std::string lastFile() {
        const std::string text = tape();
        std::smatch m;
        std::string last;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), fileName_);
             it != std::sregex_iterator(); ++it) {
            last = (*it)[1];
        }
        return last.empty() ? last : dir_ + "/tape/" + last;
    }

    std::string exchange(std::string_view bytes) {
        std::string sent;
        for (const Transmission& t : server.receive(bytes)) sent += t.bytes;
        return sent;
    }

    std::string dir_;
    std::regex fileName_{"→ tape/([0-9]{4}\\.png)\\]"};
    FaultPlan faults;
    FrameServer server{model, faults};
};

TEST_F(PictureTape, BarcodesAndQrCodesDecodeToTheirData) {
    const struct {
        int symbology;
        std::string data;
        std::string type;
        std::string decoded;
    } cases[] = {
        {2, "4006381333931", "EAN-13", "4006381333931"},
        {3, "96385074", "EAN-8", "96385074"},
        {0, "036000291452", "UPC-A", "036000291452"},
        {4, "ZIROK39", "CODE-39", "ZIROK39"},
        {5, "12345678", "I2/5", "12345678"},
        {9, "Zirok-128", "CODE-128", "Zirok-128"},
        {8, "t=20240315T0930&s=12.00&fn=9999078902004523&i=7&fp=123&n=1", "QR-Code",
         "t=20240315T0930&s=12.00&fn=9999078902004523&i=7&fp=123&n=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        ASSERT_EQ(error(0x41, {"1", "2", "50", std::to_string(c.symbology), c.data}), 0);
        const std::string file = lastFile();
        ASSERT_FALSE(file.empty()) << tape();
        const auto symbols = zirok::testing::readSymbols(file);
        ASSERT_EQ(symbols.size(), 1u) << file;
        // zbar reports UPC-A as the EAN-13 it is a part of.
        EXPECT_TRUE(symbols[0].type == c.type || (c.type == "UPC-A" && symbols[0].type == "EAN-13"))
            << symbols[0].type;
        EXPECT_TRUE(symbols[0].data.ends_with(c.decoded)) << symbols[0].data;
    }
    EXPECT_NE(tape().find("[QR: t=20240315T0930&s=12.00&fn=9999078902004523&i=7&fp=123&n=1 → "
                          "tape/0007.png]"),
              std::string::npos)
        << tape();
}

TEST_F(PictureTape, FreeQrCodeKeepsItsCyrillicText) {
    ASSERT_EQ(error(0x66, {"1", "5", "Зирок: чек 7"}), 0);
    const auto symbols = zirok::testing::readSymbols(lastFile());
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].data, "Зирок: чек 7");
}

TEST_F(PictureTape, PicturesAndTheLogoAreDrawnDotForDot) {
    startDay();
    // 16 × 8: the left half black.
    std::string raster;
    for (int y = 0; y < 8; ++y) raster += std::string("\xFF\x00", 2);
    EXPECT_EQ(exchange(encodeRequest("MNVK", 0x30, 0x55, {"16", "8", "1"})), "\x06");
    exchange(raster);
    EXPECT_NE(tape().find("[КАРТИНКА 16x8 → tape/0001.png]"), std::string::npos) << tape();
    const auto picture = zirok::testing::summarizePng(lastFile());
    EXPECT_EQ(picture.width, 16 + 32);  // a white margin of 16 all round
    EXPECT_EQ(picture.height, 8 + 32);
    EXPECT_DOUBLE_EQ(picture.darkShare, 64.0 / (48 * 40));

    // A 576 × 126 logo, all black: 1-bit BMP with colour 0 black.
    std::string bmp = "BM";
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>(v >> 8 * i & 0xFF));
    };
    put32(62 + 72 * 126), put32(0), put32(62), put32(40), put32(576), put32(126);
    put32(0x10001), put32(0), put32(72 * 126), put32(0), put32(0), put32(2), put32(2);
    put32(0), put32(0xFFFFFF);
    bmp += std::string(72 * 126, '\0');
    EXPECT_EQ(exchange(encodeRequest("MNVK", 0x31, 0x15, {std::to_string(bmp.size() + 1)})),
              "\x06");
    exchange("\x1B" + bmp);
    ASSERT_EQ(error(0x12, {"1", "0", "4"}), 0);  // print the logo
    ASSERT_EQ(error(0x30, {"1", "1", "Ivanova", "0", ""}), 0);
    EXPECT_NE(tape().find("[ЛОГОТИП → tape/0002.png]"), std::string::npos) << tape();
    const auto logo = zirok::testing::summarizePng(lastFile());
    EXPECT_EQ(logo.width, 576 + 32);
    EXPECT_EQ(logo.height, 126 + 32);
}

}  // namespace
}  // namespace zirok::emulator
