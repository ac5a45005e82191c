// Reading a file's bytes is the same on every system once its name is the
// one the system's file calls take (nativePath); only that name differs.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "platform/files.hpp"

namespace zirok::platform {

std::optional<std::string> readWholeFile(const std::string& ansiPath) {
    std::ifstream in(nativePath(ansiPath), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

BoundedRead readFileUpTo(const std::string& ansiPath, std::size_t maxBytes) {
    BoundedRead read;
    std::ifstream in(nativePath(ansiPath), std::ios::binary);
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
