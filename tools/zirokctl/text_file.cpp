/*
 * Reads a whole file into a string in 64 KiB chunks; a folder, an open failure or a read error
 * instead sets `problem` and returns no value.
 */
#include "tools/zirokctl/text_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zirok::ctl {

std::optional<std::string> readWholeFile(const std::string& path, std::string& problem) {
    // A folder opens like a file and reads as nothing: it would pass for an
    // empty one.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        problem = "cannot read " + path + ": it is a folder";
        return std::nullopt;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        problem = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno, so the message names the read's own failure.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        problem = "cannot read " + path + ": " + std::strerror(error);
        return std::nullopt;
    }
    return text;
}

}  // namespace zirok::ctl
