#include "platform/files.hpp"

#include <sys/stat.h>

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

}  // namespace zirok::platform
