// Pictures, the logo, barcode and QR settings and QR printing through
// DirectIO, against the in-process register; the receipt QR is read back
// from the drawn PNG by zbar.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "emulator/picture_tape.hpp"
#include "emulator/printouts.hpp"
#include "symbol_reader.hpp"
#include "tests/service-object/receipts_fixture.hpp"

namespace zirok::so::testing {
namespace {

// Points the emulator's drawn pictures into a per-test folder. Tape lines then name them as
// tape/<n>.png, relative to dir.
class PictureDio : public ReceiptTest {
  protected:
    void SetUp() override {
        ReceiptTest::SetUp();
        dir = stateFolder.path + "/pictures";
        std::filesystem::create_directories(dir);
        emulator::usePictureFolder(state(), dir + "/tape", "tape/");
    }

    std::int32_t dio(std::int32_t command, std::int32_t data = 0, std::u16string text = u"") {
        lastData = data;
        lastText = std::move(text);
        return zirok->DirectIO(command, lastData, lastText);
    }
    std::string tape() {
        std::string all;
        // Joins the printed lines with newlines, so that find and regex_search can scan the whole
        // tape.
        for (const auto& line : state().printed) all += line + "\n";
        return all;
    }
    // A `w` × `h` PNG, black on its left half.
    std::string pngFile(const std::string& name, int w, int h) {
        const std::string path = dir + "/" + name;
        // An 8-bit grey buffer that starts all white (255). Columns below w/2 are set to 0, so a
        // 200-wide picture is black in columns 0 to 99.
        std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h, 255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x) grey[static_cast<std::size_t>(y) * w + x] = 0;
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(w);
        png.height = static_cast<png_uint_32>(h);
        png.format = PNG_FORMAT_GRAY;
        // A row stride of 0 tells libpng's simplified API to compute the stride from the width.
        // Here that means w packed bytes per grey row.
        EXPECT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, grey.data(), 0, nullptr));
        return path;
    }
    static std::u16string wide(const std::string& s) { return platform::ansiToWide(s); }

    std::string dir;
    std::int32_t lastData = 0;
    std::u16string lastText;
};

TEST_F(PictureDio, BarcodeAndQrSizes) {
    // QR sizes 1 and 9 are refused and 8 is accepted, matching the 2 to 8 range in the message.
    EXPECT_EQ(dio(190, 1), opos::E_EXTENDED);
    EXPECT_EQ(number(pidx::ResultCodeExtended), efptr::TECHNICAL_ASSISTANCE);
    EXPECT_EQ(text(pidx::FptrErrorString),
              u"Не верный размер QR кода, допустимые значения от 2 до 8");
    EXPECT_EQ(dio(190, 9), opos::E_EXTENDED);
    EXPECT_EQ(dio(190, 8), opos::SUCCESS);
    EXPECT_EQ(dio(199, 0, u"https://example.ru/чек"), opos::SUCCESS);
    EXPECT_NE(tape().find("[QR: "), std::string::npos) << tape();

    EXPECT_EQ(dio(229, 0, u"abc"), opos::SUCCESS);  // width kept, height back to 50
    EXPECT_EQ(dio(229, 8, u"300"), opos::SUCCESS);  // height out of range: kept
    EXPECT_EQ(dio(229, 3, u"120"), opos::SUCCESS);
    // The escape's barcode carries the sizes set here.
    zirok->props().setNumber(pidx::FptrDayOpened, 0);
    ASSERT_EQ(zirok->BeginNonFiscal(), opos::SUCCESS);
    ASSERT_EQ(zirok->PrintNormal(2, u"\x1b|110pTZirok-128"), opos::SUCCESS);
    EXPECT_NE(tape().find("[CODE 128: Zirok-128 → tape/"), std::string::npos) << tape();
    std::smatch m;
    const std::string all = tape();
    // Captures the path of the drawn barcode. Reading it back must give exactly one symbol
    // carrying the printed data.
    ASSERT_TRUE(std::regex_search(all, m, std::regex("CODE 128: Zirok-128 → (tape/[0-9]+\\.png)")));
    const auto symbols = zirok::testing::readSymbols(dir + "/" + m[1].str());
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].data, "Zirok-128");
}

TEST_F(PictureDio, LogoOnlyWithTheShiftClosed) {
    zirok->props().setNumber(pidx::FptrDayOpened, 1);
    const struct {
        std::int32_t command;
        std::int32_t resultCode;
    } cases[] = {{165, 106}, {166, 106}, {169, 114}};
    // With the shift open, 165 and 166 report ResultCode 106 and 169 reports 114. All three set
    // extended code 106 and EL_BLOCKED, and nothing reaches the register.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        markTraffic();
        EXPECT_EQ(dio(c.command, 0, u"logo.png"), opos::E_EXTENDED);
        EXPECT_EQ(number(pidx::ResultCode), c.resultCode);
        EXPECT_EQ(number(pidx::ResultCodeExtended), 106);
        EXPECT_EQ(number(pidx::FptrErrorLevel), fptr::EL_BLOCKED);
        EXPECT_EQ(text(pidx::FptrErrorString), u"Операция возможно только при закрытой смене");
        EXPECT_EQ(traffic(), 0u);
    }
}

TEST_F(PictureDio, LogoFromAFileIsTheCentredMonochromeBitmap) {
    zirok->props().setNumber(pidx::FptrDayOpened, 0);
    // A missing file fails with E_FAILURE as the extended code and a message naming the path.
    EXPECT_EQ(dio(169, 0, wide(dir + "/none.png")), opos::E_EXTENDED);
    EXPECT_EQ(number(pidx::ResultCodeExtended), opos::E_FAILURE);
    EXPECT_EQ(text(pidx::FptrErrorString), u"Файл \"" + wide(dir + "/none.png") + u"\" не найден");

    ASSERT_EQ(dio(169, 0, wide(pngFile("logo.png", 200, 400))), opos::SUCCESS);
    const std::string& logo = state().logo;
    // A monochrome BMP has a 62-byte header: 14 file bytes, 40 info bytes and a two-colour
    // palette. The 200×400 picture is scaled to 126 rows and 63 dots, and each row is 72 bytes
    // wide.
    ASSERT_EQ(logo.size(), 62u + 72u * 126u);
    EXPECT_EQ(state().tables.integer(1) & 4, 4) << "the logo prints";
    const auto drawn = emulator::drawMonochromeBmp(logo);
    ASSERT_TRUE(drawn);
    int black = 0;
    for (auto b : drawn->black) black += b;
    // Half of 63 dots rounds to 32 black columns, over 126 rows.
    EXPECT_EQ(black, 32 * 126) << "the left half of a 63-dot picture";
    // A 72-byte row is 576 dots, and centring 63 dots gives (576 − 63) / 2 = 256. So the picture
    // starts at dot 256 and dot 255 is white.
    EXPECT_TRUE(drawn->black[256]);
    EXPECT_FALSE(drawn->black[255]);

    // 166 removes the stored logo.
    EXPECT_EQ(dio(166), opos::SUCCESS);
    EXPECT_TRUE(state().logo.empty());

    // A format this platform cannot read fails the call and says why.
    TraceCapture trace(*zirok);
    std::ofstream(dir + "/logo.emf") << "not pixels";
    // An .emf file throws CallFailure. The trace must contain a line naming the file and saying it
    // cannot be read on this platform.
    EXPECT_THROW(dio(169, 0, wide(dir + "/logo.emf")), CallFailure);
    const auto lines = trace.messages();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.find("logo.emf") != std::string::npos &&
                                      l.find("cannot be read on this platform") !=
                                          std::string::npos;
                           }),
              lines.end());
}

TEST_F(PictureDio, PrintedStoredAndPngPictures) {
    zirok->props().setNumber(pidx::FptrDayOpened, 0);
    const std::string picture = pngFile("p.png", 100, 50);
    EXPECT_EQ(dio(207, 9, wide(picture)), opos::SUCCESS);
    // A 100-dot width is padded to 104, the next multiple of 8.
    EXPECT_NE(tape().find("[КАРТИНКА 104x50 → tape/"), std::string::npos) << tape();
    EXPECT_EQ(dio(205, 7, wide(picture)), opos::SUCCESS);
    ASSERT_TRUE(state().pictures.count(7));
    EXPECT_EQ(state().pictures.at(7).width, 104);
    // 104 / 8 = 13 bytes per row, times 50 rows, is 650 bytes. Byte 0 holds the first 8 black
    // dots. Byte 12, the last byte of the row, covers dots 96 to 103, all white.
    EXPECT_EQ(state().pictures.at(7).raster.size(), 650u);
    EXPECT_EQ(static_cast<unsigned char>(state().pictures.at(7).raster[0]), 0xFFu);
    EXPECT_EQ(static_cast<unsigned char>(state().pictures.at(7).raster[12]), 0x00u);
    // 206 prints the picture stored under number 7.
    EXPECT_EQ(dio(206, 1, u"7"), opos::SUCCESS);
    EXPECT_NE(tape().find("[КАРТИНКА 7 104x50"), std::string::npos) << tape();
    EXPECT_THROW(dio(207, 0, wide(dir + "/missing.bmp")), CallFailure);

    // 208 sends the PNG at its own size of 100×50, without padding.
    EXPECT_EQ(dio(208, 0, wide(picture)), opos::SUCCESS);
    EXPECT_NE(tape().find("[PNG 100x50"), std::string::npos) << tape();
    // One byte over the 11824-byte limit named in the message.
    std::ofstream(dir + "/big.png", std::ios::binary) << std::string(11825, 'P');
    EXPECT_EQ(dio(208, 0, wide(dir + "/big.png")), opos::E_ILLEGAL);
    EXPECT_EQ(number(pidx::ResultCode), opos::E_EXTENDED);
    EXPECT_EQ(text(pidx::FptrErrorString), u"Размер изображения больше 11824 байт");
}

TEST_F(PictureDio, IndentedTextIsFramedByItsLayout) {
    // An indent of 21 is refused.
    EXPECT_EQ(dio(198, 21, u"x"), opos::E_EXTENDED);
    EXPECT_EQ(number(pidx::ResultCode), opos::E_ILLEGAL);
    // The text goes out as it is, without code page conversion.
    EXPECT_EQ(dio(198, 4, u"Indented"), opos::SUCCESS);
    EXPECT_NE(tape().find("Indented"), std::string::npos) << tape();
}

TEST_F(PictureDio, ReceiptQrDecodesToTheCheckString) {
    open();
    item(123'4500);
    ASSERT_EQ(zirok->PrintRecTotal(123'4500, 200'0000, u"0"), opos::SUCCESS);
    ASSERT_EQ(zirok->EndFiscalReceipt(false), opos::SUCCESS);
    // Clears the tape so that it holds only what 242 prints.
    state().printed.clear();

    EXPECT_EQ(dio(242, 9, u"Проверьте чек"), opos::SUCCESS);
    // The QR text must equal the check string built from the last archived document. Decoding the
    // drawn PNG must give the same text as a QR code.
    const std::string expected = emulator::checkString(state(), state().archive.back());
    const std::string all = tape();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(all, m, std::regex("\\[QR: ([^ ]+) → (tape/[0-9]+\\.png)\\]")))
        << all;
    EXPECT_EQ(m[1].str(), expected);
    const auto symbols = zirok::testing::readSymbols(dir + "/" + m[2].str());
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].type, "QR-Code");
    EXPECT_EQ(symbols[0].data, expected);
    EXPECT_NE(all.find("Проверьте чек"), std::string::npos) << all;
}

}  // namespace
}  // namespace zirok::so::testing
