#pragma once
// What the library needs of the operating system: folders, an appending
// file and the local time of day. It links nothing of the package, so each
// system has its own small backend here.
#include <cstdint>
#include <string>
#include <string_view>

namespace zirok::quillog {

// The system's folder separator ('/' or '\').
char folderSeparator();
bool isFolderSeparator(char c);

// The system's temporary folder, ending with its separator.
std::string temporaryFolder();
// Creates each missing level of an absolute folder; a relative folder is
// left alone, as there is no root to anchor it to.
void createMissingFolders(const std::string& folder);

// A file open for appending, shared with other writers; kNoFile when closed.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

FileHandle openForAppend(const std::string& path);
// Writes the bytes at the end of the file in one piece; false when some
// could not be written (true when only part was lost after a start).
bool appendBytes(FileHandle file, std::string_view bytes);
void closeFile(FileHandle file);
void removeFile(const std::string& path);

struct TimeOfDay {
    std::uint16_t year = 0;
    std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// False (and `now` unchanged) when the clock cannot be read.
bool readLocalTime(TimeOfDay& now);

}  // namespace zirok::quillog
