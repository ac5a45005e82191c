/*
 * The POSIX side of the library's file access: '/' is the only separator, TMPDIR or /tmp is the
 * temporary folder, folders are created level by level, files are opened for appending, and local
 * time comes from the realtime clock. Failures come back as kNoFile or false, or are ignored, and
 * are never thrown.
 */
#include "logging/library/system_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace zirok::quillog {

char folderSeparator() {
    return '/';
}

bool isFolderSeparator(char c) {
    return c == '/';
}

std::string temporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; the result always ends in '/', e.g. "/var/tmp" becomes
    // "/var/tmp/".
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

void createMissingFolders(const std::string& folder) {
    // Relative paths are left alone. Trace for "/a/b/": it creates "/a/" and then "/a/b/"; a last
    // level without a trailing '/' is not created.
    if (folder.empty() || folder.front() != '/') return;
    struct stat st {};
    for (auto pos = folder.find('/', 1); pos != std::string::npos;
         pos = folder.find('/', pos + 1)) {
        std::string level = folder.substr(0, pos + 1);
        // A failed stat for any reason leads to mkdir, whose own failure is ignored and only shows
        // when the open fails; the umask filters 0777.
        if (stat(level.c_str(), &st) != 0) mkdir(level.c_str(), 0777);
    }
}

FileHandle openForAppend(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of programs started by exec; the umask filters 0666.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    return fd >= 0 ? fd : kNoFile;
}

// One write per line keeps lines whole under O_APPEND; the loop only
// finishes a write the kernel cut short.
bool appendBytes(FileHandle file, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t done = ::write(static_cast<int>(file), data, left);
        if (done < 0 && errno == EINTR) continue;
        // A write error or a zero-byte write ends the loop: the result is true if some bytes
        // already went out and false only when none did.
        if (done <= 0) return left != bytes.size();
        data += done;
        left -= static_cast<std::size_t>(done);
    }
    return true;
}

void closeFile(FileHandle file) {
    if (file != kNoFile) ::close(static_cast<int>(file));
}

void removeFile(const std::string& path) {
    ::unlink(path.c_str());
}

bool readLocalTime(TimeOfDay& now) {
    timespec ts{};
    tm local{};
    // On failure now is left untouched; only whole seconds are used.
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || !localtime_r(&ts.tv_sec, &local)) return false;
    // tm_year counts from 1900 and tm_mon from 0.
    now.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    now.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    now.day = static_cast<std::uint8_t>(local.tm_mday);
    now.hour = static_cast<std::uint8_t>(local.tm_hour);
    now.minute = static_cast<std::uint8_t>(local.tm_min);
    now.second = static_cast<std::uint8_t>(local.tm_sec);
    return true;
}

}  // namespace zirok::quillog
