// The emulator draws what it prints: every barcode, QR code, picture and the
// logo becomes a PNG named on its tape line, and zbar reads the codes back.
#include "emulator/picture_tape.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <functional>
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

    // A copy beside the other pictures the tests leave for a person to look at.
    static void keepForPeople(const std::string& file, const std::string& what) {
        std::string name = "emulator_";
        for (char c : what) {
            const auto u = static_cast<unsigned char>(c);
            if (std::isalnum(u)) {
                name += static_cast<char>(std::tolower(u));
            } else if (name.back() != '_') {
                name += '_';
            }
        }
        if (name.back() == '_') name.pop_back();
        std::error_code ignored;
        std::filesystem::create_directories(ZIROK_SCREENSHOTS, ignored);
        std::filesystem::copy_file(file, std::string(ZIROK_SCREENSHOTS) + "/" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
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

TEST_F(PictureTape, BarcodeDataIsDrawnAsSentOrRefused) {
    // An empty decoded text: the register refuses with its bad-data error and
    // prints nothing. zbar reads an EAN-13 that starts with 0 as the UPC-A it is.
    const struct {
        int symbology;
        std::string data;
        std::string module;
        std::string height;
        std::string decoded;
    } cases[] = {
        {2, "4006381333931", "2", "50", "4006381333931"},
        {2, "4006381333932", "2", "50", ""},  // wrong check digit
        {2, "40063813339AB", "2", "50", ""},
        {2, "400638133393", "2", "50", "4006381333931"},  // the check digit added
        {2, "123456789", "2", "50", "001234567895"},      // a shorter number keeps its value
        {2, "12345", "2", "50", "000000123457"},          // not a 5-digit add-on
        {3, "96385074", "2", "50", "96385074"},
        {3, "9638507", "2", "50", "96385074"},
        {3, "96385075", "2", "50", ""},
        {3, "400638133393", "2", "50", ""},  // more than EAN-8 holds, not an EAN-13
        {0, "036000291452", "2", "50", "036000291452"},
        {0, "03600029145", "2", "50", "036000291452"},
        {0, "036000291453", "2", "50", ""},
        {1, "12345A", "2", "50", ""},
        {4, "ZIROK-39 $/+%.", "2", "50", "ZIROK-39 $/+%."},
        {4, "zirok", "2", "50", ""},  // Code 39 has no lower case
        {4, "A*B", "2", "50", ""},    // '*' starts and stops the code
        {5, "00123456", "2", "50", "00123456"},
        {5, "12AB", "2", "50", ""},
        {5, "1234567", "2", "50", ""},  // ITF holds pairs of digits
        {6, "A40156B", "2", "50", "A40156B"},
        {6, "40156", "2", "50", ""},  // no start and stop characters
        {6, "A40X56B", "2", "50", ""},
        {9, "Zirok-128", "2", "50", "Zirok-128"},
        {9, "\x8F\xE0\xA8", "2", "50", ""},  // code page 866 letters
        {2, "4006381333931", "0", "50", ""},
        {2, "4006381333931", "9", "50", ""},
        {2, "4006381333931", "2", "0", ""},
        {2, "4006381333931", "2", "256", ""},
        {8, "QR", "17", "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data + " as " + std::to_string(c.symbology) + " at " + c.module + "x" +
                     c.height);
        const std::size_t printed = model.state().printed.size();
        const std::uint8_t result =
            error(0x41, {"1", c.module, c.height, std::to_string(c.symbology), c.data});
        if (c.decoded.empty()) {
            EXPECT_EQ(result, 3);
            EXPECT_EQ(model.state().printed.size(), printed) << tape();
            continue;
        }
        ASSERT_EQ(result, 0);
        const auto symbols = zirok::testing::readSymbols(lastFile());
        ASSERT_EQ(symbols.size(), 1u) << lastFile();
        EXPECT_EQ(symbols[0].data, c.decoded);
    }
}

TEST_F(PictureTape, DrawingsFollowTheSizeSettings) {
    // Each setting at two values: the drawing (less its margin of 16 all
    // round) grows in proportion, and zbar still reads it.
    const struct {
        std::string name;
        std::function<std::uint8_t(int)> print;
        int small;
        int large;
        bool scalesWidth;
        bool scalesHeight;
        std::string decoded;
    } settings[] = {
        {"bar width",
         [&](int v) {
             return error(0x41, {"1", std::to_string(v), "60", "2", "4006381333931"});
         },
         2, 4, true, false, "4006381333931"},
        {"bar height",
         [&](int v) {
             return error(0x41, {"1", "2", std::to_string(v), "9", "Zirok-128"});
         },
         40, 80, false, true, "Zirok-128"},
        {"QR module by escape",
         [&](int v) {
             return error(0x41, {"1", std::to_string(v), "0", "8", "Zirok QR"});
         },
         3, 6, true, true, "Zirok QR"},
        {"QR module by free form",
         [&](int v) {
             return error(0x66, {"1", std::to_string(v), "Zirok QR"});
         },
         2, 8, true, true, "Zirok QR"},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.name);
        zirok::testing::PngSummary sizes[2];
        for (int i = 0; i < 2; ++i) {
            const int value = i == 0 ? s.small : s.large;
            ASSERT_EQ(s.print(value), 0);
            const std::string file = lastFile();
            const auto symbols = zirok::testing::readSymbols(file);
            ASSERT_EQ(symbols.size(), 1u) << file;
            EXPECT_EQ(symbols[0].data, s.decoded);
            sizes[i] = zirok::testing::summarizePng(file);
            keepForPeople(file, s.name + " " + std::to_string(value));
        }
        const int w0 = sizes[0].width - 32, w1 = sizes[1].width - 32;
        const int h0 = sizes[0].height - 32, h1 = sizes[1].height - 32;
        if (s.scalesWidth) {
            EXPECT_EQ(w0 * s.large, w1 * s.small);
        } else {
            EXPECT_EQ(w0, w1);
        }
        if (s.scalesHeight) {
            EXPECT_EQ(h0 * s.large, h1 * s.small);
        } else {
            EXPECT_EQ(h0, h1);
        }
        if (s.name == "bar height") {
            EXPECT_EQ(h1, 80);
        }
    }
}

TEST_F(PictureTape, ReceiptQrIsDrawnAtTheSizeTheRegisterReported) {
    // The host asks for the size at 5 dots a module and places the code by it.
    const std::string check = "t=20240315T0930&s=12.00&fn=9999078902004523&i=7&fp=123&n=1";
    const Answer size = send(0x88, {"5", check});
    ASSERT_EQ(size.error, 0);
    const int dots = std::stoi(size.fields.at(0));
    ASSERT_EQ(error(0x66, {"0", "5", "0", std::to_string(570 - dots), "", "", check}), 0);
    const std::string file = lastFile();
    keepForPeople(file, "receipt QR");
    const auto symbols = zirok::testing::readSymbols(file);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].data, check);
    // The drawing holds the code, a quiet zone of 4 modules each side and the margin.
    EXPECT_EQ(zirok::testing::summarizePng(file).width, dots + 2 * 4 * 5 + 32);
}

TEST_F(PictureTape, CyrillicQrCodeCarriesUnicode) {
    // The free-form command carries the register's code page; a QR code by
    // escape comes as UTF-8 from a host set to code page 866, as code page 866
    // from the others.
    const std::string text = "Зирок: чек №7";
    const struct {
        std::string how;
        std::uint8_t code;
        std::vector<std::string> fields;
    } cases[] = {
        {"free form, code page 866", 0x66, {"1", "5", utf8ToCp866(text)}},
        {"free form, UTF-8", 0x66, {"1", "5", text}},
        {"escape, UTF-8", 0x41, {"1", "4", "0", "8", text}},
        {"escape, code page 866", 0x41, {"1", "4", "0", "8", utf8ToCp866(text)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(error(c.code, c.fields), 0);
        EXPECT_EQ(model.state().printed.back().substr(0, text.size() + 6), "[QR: " + text + " ");
        const std::string file = lastFile();
        keepForPeople(file, "Cyrillic QR " + c.how);
        const auto symbols = zirok::testing::readSymbols(file);
        ASSERT_EQ(symbols.size(), 1u);
        EXPECT_EQ(symbols[0].data, text);
    }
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
