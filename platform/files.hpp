#pragma once
// Plain files named by 8-bit paths in the system's ANSI code page, as the
// service object receives them from applications.
#include <cstddef>
#include <optional>
#include <string>

namespace zirok::platform {

// The path in the form the file system takes (POSIX: UTF-8).
std::string nativePath(const std::string& ansiPath);

// True when `ansiPath` names an existing regular file.
bool fileExists(const std::string& ansiPath);

// The whole file; nothing when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::string& ansiPath);

// A file read only as far as a caller can use it: `tooLarge` when it holds
// more than `maxBytes`, found from its size where the system knows it and
// otherwise (a device, a pipe) by reading one byte past the limit, so a
// huge file or an endless device never fills memory.
struct BoundedRead {
    std::optional<std::string> bytes;  // nothing: it cannot be read, or is too large
    bool tooLarge = false;
};
BoundedRead readFileUpTo(const std::string& ansiPath, std::size_t maxBytes);

}  // namespace zirok::platform
