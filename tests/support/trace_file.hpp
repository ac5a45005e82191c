#pragma once
// What a trace file says, for tests that hold on every platform. The service
// object writes its trace in the system's ANSI code page (Windows-1251); the
// trace library keeps the file in the platform's own encoding for text: those
// bytes on Windows, UTF-8 on POSIX. These read a file back as ANSI text, so a
// test compares with what the service object wrote.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ansi_text.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::testing {

// The file's bytes as they lie on disk.
inline std::string readTraceBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's text in the ANSI code page; a missing file reads as empty. A
// POSIX file that is not valid UTF-8 is a broken trace: that throws, which
// fails the test that read it.
inline std::string readTraceText(const std::string& path) {
    std::string bytes = readTraceBytes(path);
#ifdef _WIN32
    return bytes;
#else
    const auto wide = platform::utf8ToWide(bytes);
    if (!wide) throw std::runtime_error("the trace file " + path + " is not valid UTF-8");
    return platform::wideToAnsi(*wide);
#endif
}

// The file's lines without their CR LF, in the ANSI code page; a last piece
// without one is kept as is, so a torn line shows up.
inline std::vector<std::string> readTraceLines(const std::string& path) {
    const std::string text = readTraceText(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace zirok::testing
