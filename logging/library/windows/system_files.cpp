// Paths are ANSI text, as the library's entry points receive them.
#include "logging/library/system_files.hpp"

#include <windows.h>

namespace zirok::quillog {

char folderSeparator() {
    return '\\';
}

bool isFolderSeparator(char c) {
    return c == '\\' || c == '/';
}

// The text GetTempPathA returns has no terminating zero in its length. A length of 0 means the
// call failed. A length above MAX_PATH means the buffer was too small. Either case falls back to
// the root of drive C.
std::string temporaryFolder() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(MAX_PATH + 1, path);
    std::string folder = length > 0 && length <= MAX_PATH ? std::string(path, length) : "C:\\";
    // The folder is never empty here, so back() is valid; the separator is added only when
    // missing.
    if (!isFolderSeparator(folder.back())) folder += '\\';
    return folder;
}

// An absolute folder starts with a drive ("C:\") or a UNC share ("\\server\share\").
void createMissingFolders(const std::string& folder) {
    std::size_t first = std::string::npos;
    // Drive form. For "C:\logs\app\", first is 3, so the loop creates "C:\logs" and then
    // "C:\logs\app". Only parts followed by a separator count as levels.
    if (folder.size() >= 3 && folder[1] == ':' && isFolderSeparator(folder[2])) {
        first = 3;
    } else if (folder.size() > 2 && isFolderSeparator(folder[0]) && isFolderSeparator(folder[1])) {
        const auto server = folder.find_first_of("\\/", 2);
        const auto share =
            server == std::string::npos ? server : folder.find_first_of("\\/", server + 1);
        first = share == std::string::npos ? share : share + 1;
    }
    if (first == std::string::npos) return;
    for (auto pos = folder.find_first_of("\\/", first); pos != std::string::npos;
         pos = folder.find_first_of("\\/", pos + 1)) {
        const std::string level = folder.substr(0, pos);
        // Only a missing level is created, and the result of CreateDirectoryA is not checked here.
        if (GetFileAttributesA(level.c_str()) == INVALID_FILE_ATTRIBUTES)
            CreateDirectoryA(level.c_str(), nullptr);
    }
}

FileHandle openForAppend(const std::string& path) {
    // OPEN_ALWAYS opens the file or creates it. The sharing flags let other processes read, write
    // or delete it while it is open.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(file);
}

// FILE_APPEND_DATA alone makes every write go to the end, one line whole.
bool appendBytes(FileHandle file, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD done = 0;
        // A short write moves on to the rest. For a 20-byte line that fails after 12 bytes went
        // out, the result is true. It is false only when nothing at all was written.
        if (!WriteFile(reinterpret_cast<HANDLE>(file), data, static_cast<DWORD>(left), &done,
                       nullptr) ||
            done == 0)
            return left != bytes.size();
        data += done;
        left -= done;
    }
    return true;
}

void closeFile(FileHandle file) {
    if (file != kNoFile) CloseHandle(reinterpret_cast<HANDLE>(file));
}

void removeFile(const std::string& path) {
    DeleteFileA(path.c_str());
}

bool readLocalTime(TimeOfDay& now) {
    SYSTEMTIME t{};
    // GetLocalTime reports no failure, so this backend always returns true.
    GetLocalTime(&t);
    now.year = t.wYear;
    now.month = static_cast<std::uint8_t>(t.wMonth);
    now.day = static_cast<std::uint8_t>(t.wDay);
    now.hour = static_cast<std::uint8_t>(t.wHour);
    now.minute = static_cast<std::uint8_t>(t.wMinute);
    now.second = static_cast<std::uint8_t>(t.wSecond);
    return true;
}

}  // namespace zirok::quillog
