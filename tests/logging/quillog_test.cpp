// The trace library as its client sees it: loaded by name, driven through the
// six C entry points.
#include "logging/library/quillog.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/unicode_text.hpp"
#include "tests/logging/scratch.hpp"
#include "tests/support/trace_file.hpp"

namespace zirok::logging {
namespace {

using testing::isTraceLine;
using testing::readFile;
using testing::ScopedEnv;
using testing::ScratchFolder;
using zirok::testing::readTraceLines;

// Loads the library with RTLD_LOCAL and looks up each of the six functions by name. A missing
// symbol leaves its pointer null, which complete() detects.
struct Quillog {
    Quillog() {
        library = dlopen("libquillog.so", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        create = reinterpret_cast<QuillCreateLoggerFn>(dlsym(library, "CreateLogger"));
        remove = reinterpret_cast<QuillDeleteLoggerFn>(dlsym(library, "DeleteLogger"));
        add = reinterpret_cast<QuillAddLogInstanceFn>(dlsym(library, "AddLogInstance"));
        open = reinterpret_cast<QuillOpenLoggerFn>(dlsym(library, "OpenLogger"));
        close = reinterpret_cast<QuillCloseLoggerFn>(dlsym(library, "CloseLogger"));
        write = reinterpret_cast<QuillWriteMessageFn>(dlsym(library, "WriteMessage"));
    }
    // Only a library that was actually opened is closed.
    ~Quillog() {
        if (library) dlclose(library);
    }
    bool complete() const { return create && remove && add && open && close && write; }

    void* library = nullptr;
    QuillCreateLoggerFn create = nullptr;
    QuillDeleteLoggerFn remove = nullptr;
    QuillAddLogInstanceFn add = nullptr;
    QuillOpenLoggerFn open = nullptr;
    QuillCloseLoggerFn close = nullptr;
    QuillWriteMessageFn write = nullptr;
};

class QuillogTest : public ::testing::Test {
  protected:
    // A failed ASSERT in SetUp stops the test before any body calls through a null pointer.
    void SetUp() override {
        ASSERT_TRUE(q.library) << dlerror();
        ASSERT_TRUE(q.complete());
    }

    // A logger with one instance "trace" in folder, opened.
    QuillHandle openLogger(const std::string& folder) {
        QuillHandle logger = q.create();
        EXPECT_EQ(q.add(logger, "trace", folder.c_str()), 1);
        EXPECT_EQ(q.open(logger), 1);
        return logger;
    }

    Quillog q;
    ScratchFolder dir;
};

TEST_F(QuillogTest, LineIsStampPrefixMessageAndSemicolon) {
    struct Case {
        int level;
        const char* text;
        std::string body;
    };
    // Level 1 adds the warning prefix and level 2 the error prefix; 0, 7 and -1 get none. A null
    // text writes an empty body.
    const Case cases[] = {
        {0, "abc", "abc"},
        {1, "abc", "[warning] abc"},
        {2, "abc", "[ERROR!] abc"},
        {7, "abc", "abc"},
        {-1, "abc", "abc"},
        {1, "", "[warning] "},
        {2, nullptr, "[ERROR!] "},
        // Windows-1251 text reads back as it was written.
        {0, "\xCF\xF0\xE8\xE2\xE5\xF2 ;x", "\xCF\xF0\xE8\xE2\xE5\xF2 ;x"},
    };
    QuillHandle logger = openLogger(dir.path);
    for (const Case& c : cases) q.write(logger, c.text, c.level);
    q.remove(logger);

    std::string text = readFile(dir / "trace.log");
    // The last case ends in "x", so the file must end with the library's ';' and then CR LF.
    ASSERT_EQ(text.substr(text.size() - 4), "x;\r\n") << "every line ends in CR LF";
    auto lines = readTraceLines(dir / "trace.log");
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(isTraceLine(lines[i], cases[i].body)) << "level " << cases[i].level;
    }
}

TEST_F(QuillogTest, OpenCreatesEveryMissingFolderLevel) {
    // No trailing separator: the library adds it.
    QuillHandle logger = openLogger(dir / "a/b/c");
    q.write(logger, "deep", 0);
    q.remove(logger);

    auto lines = readTraceLines(dir / "a/b/c/trace.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(isTraceLine(lines[0], "deep"));
}

TEST_F(QuillogTest, EmptyFolderMeansTemporaryFolder) {
    ScopedEnv tmp("TMPDIR", dir.path);
    // With an empty folder the file goes where TMPDIR points, here the scratch folder.
    QuillHandle logger = openLogger("");
    q.write(logger, "in temp", 0);
    q.remove(logger);

    auto lines = readTraceLines(dir / "trace.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(isTraceLine(lines[0], "in temp"));
}

TEST_F(QuillogTest, ReopeningAppendsToWhatIsThere) {
    QuillHandle first = openLogger(dir.path);
    q.write(first, "one", 0);
    q.remove(first);

    QuillHandle second = openLogger(dir.path);
    q.write(second, "two", 0);
    // Closing and opening the same logger again keeps appending after "two".
    EXPECT_EQ(q.close(second), 1);
    EXPECT_EQ(q.open(second), 1);
    q.write(second, "three", 0);
    q.remove(second);

    auto lines = readTraceLines(dir / "trace.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(isTraceLine(lines[0], "one"));
    EXPECT_TRUE(isTraceLine(lines[1], "two"));
    EXPECT_TRUE(isTraceLine(lines[2], "three"));
}

TEST_F(QuillogTest, NothingIsWrittenUnlessOpen) {
    QuillHandle logger = q.create();
    // Writing with no instance reports 0. A write before open creates no file at all.
    EXPECT_EQ(q.write(logger, "no instance", 0), 0);
    q.add(logger, "trace", dir.path.c_str());
    q.write(logger, "before open", 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "trace.log"));

    q.open(logger);
    q.write(logger, "open", 0);
    q.close(logger);
    q.write(logger, "after close", 0);
    q.remove(logger);

    auto lines = readTraceLines(dir / "trace.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(isTraceLine(lines[0], "open"));
}

TEST_F(QuillogTest, UnopenableFileDropsLinesQuietly) {
    std::ofstream(dir / "plain") << "a file, not a folder";
    // "plain" is a file, so the folder plain/sub cannot be made. The write reports 0 and the file
    // keeps its text.
    QuillHandle logger = openLogger(dir / "plain/sub");
    EXPECT_EQ(q.write(logger, "lost", 2), 0);
    q.remove(logger);
    EXPECT_EQ(readFile(dir / "plain"), "a file, not a folder");
}

TEST_F(QuillogTest, NullHandleIsRefusedEverywhere) {
    EXPECT_EQ(q.add(nullptr, "trace", dir.path.c_str()), 0);
    EXPECT_EQ(q.open(nullptr), 0);
    EXPECT_EQ(q.close(nullptr), 0);
    EXPECT_EQ(q.write(nullptr, "x", 0), 0);
    // Removing a null handle must not crash, and nothing may be created.
    q.remove(nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST_F(QuillogTest, SameNameAddedTwiceIsTwoInstances) {
    std::string other = dir / "other";
    QuillHandle logger = q.create();
    q.add(logger, "trace", dir.path.c_str());
    q.add(logger, "trace", other.c_str());
    // The scratch folder is named twice, so it gets two lines; "other" gets one.
    q.add(logger, "trace", dir.path.c_str());
    q.open(logger);
    q.write(logger, "fan out", 1);
    q.remove(logger);

    auto here = readTraceLines(dir / "trace.log");
    ASSERT_EQ(here.size(), 2u);
    EXPECT_TRUE(isTraceLine(here[0], "[warning] fan out"));
    EXPECT_TRUE(isTraceLine(here[1], "[warning] fan out"));
    auto there = readTraceLines(dir / "other/trace.log");
    ASSERT_EQ(there.size(), 1u);
    EXPECT_TRUE(isTraceLine(there[0], "[warning] fan out"));
}

TEST_F(QuillogTest, LongLineBetweenShortOnesStaysWhole) {
    // Russian text grows on the way to the file; a line must not be cut where
    // the buffer had to grow. "Я x " many times over.
    std::string big;
    while (big.size() < 200000) big += "\xDF x ";
    QuillHandle logger = openLogger(dir.path);
    q.write(logger, "short", 0);
    q.write(logger, big.c_str(), 0);
    q.write(logger, "short again", 0);
    q.remove(logger);

    auto lines = readTraceLines(dir / "trace.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(isTraceLine(lines[0], "short"));
    EXPECT_TRUE(isTraceLine(lines[1], big));
    EXPECT_TRUE(isTraceLine(lines[2], "short again"));
}

// On POSIX the file is UTF-8, which the system's tools show as text. Each
// byte of the code page stays one character, so columns padded by bytes stay
// aligned; the one byte without a character is marked, and the lines after
// it are whole.
TEST_F(QuillogTest, RussianTextIsUtf8OnDisk) {
    struct Case {
        const char* text;
        std::string utf8;
    };
    const Case cases[] = {
        {"\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", "Привет, мир"},
        {"\xA8\xB8 \xB9 \x88 \xAB\xBB", "Ёё № € «»"},
        {"a\x98z", "a\uFFFDz"},
        // The '=' of both lines in the tenth column.
        {"\xD6\xE5\xED\xE0    =89,90", "Цена    =89,90"},
        {"Quantity=1", "Quantity=1"},
    };
    QuillHandle logger = openLogger(dir.path);
    for (const Case& c : cases) q.write(logger, c.text, 0);
    std::string everyByte;
    // Every byte from 0x20 to 0xFF, 224 in all, goes into one line.
    for (int b = 0x20; b < 0x100; ++b) everyByte += static_cast<char>(b);
    q.write(logger, everyByte.c_str(), 0);
    q.remove(logger);

    const std::string text = readFile(dir / "trace.log");
    ASSERT_TRUE(platform::utf8ToWide(text)) << "not valid UTF-8";
    std::vector<std::string> lines;
    // Splits on CR LF; the empty rest after the last CR LF is not added as a line.
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(isTraceLine(lines[i], cases[i].utf8));
    const std::u16string all = *platform::utf8ToWide(lines.back());
    // The expected count is 10 + 224 + 1 = 235 UTF-16 units. Every byte, the marked one included,
    // becomes a single unit.
    EXPECT_EQ(all.size(), 10 + everyByte.size() + 1) << "stamp, one character a byte, ';'";
}

// Counts the entries in /proc/self/fd. The iterator's own descriptor is counted on every call
// alike, so differences between calls stay exact.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST_F(QuillogTest, OpeningAgainDoesNotLeakTheFile) {
    std::size_t before = openDescriptors();
    QuillHandle logger = openLogger(dir.path);
    // Opening an open logger again must reuse its file: one descriptor more than before, and none
    // once the logger is removed.
    for (int i = 0; i < 5; ++i) q.open(logger);
    EXPECT_EQ(openDescriptors(), before + 1);
    q.write(logger, "once", 0);
    q.remove(logger);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(readTraceLines(dir / "trace.log").size(), 1u);
}

}  // namespace
}  // namespace zirok::logging
