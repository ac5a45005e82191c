// Marking codes, verification keys, QR codes and barcodes end to end: the
// real zirokctl drives the real libzirok.so against zirok-emulator over a
// pseudo-terminal; what the register stored is read back through the raw
// command, and what it printed from the PNG files it drew, with zbar.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "emulator_process.hpp"
#include "symbol_reader.hpp"
#include "zirokctl_runner.hpp"

namespace zirok {
namespace {

using testing::Outcome;
using testing::zirokctl;

// The calls that open, claim and enable the device. run puts them before every test's calls and
// drops their three results.
constexpr const char* kOpen[] = {R"(OpenService "FiscalPrinter" "Zirok")", "ClaimDevice 3000",
                                 "SetPropertyNumber 3 1"};

// Each test registers the library, imports the demo shop's device file and starts the emulator on
// port 7's link. The emulator writes its tape file and reads its control file in the emu folder.
class MediaEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_STATE_HOME")) oldState_ = old;
        setenv("XDG_STATE_HOME", (home_.path() + "/state").c_str(), 1);
        ASSERT_EQ(zirokctl({"register", testing::binaryFolder() + "libzirok.so"}).status, 0);
        // The demo shop's device: COM7, its payment types and preset discounts.
        const std::string reg = std::string(ZIROK_SOURCE_DIR) + "/scripts/demo/zirok.reg";
        ASSERT_EQ(zirokctl({"reg", "import", reg}).status, 0);
        // The emu folder has to exist before the emulator is given the tape and control paths
        // inside it.
        std::filesystem::create_directories(home_.path() + "/emu");
        emulator_ = std::make_unique<testing::EmulatorProcess>(
            home_.portLink(7), std::vector<std::string>{"--tape", tapeFile(), "--control",
                                                        home_.path() + "/emu/control"});
        ASSERT_TRUE(emulator_->started());
    }
    void TearDown() override {
        // The emulator is stopped before the environment is restored.
        emulator_.reset();
        if (oldState_.empty())
            unsetenv("XDG_STATE_HOME");
        else
            setenv("XDG_STATE_HOME", oldState_.c_str(), 1);
    }

    std::string tapeFile() const { return home_.path() + "/emu/tape.txt"; }
    // Reads the whole tape as text; if the file is missing, the result is empty.
    std::string tape() const {
        std::ifstream in(tapeFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Overwrites the control file with one line, such as "mark keys due", which the emulator
    // reads.
    void control(const std::string& line) {
        std::ofstream(home_.path() + "/emu/control") << line << "\n";
    }

    // Runs the calls after opening and enabling the device; every output
    // line, parsed only as far as the tests need.
    struct Call {
        // Stays -1 when the line has neither a numeric result nor null.
        int result = -1;
        std::string text;  // pString as returned
        std::int64_t data = 0;
        // The whole output line, kept for failure messages.
        std::string line;
    };
    std::vector<Call> run(const std::vector<std::string>& calls) {
        std::vector<std::string> args{"run"};
        args.insert(args.end(), std::begin(kOpen), std::end(kOpen));
        args.insert(args.end(), calls.begin(), calls.end());
        const Outcome outcome = zirokctl(args);
        // 3: every call ran and some answered with a failure, which the
        // tests judge call by call.
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 3) << outcome.errors;
        std::vector<Call> parsed;
        for (const std::string& line : outcome.lines) {
            // Event lines have no "call" key, so they are skipped and only call results are
            // counted.
            if (line.find("\"call\"") == std::string::npos) continue;
            Call c;
            c.line = line;
            std::smatch m;
            if (std::regex_search(line, m, std::regex(R"("result": (-?[0-9]+))")))
                c.result = std::stoi(m[1]);
            // A setter's null result counts as 0, so the same success check works for setters and
            // methods.
            if (line.find(R"("result": null)") != std::string::npos) c.result = 0;  // a setter
            if (std::regex_search(line, m, std::regex(R"("pData": (-?[0-9]+))")))
                c.data = std::stoll(m[1]);
            if (std::regex_search(line, m, std::regex(R"re("pString": "((?:[^"\\]|\\.)*)")re")))
                c.text = m[1];
            parsed.push_back(c);
        }
        // One parsed entry is expected for each opening call and each test call. The literal 3
        // below equals the size of kOpen.
        EXPECT_EQ(parsed.size(), std::size(kOpen) + calls.size());
        if (parsed.size() >= std::size(kOpen)) parsed.erase(parsed.begin(), parsed.begin() + 3);
        return parsed;
    }

    // A one-item cash receipt of 1000.00. The name is put between quotes as it is, with no
    // escaping.
    static std::vector<std::string> sale(const std::string& name) {
        return {"SetPropertyNumber 16034 4", "BeginFiscalReceipt true",
                "PrintRecItem \"" + name + "\" 1000.00 1000 1 1000.00 \"\"",
                "PrintRecTotal 1000.00 1000.00 \"Наличные\"", "EndFiscalReceipt false"};
    }

    // The last fiscal document's top-level TLVs (tag → hex value), read
    // through the raw command: GetFnInfo 3 for its number, 15 to select it,
    // 16 for each block.
    std::string lastDocumentNumber() {
        const auto first = run({"DirectIO 160 120 \"3\""});
        std::smatch m;
        EXPECT_TRUE(std::regex_search(first.at(0).text, m, std::regex(R"(^3\\u001c([0-9]+))")));
        return m[1].str();
    }
    std::map<int, std::string> lastDocument() {
        // Selects the document with "15", the separator and its number, then asks for up to 40
        // blocks. Answers that fail are skipped.
        std::vector<std::string> calls{"DirectIO 160 120 \"15\\x1C" + lastDocumentNumber() + "\""};
        for (int i = 0; i < 40; ++i) calls.push_back("DirectIO 160 120 \"16\"");
        std::map<int, std::string> tags;
        for (const Call& c : run(calls)) {
            // The echo of the selection starts with "15" and holds no block.
            if (c.result != 0 || c.text.starts_with("15")) continue;
            const std::string hex = c.text.substr(0, c.text.find('\\'));
            if (hex.size() < 8) continue;
            // The tag is the first two bytes, low byte first, then two length bytes, then the
            // value from hex digit 8: "8A04…" gives 0x048A, which is 1162.
            const int tag = std::stoi(hex.substr(2, 2) + hex.substr(0, 2), nullptr, 16);
            tags[tag] = hex.substr(8);
        }
        return tags;
    }

    // Reads byte pairs from the end, so "E803" gives 0x03E8, which is 1000. An empty string gives
    // 0, and an odd leading digit is ignored.
    static std::uint64_t littleEndian(const std::string& hex) {
        std::uint64_t v = 0;
        for (std::size_t i = hex.size(); i >= 2; i -= 2)
            v = v << 8 | std::stoul(hex.substr(i - 2, 2), nullptr, 16);
        return v;
    }
    // Two uppercase hex digits for each byte: "A" gives "41".
    static std::string hexOf(const std::string& bytes) {
        std::string hex;
        char two[3];
        for (unsigned char c : bytes) {
            std::snprintf(two, sizeof two, "%02X", c);
            hex += two;
        }
        return hex;
    }
    // Two hex digits make one byte; a trailing odd digit is dropped.
    static std::string fromHex(const std::string& hex) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return bytes;
    }

    // The receipt's check string made from its stored tags alone.
    static std::string checkStringOf(const std::map<int, std::string>& tags) {
        const time_t when = static_cast<time_t>(littleEndian(tags.at(1012)));
        tm civil{};
        gmtime_r(&when, &civil);
        char t[32];
        std::strftime(t, sizeof t, "%Y%m%dT%H%M", &civil);
        const std::uint64_t kopecks = littleEndian(tags.at(1020));
        char sum[32];
        std::snprintf(sum, sizeof sum, "%llu.%02llu",
                      static_cast<unsigned long long>(kopecks / 100),
                      static_cast<unsigned long long>(kopecks % 100));
        // Drops the first two bytes of the 1077 value when it is longer than that, and reads the
        // rest as one big-endian hex number: "0000ABCDEF01" becomes 2882400001.
        const std::string sign = tags.at(1077).size() > 4 ? tags.at(1077).substr(4) : tags.at(1077);
        return std::string("t=") + t + "&s=" + sum + "&fn=" + fromHex(tags.at(1041)) +
               "&i=" + std::to_string(littleEndian(tags.at(1040))) +
               "&fp=" + std::to_string(std::stoull(sign, nullptr, 16)) +
               "&n=" + std::to_string(littleEndian(tags.at(1054)));
    }

    // The PNG the last tape line matching `prefix` names.
    std::string drawnFile(const std::string& prefix) {
        const std::string all = tape();
        const std::regex line("\\[" + prefix + ".* → (tape/[0-9]{4}\\.png)\\]");
        std::string last;
        for (auto it = std::sregex_iterator(all.begin(), all.end(), line);
             it != std::sregex_iterator(); ++it)
            last = (*it)[1];
        return last.empty() ? last : home_.path() + "/emu/" + last;
    }

    testing::TempZirokHome home_;
    std::string oldState_;
    std::unique_ptr<testing::EmulatorProcess> emulator_;
};

TEST_F(MediaEndToEnd, MarkedItemCarriesItsCodeAndARejectedOneNeverReachesTheReceipt) {
    const std::string code = "0104604063405620215Mark001";
    std::vector<std::string> calls{"DirectIO 225 0 \"" + code + "\"", "DirectIO 227 0 \"1;0;1;0\"",
                                   "DirectIO 228 1 \"1;0\"", "DirectIO 237 0 \"1;0;15\""};
    const auto sold = sale("Ботинки");
    calls.insert(calls.end(), sold.begin(), sold.end());
    for (const Call& c : run(calls)) EXPECT_EQ(c.result, 0) << c.line;
    auto tags = lastDocument();
    ASSERT_TRUE(tags.count(1059));
    const std::string item = tags.at(1059);
    // 1162 with the code, then 2106 with the check result 15.
    EXPECT_NE(item.find("8A04" + hexOf(std::string(1, static_cast<char>(code.size()))) + "00" +
                        hexOf(code)),
              std::string::npos)
        << item;
    // Tag 2106 (0x083A as "3A08"), length 1, value 0x0F, which is 15.
    EXPECT_NE(item.find("3A0801000F"), std::string::npos) << item;
    // Counts "[M+]" over the whole tape, so the count grows with every run on this emulator.
    const auto labels = [this] {
        const std::string all = tape();
        std::size_t n = 0;
        for (auto at = all.find("[M+]"); at != std::string::npos; at = all.find("[M+]", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(labels(), 1u) << "the register marks the sold line";

    // The stored receipt as text shows the code; issued again, the driver
    // prints the code's label after the item from the stored check result.
    const std::string number = lastDocumentNumber();
    // 224 returns the stored document as text, and 191 issues it again; both take the number as
    // their second argument.
    const auto again =
        run({"DirectIO 224 " + number + " \"\"", "DirectIO 191 " + number + " \"\""});
    EXPECT_NE(again.at(0).text.find("1162,КОД ТОВАРА:" + hexOf(code)), std::string::npos)
        << again.at(0).text;
    EXPECT_EQ(again.at(1).result, 0) << again.at(1).line;
    EXPECT_EQ(labels(), 2u) << tape();

    const std::string rejected = "0104604063405620215Reject9";
    calls = {"DirectIO 225 0 \"" + rejected + "\"", "DirectIO 227 0 \"1;0;1;0\"",
             "DirectIO 228 0 \"1;0\"", "DirectIO 237 0 \"1;0;15\"  "};
    const auto second = sale("Сапоги");
    calls.insert(calls.end(), second.begin(), second.end());
    const auto results = run(calls);
    // After the opening calls are dropped, index 2 is the DirectIO 228 call and index 3 the
    // DirectIO 237 call.
    EXPECT_EQ(results.at(2).result, 0) << "the rejection itself succeeds";
    EXPECT_EQ(results.at(3).result, 114) << "adding a rejected code is out of sequence";
    tags = lastDocument();
    ASSERT_TRUE(tags.count(1059));
    // lastDocument now reads the second sale, and its item has neither the rejected code nor tag
    // 2106.
    EXPECT_EQ(tags.at(1059).find(hexOf(rejected)), std::string::npos);
    EXPECT_EQ(tags.at(1059).find("3A08"), std::string::npos);
}

TEST_F(MediaEndToEnd, KeyUpdatesWriteTheTimeFileThatTheDriverReadsBack) {
    const std::string file =
        home_.path() + "/state/Brightfold/ZIROK OPOS Driver/Logs/fiscal_printer.info";
    // Sent before the run, so the emulator already reports the keys as due when DirectIO 238 asks.
    control("mark keys due");
    auto calls = run({"DirectIO 238 0 \"\"", "DirectIO 239 0 \"\"", "DirectIO 240 0 \"\"",
                      "DirectIO 238 0 \"\""});
    // 238 answers "1" while the keys are due and "0" after the update, and 240 returns the time
    // written to the file.
    EXPECT_EQ(calls.at(0).text, "1");
    EXPECT_EQ(calls.at(1).result, 0);
    std::ifstream in(file);
    std::string written;
    ASSERT_TRUE(std::getline(in, written)) << file;
    // The file's first line is the time as HH:MM:SS dd.mm.yyyy.
    EXPECT_TRUE(std::regex_match(
        written, std::regex(R"([0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{2}\.[0-9]{2}\.[0-9]{4})")))
        << written;
    EXPECT_EQ(calls.at(2).text, written);
    EXPECT_EQ(calls.at(3).text, "0") << "the update made the keys fresh";

    // A shift opened while the keys are due records the time as well.
    std::filesystem::remove(file);
    control("mark keys due");
    auto sold = sale("Хлеб");
    sold.push_back("DirectIO 240 0 \"\"");
    calls = run(sold);
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream again(file);
    ASSERT_TRUE(std::getline(again, written));
    EXPECT_EQ(calls.back().result, 0);
    EXPECT_EQ(calls.back().text, written);
}

TEST_F(MediaEndToEnd, ReceiptQrAndEscapeBarcodeDecodeFromTheDrawnPngs) {
    auto calls = sale("Чайник");
    calls.push_back("DirectIO 242 0 \"Проверьте чек\"");
    calls.push_back("BeginNonFiscal");
    calls.push_back("PrintNormal 2 \"\\x1B|104pN4601234567893\"");
    calls.push_back("EndNonFiscal");
    for (const Call& c : run(calls)) EXPECT_EQ(c.result, 0) << c.line;

    // The expected string is built from the stored tags, independently of the driver's own check
    // string.
    const std::string expected = checkStringOf(lastDocument());
    // '.', '?' and '&' get a backslash so that drawnFile's regex matches them literally; "$&" puts
    // the matched character back. "s=1000.00" becomes "s=1000\.00".
    const std::string qr =
        drawnFile("QR: " + std::regex_replace(expected, std::regex("[.?&]"), "\\$&"));
    ASSERT_FALSE(qr.empty()) << tape();
    const auto symbols = testing::readSymbols(qr);
    ASSERT_EQ(symbols.size(), 1u) << qr;
    EXPECT_EQ(symbols[0].type, "QR-Code");
    EXPECT_EQ(symbols[0].data, expected);

    const std::string ean = drawnFile("EAN-13: 4601234567893");
    ASSERT_FALSE(ean.empty()) << tape();
    const auto bars = testing::readSymbols(ean);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].data, "4601234567893");
}

}  // namespace
}  // namespace zirok
