// DirectIO end to end: zirokctl drives the loaded libzirok.so against
// zirok-emulator over a pseudo-terminal, and what the register stored is read
// back through DirectIO 224 as a person would read it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulator_process.hpp"
#include "zirokctl_runner.hpp"

namespace zirok {
namespace {

using testing::Outcome;
using testing::zirokctl;

// One call's line of zirokctl's output, reduced to what these tests read.
struct CallLine {
    // Method name taken from the line's "call" field.
    std::string call;
    // Holds -1 only until callsOf fills it. An absent or null result becomes 0.
    long result = -1;
    // The whole output line, kept for value() and for failure messages.
    std::string line;

    // The JSON value of `"name": ` on the line: a number's text, or a
    // string's text with its escapes undone (control characters as bytes).
    std::string value(const std::string& name) const {
        // The key includes the quotes and the ": " that zirokctl prints, and only its first
        // occurrence on the line is used.
        const std::string key = "\"" + name + "\": ";
        const std::size_t at = line.find(key);
        if (at == std::string::npos) return {};
        std::size_t i = at + key.size();
        // A non-string value runs to the next comma or closing brace. In {"OPtArgs": 1, "Data":
        // "0.00"}, OPtArgs gives "1", and a nested object or array would be cut at its first
        // comma.
        if (line[i] != '"') {
            const std::size_t end = line.find_first_of(",}", i);
            return line.substr(i, end - i);
        }
        std::string text;
        // Stops at the first quote not preceded by a backslash, since each escape is consumed
        // whole in the branch below.
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\') {
                text += line[i];
                continue;
            }
            const char e = line[++i];
            if (e == 'n')
                text += '\n';
            else if (e == 'r')
                text += '\r';
            else if (e == 't')
                text += '\t';
            else if (e == 'u') {
                text += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
                i += 4;
            } else {
                // Any other escape, such as \" or \\, keeps the escaped character itself.
                text += e;
            }
        }
        return text;
    }
};

// Keeps only method-call lines, in output order. Event and property lines start differently and
// are skipped.
std::vector<CallLine> callsOf(const Outcome& run) {
    std::vector<CallLine> calls;
    for (const std::string& line : run.lines) {
        const std::string key = "{\"call\": \"";
        // rfind with position 0 is a prefix test: it matches only at the start of the line.
        if (line.rfind(key, 0) != 0) continue;
        CallLine c;
        c.line = line;
        // The call name runs from after the prefix to the next quote.
        c.call = line.substr(key.size(), line.find('"', key.size()) - key.size());
        const std::string result = c.value("result");
        // An absent or null result counts as 0, so such a call passes expectAllSucceeded.
        // Otherwise stol parses the number text.
        c.result = result.empty() || result == "null" ? 0 : std::stol(result);
        calls.push_back(c);
    }
    return calls;
}

// Lines of a document text that begin (after their indent) with `prefix`.
std::size_t linesStarting(const std::string& text, const std::string& prefix) {
    // getline splits on \n only, so lines ending in \r\n keep a trailing \r, which does not affect
    // the prefix comparison. Only spaces are skipped as indent, so nested tag lines are counted
    // too.
    std::istringstream in(text);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, prefix.size(), prefix) == 0) ++count;
    }
    return count;
}

// Every test gets a fresh home with libzirok.so registered, a device key on COM7 and a running
// emulator on port 7. The emulator's tape and control files sit in that home.
class ZirokctlDirectIO : public ::testing::Test {
  protected:
    void SetUp() override {
        // The previous value is kept so TearDown can restore it. An empty previous value is
        // treated as unset.
        if (const char* old = std::getenv("XDG_STATE_HOME")) oldState_ = old;
        setenv("XDG_STATE_HOME", (home_.path() + "/state").c_str(), 1);
        // Registration comes before the import, and both must succeed before the emulator is
        // started.
        const Outcome registered = zirokctl({"register", testing::binaryFolder() + "libzirok.so"});
        ASSERT_EQ(registered.status, 0) << registered.errors;
        const std::string file = home_.path() + "/device.reg";
        // Writes the device key for Zirok with port COM7, matching the emulator's port 7 link, and
        // Autosearch set to 0.
        std::ofstream(file) << "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\"
                               "FiscalPrinter\\Zirok]\n\"Port\"=\"COM7\"\n\"Autosearch\"=\"0\"\n";
        const Outcome imported = zirokctl({"reg", "import", file});
        ASSERT_EQ(imported.status, 0) << imported.errors;
        // Held by pointer so it can be started after the registry setup and stopped first in
        // TearDown.
        emulator_ = std::make_unique<testing::EmulatorProcess>(
            home_.portLink(7),
            std::vector<std::string>{"--tape", tape(), "--control", controlPath()});
        ASSERT_TRUE(emulator_->started());
    }
    void TearDown() override {
        // Stops the emulator before the environment is restored.
        emulator_.reset();
        if (oldState_.empty())
            unsetenv("XDG_STATE_HOME");
        else
            setenv("XDG_STATE_HOME", oldState_.c_str(), 1);
    }

    std::string tape() const { return home_.path() + "/tape.txt"; }
    std::string controlPath() const { return home_.path() + "/control"; }

    // What the register reads before it answers the next request.
    void control(const std::string& line) const { std::ofstream(controlPath()) << line << "\n"; }

    // Runs the calls between opening and closing the device; every call
    // must answer 0 unless `mayFail` names it.
    std::vector<CallLine> session(const std::vector<std::string>& body) {
        // Four calls open, claim and set up the device before the body, and three close it after.
        // Those seven are cut from the result, so index i of the result matches body[i].
        std::vector<std::string> args = {"run", R"(OpenService "FiscalPrinter" "Zirok")",
                                         "ClaimDevice 3000", "SetPropertyNumber 3 1",
                                         R"(SetPOSID "1" "Кассир Иванова")"};
        args.insert(args.end(), body.begin(), body.end());
        args.insert(args.end(), {"SetPropertyNumber 3 0", "ReleaseDevice", "CloseService"});
        // Each session is a separate zirokctl process, so only what the register stored carries
        // over from one session to the next.
        const Outcome run = zirokctl(args);
        // 3: every call ran and some answered with a failure, which the
        // tests judge call by call.
        EXPECT_TRUE(run.status == 0 || run.status == 3) << run.errors;
        std::vector<CallLine> calls = callsOf(run);
        // The min keeps erase in range when zirokctl printed fewer than four calls. The size
        // checks in the tests then catch the short result.
        calls.erase(calls.begin(), calls.begin() + std::min<std::size_t>(4, calls.size()));
        // When fewer than three calls remain, nothing is trimmed from the end.
        if (calls.size() >= 3) calls.resize(calls.size() - 3);
        return calls;
    }

    // A sale of one item paid in cash; the last call reads the number of
    // the fiscal document it became.
    static std::vector<std::string> sale(const std::string& item, const std::string& price) {
        // Returns six calls. For example, sale("Хлеб", "50.00") makes PrintRecItem "Хлеб" 50.00
        // 1000 1 50.00 "" and PrintRecTotal 50.00 50.00 "0". The closing GetData 18 returns the
        // document number in OPtArgs.
        return {"SetPropertyNumber 16034 4",
                "BeginFiscalReceipt true",
                "PrintRecItem \"" + item + "\" " + price + " 1000 1 " + price + " \"\"",
                "PrintRecTotal " + price + " " + price + " \"0\"",
                "EndFiscalReceipt false",
                "GetData 18 0 \"\""};
    }

    testing::TempZirokHome home_;
    // Empty when XDG_STATE_HOME was not set before the test.
    std::string oldState_;
    std::unique_ptr<testing::EmulatorProcess> emulator_;
};

void expectAllSucceeded(const std::vector<CallLine>& calls) {
    // Each failing call is reported with its whole line.
    for (const CallLine& c : calls) EXPECT_EQ(c.result, 0) << c.line;
}

TEST_F(ZirokctlDirectIO, ItemAttributesAreStoredOnceAndTheNextReceiptHasNone) {
    // Seven DirectIO calls set up the shift and the first receipt's attributes. Two sales of six
    // calls each follow, nineteen calls in all.
    std::vector<std::string> body = {
        "DirectIO 211 0 \"\"",  // the shift opens first
        "DirectIO 217 2 \"\"",
        "DirectIO 202 1 \"\"",
        "DirectIO 203 4 \"\"",
        "DirectIO 215 156 \"10702030/010124/0001234\"",
        "DirectIO 174 0 \"buyer@example.ru\"",
        "DirectIO 246 0 \"card;0042;auth 77\"",
    };
    for (const auto& c : sale("Хлеб", "50.00")) body.push_back(c);
    for (const auto& c : sale("Соль", "20.00")) body.push_back(c);
    const std::vector<CallLine> sold = session(body);
    expectAllSucceeded(sold);
    ASSERT_EQ(sold.size(), body.size());
    // Index 12 is the first sale's GetData: the seven setup calls take 0 to 6 and that sale's six
    // calls take 7 to 12.
    const std::string first = sold[12].value("OPtArgs");
    const std::string second = sold.back().value("OPtArgs");
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);

    // A second session reads both stored documents back by number through DirectIO 224.
    const std::vector<CallLine> read =
        session({"DirectIO 224 " + first + " \"\"", "DirectIO 224 " + second + " \"\""});
    ASSERT_EQ(read.size(), 2u);
    expectAllSucceeded(read);
    const std::string a = read[0].value("pString");
    const std::string b = read[1].value("pString");
    // Each tag line must appear exactly once in the first document's text.
    EXPECT_EQ(linesStarting(a, "1030,НАИМЕН. ПРЕДМ. РАСЧЕТА:Хлеб"), 1u) << a;
    EXPECT_EQ(linesStarting(a, "1214,ПРИЗН. СПОСОБА РАСЧ.:1"), 1u) << a;
    EXPECT_EQ(linesStarting(a, "1212,ПРИЗН. ПРЕДМЕТА РАСЧ.:4"), 1u) << a;
    EXPECT_EQ(linesStarting(a, "1230,КОД СТРАНЫ ПРОИСХОЖДЕНИЯ ТОВАРА:156"), 1u) << a;
    EXPECT_EQ(linesStarting(a, "1231,НОМЕР ТАМОЖЕННОЙ ДЕКЛАРАЦИИ:10702030/010124/0001234"), 1u)
        << a;
    EXPECT_EQ(linesStarting(a, "1055,СНО:4"), 1u) << a;
    EXPECT_EQ(linesStarting(a, "1008,"), 1u) << a;

    // The attributes set before the first receipt must not reappear here; the second receipt keeps
    // only its own values.
    EXPECT_EQ(linesStarting(b, "1030,НАИМЕН. ПРЕДМ. РАСЧЕТА:Соль"), 1u) << b;
    EXPECT_EQ(linesStarting(b, "1214,ПРИЗН. СПОСОБА РАСЧ.:4"), 1u) << b;
    EXPECT_EQ(linesStarting(b, "1212,ПРИЗН. ПРЕДМЕТА РАСЧ.:1"), 1u) << b;
    EXPECT_EQ(linesStarting(b, "1230,"), 0u) << b;
    EXPECT_EQ(linesStarting(b, "1231,"), 0u) << b;
    EXPECT_EQ(linesStarting(b, "1055,СНО:4"), 0u) << b;
    EXPECT_EQ(linesStarting(b, "1008,"), 0u) << b;

    // The cashless details are not among the tags the document text shows;
    // the receipt printed them, once.
    std::ifstream tapeFile(tape());
    // Reads the whole tape into one string.
    const std::string printed((std::istreambuf_iterator<char>(tapeFile)), {});
    EXPECT_NE(printed.find("auth 77"), std::string::npos);
    // The first and last match coincide only when the text appears exactly once.
    EXPECT_EQ(printed.find("auth 77"), printed.rfind("auth 77"));
}

TEST_F(ZirokctlDirectIO, CorrectionShiftAndSettlementReports) {
    const std::vector<CallLine> calls = session({
        "DirectIO 186 1 \"100,50;0;5\"",  // opens the shift with it
        "GetData 18 0 \"\"", "DirectIO 192 0 \"\"", "DirectIO 179 0 \"Старший кассир Петрова\"",
        "DirectIO 211 0 \"\"",  // already open: the register refuses
    });
    // The calls are: 0, the DirectIO 186; 1, GetData 18 for its document number; 2, DirectIO 192;
    // 3, DirectIO 179; 4, the refused DirectIO 211. Index 1 is checked only through the read
    // below.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].result, 0) << calls[0].line;
    EXPECT_EQ(calls[0].value("pData"), "32");
    EXPECT_EQ(calls[2].result, 0) << calls[2].line;
    EXPECT_EQ(calls[3].result, 0) << calls[3].line;
    EXPECT_EQ(calls[4].result, 114) << calls[4].line;

    // calls[1] holds the number of the document made by DirectIO 186.
    const std::vector<CallLine> read =
        session({"DirectIO 224 " + calls[1].value("OPtArgs") + " \"\""});
    ASSERT_EQ(read.size(), 1u);
    const std::string text = read[0].value("pString");
    EXPECT_EQ(read[0].result, 0) << read[0].line;
    EXPECT_NE(text.find("КОРРЕКЦИИ"), std::string::npos) << text;
    // The amount given as "100,50" in the DirectIO 186 argument is read back as 100.50.
    EXPECT_EQ(linesStarting(text, "1031,НАЛИЧНЫМИ:100.50"), 1u) << text;
    EXPECT_EQ(linesStarting(text, "1173,"), 1u) << text;
    EXPECT_EQ(linesStarting(text, "1174,"), 1u) << text;
}

TEST_F(ZirokctlDirectIO, AShiftReportReadsItsCorrectionCountersAndWhatFollowsThem) {
    // The Z report follows DirectIO 186, so the GetData at index 2 gives the number of the shift
    // report.
    const std::vector<CallLine> calls =
        session({"DirectIO 186 1 \"100,50;0;5\"", "PrintZReport", "GetData 18 0 \"\""});
    ASSERT_EQ(calls.size(), 3u);
    expectAllSucceeded(calls);
    const std::vector<CallLine> read =
        session({"DirectIO 224 " + calls[2].value("OPtArgs") + " \"\""});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].result, 0) << read[0].line;
    const std::string text = read[0].value("pString");
    // The parts are searched verbatim, with \r\n line ends and two spaces of indent per nesting
    // level. linesStarting ignores indent, so it could not check that these tags sit inside 1133.
    for (const char* part : {"\r\n  1133,:\r\n    1144,ЧЕКОВ КОРРЕКЦИИ:1\r\n    1145,:\r\n"
                             "      1135,:1\r\n      1136,:100.50\r\n    1146,:\r\n",
                             "\r\n1097,НЕПЕРЕДАННЫХ ФД:0\r\n"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
    }
}

TEST_F(ZirokctlDirectIO, AStoredSaleIsIssuedAgain) {
    // The shift opens first, then one sale follows: seven calls.
    std::vector<std::string> body = {"DirectIO 211 0 \"\""};
    for (const auto& c : sale("Печенье овсяное", "123.45")) body.push_back(c);
    const std::vector<CallLine> sold = session(body);
    expectAllSucceeded(sold);
    ASSERT_EQ(sold.size(), body.size());
    const std::string original = sold.back().value("OPtArgs");

    // DirectIO 191 with the stored number issues the sale again. The GetData after it reads the
    // number of the new document, which must differ from the original.
    const std::vector<CallLine> again =
        session({"DirectIO 191 " + original + " \"\"", "GetData 18 0 \"\""});
    ASSERT_EQ(again.size(), 2u);
    expectAllSucceeded(again);
    const std::string copy = again[1].value("OPtArgs");
    ASSERT_NE(copy, original);

    const std::vector<CallLine> read =
        session({"DirectIO 224 " + original + " \"\"", "DirectIO 224 " + copy + " \"\""});
    ASSERT_EQ(read.size(), 2u);
    const std::string a = read[0].value("pString");
    const std::string b = read[1].value("pString");
    // The original and the copy must each carry the same name, total and cash line exactly once.
    for (const std::string prefix : {"1030,НАИМЕН. ПРЕДМ. РАСЧЕТА:Печенье овсяное",
                                     "1020,ИТОГ:123.45", "1031,НАЛИЧНЫМИ:123.45"}) {
        EXPECT_EQ(linesStarting(a, prefix), 1u) << prefix << "\n" << a;
        EXPECT_EQ(linesStarting(b, prefix), 1u) << prefix << "\n" << b;
    }
    std::ifstream tapeFile(tape());
    const std::string printed((std::istreambuf_iterator<char>(tapeFile)), {});
    std::size_t copies = 0;
    // Counts the item name on the tape, stepping one past each match so no occurrence is counted
    // twice. At least two are needed, one for each document.
    for (std::size_t at = printed.find("Печенье овсяное"); at != std::string::npos;
         at = printed.find("Печенье овсяное", at + 1))
        ++copies;
    EXPECT_GE(copies, 2u);
}

TEST_F(ZirokctlDirectIO, ADocumentCutShortIsReportedWithTheTextThatArrived) {
    std::vector<std::string> body = {"DirectIO 211 0 \"\""};
    for (const auto& c : sale("Хлеб", "50.00")) body.push_back(c);
    const std::vector<CallLine> sold = session(body);
    expectAllSucceeded(sold);
    ASSERT_EQ(sold.size(), body.size());
    const std::string number = sold.back().value("OPtArgs");

    // The selection and the first three blocks (sign, cashier, item) arrive;
    // the fourth read, the total's, fails as the case says.
    struct Case {
        const char* fault;
        long result;
        const char* extended;
    };
    for (const Case& c :
         {Case{"badsum", 114, "244"}, Case{"error 74", 114, "74"}, Case{"error 72", 0, "0"}}) {
        SCOPED_TRACE(c.fault);
        // Each iteration writes its own instruction just before its own read session.
        control(std::string("fault 78 ") + c.fault + " once after 4");
        const std::vector<CallLine> read = session({"DirectIO 224 " + number + " \"\""});
        ASSERT_EQ(read.size(), 1u);
        // In the "error 72" case the call still reports 0 with extended code 0, while the text
        // stops before the total just as in the other two cases.
        EXPECT_EQ(read[0].result, c.result) << read[0].line;
        EXPECT_EQ(read[0].value("ResultCodeExtended"), c.extended) << read[0].line;
        const std::string text = read[0].value("pString");
        EXPECT_EQ(linesStarting(text, "1030,НАИМЕН. ПРЕДМ. РАСЧЕТА:Хлеб"), 1u) << text;
        EXPECT_EQ(linesStarting(text, "1020,"), 0u) << text;
    }
}

TEST_F(ZirokctlDirectIO, ASucceedingCallClearsTheResultAnEarlierFailureLeft) {
    // Run directly, without session's setup, so the indices include OpenService at 0 and
    // ClaimDevice at 1. DirectIO 999 sits at 2 and 4.
    const Outcome run = zirokctl({"run", R"(OpenService "FiscalPrinter" "Zirok")",
                                  "ClaimDevice 3000", "DirectIO 999 0 \"\"", "DirectIO 204 0 \"\"",
                                  "DirectIO 999 0 \"\"", "ReleaseDevice", "CloseService"});
    const std::vector<CallLine> calls = callsOf(run);
    ASSERT_EQ(calls.size(), 7u) << run.errors;
    for (std::size_t failed : {2u, 4u}) {
        EXPECT_EQ(calls[failed].value("ResultCode"), "106") << calls[failed].line;
        EXPECT_NE(calls[failed].value("ErrorString"), "") << calls[failed].line;
    }
    // Index 3 is a DirectIO and index 5 is ReleaseDevice. Both must report ResultCode 0 and an
    // empty ErrorString right after a failure.
    for (std::size_t after : {3u, 5u}) {
        EXPECT_EQ(calls[after].result, 0) << calls[after].line;
        EXPECT_EQ(calls[after].value("ResultCode"), "0") << calls[after].line;
        EXPECT_EQ(calls[after].value("ErrorString"), "") << calls[after].line;
    }
}

TEST_F(ZirokctlDirectIO, RegistrationChangesWhatTheStorageReports) {
    // DirectIO 176 12 is read before and after the DirectIO 209 registration, so the two pString
    // answers can be compared.
    const std::vector<CallLine> calls = session({
        "DirectIO 176 12 \"1\"",
        "DirectIO 209 0 \"0;500100732259;0009876543021234;2;0;;;;\"",
        "DirectIO 176 12 \"2\"",
    });
    ASSERT_EQ(calls.size(), 3u);
    expectAllSucceeded(calls);
    // Before registration, the number given in the DirectIO 209 string does not appear.
    EXPECT_EQ(calls[0].value("pString").find("500100732259"), std::string::npos);
    // After registration, the fields appear in the same order and separators as in the DirectIO
    // 209 string.
    EXPECT_NE(calls[2].value("pString").find("500100732259;0009876543021234;2;0"),
              std::string::npos)
        << calls[2].line;
}

}  // namespace
}  // namespace zirok
