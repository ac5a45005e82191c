#include "platform/files.hpp"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "platform/ansi_text.hpp"

namespace zirok::platform {

// The ANSI path is already what the file system's narrow calls take.
std::string nativePath(const std::string& ansiPath) {
    return ansiPath;
}

bool fileExists(const std::string& ansiPath) {
    const std::u16string wide = ansiToWide(ansiPath);
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.c_str()));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> readWholeFile(const std::string& ansiPath) {
    std::ifstream in(ansiPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace zirok::platform
