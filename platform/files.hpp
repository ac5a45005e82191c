#pragma once
// Plain files named by 8-bit paths in the system's ANSI code page, as the
// service object receives them from applications.
#include <optional>
#include <string>

namespace zirok::platform {

// The path in the form the file system takes (POSIX: UTF-8).
std::string nativePath(const std::string& ansiPath);

// True when `ansiPath` names an existing regular file.
bool fileExists(const std::string& ansiPath);

// The whole file; nothing when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::string& ansiPath);

}  // namespace zirok::platform
