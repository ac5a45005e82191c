#pragma once
// Lines reach the library as text of the system's 8-bit (ANSI) code page,
// as its entry points take them. The file keeps them in the encoding the
// system's own tools read: the code page's bytes on Windows, UTF-8 on POSIX.
// Each character of the code page stays one character, so columns a caller
// padded by bytes stay aligned in the file.
#include <string>
#include <string_view>

namespace zirok::quillog {

// Appends text to out in the file's encoding.
void appendFileText(std::string& out, std::string_view text);

}  // namespace zirok::quillog
