#include "platform/files.hpp"

#include <windows.h>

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

}  // namespace zirok::platform
