#include "platform/files.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdint>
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

BoundedRead readFileUpTo(const std::string& ansiPath, std::size_t maxBytes) {
    BoundedRead read;
    std::ifstream in(ansiPath, std::ios::binary);
    if (!in) return read;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size > 0 && static_cast<std::uint64_t>(size) > maxBytes) {
        read.tooLarge = true;
        return read;
    }
    // A pipe has no size and no place to go back to; it is read from where
    // it stands.
    in.clear();
    in.seekg(0, std::ios::beg);
    in.clear();
    std::string bytes;
    char chunk[64 * 1024];
    while (in && bytes.size() <= maxBytes) {
        const std::size_t wanted = std::min(sizeof chunk, maxBytes + 1 - bytes.size());
        in.read(chunk, static_cast<std::streamsize>(wanted));
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (bytes.size() > maxBytes) {
        read.tooLarge = true;
        return read;
    }
    if (in.bad()) return read;
    read.bytes = std::move(bytes);
    return read;
}

}  // namespace zirok::platform
