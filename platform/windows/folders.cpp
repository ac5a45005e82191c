// Folders as the system names them. Paths are ANSI text, as the byte-text
// entry points of the system's libraries take them.
#include "platform/folders.hpp"

// The system headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

namespace zirok::platform {

namespace {

std::string withSeparator(std::string path) {
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    return path;
}

std::string knownFolder(int which) {
    char path[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, which | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path) !=
        S_OK)
        return {};
    return path;
}

std::string environment(const char* name) {
    char value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(value, length) : std::string();
}

}  // namespace

char pathSeparator() {
    return '\\';
}

// The package's own state on Windows is the registry; the folder only holds
// what a host keeps beside it.
std::string zirokHome() {
    std::string home = environment("ZIROK_HOME");
    if (home.empty()) home = knownFolder(CSIDL_APPDATA) + "\\zirok";
    return withSeparator(home);
}

std::string tempFolder() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(MAX_PATH + 1, path);
    return withSeparator(length > 0 && length <= MAX_PATH ? std::string(path, length) : "C:\\");
}

std::string userDataFolder() {
    return withSeparator(knownFolder(CSIDL_APPDATA));
}

bool createFolders(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t pos = 0; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '\\' && path[pos] != '/') continue;
        const std::string level = path.substr(0, pos);
        // Drive roots ("C:") and a UNC server part need no creating.
        if (level.empty() || level.back() == ':' || level.size() <= 2) continue;
        if (GetFileAttributesA(level.c_str()) == INVALID_FILE_ATTRIBUTES)
            CreateDirectoryA(level.c_str(), nullptr);
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace zirok::platform
