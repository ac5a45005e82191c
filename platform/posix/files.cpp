#include "platform/files.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/ansi_text.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::platform {

std::string nativePath(const std::string& ansiPath) {
    return wideToUtf8(ansiToWide(ansiPath));
}

bool fileExists(const std::string& ansiPath) {
    struct stat info {};
    return ::stat(nativePath(ansiPath).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> readWholeFile(const std::string& ansiPath) {
    std::ifstream in(nativePath(ansiPath), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace zirok::platform
