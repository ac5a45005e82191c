// Notepad and the technician's other tools read the system's code page, and
// the files of earlier versions are in it: the bytes go out as they came.
#include "logging/library/file_text.hpp"

namespace zirok::quillog {

void appendFileText(std::string& out, std::string_view text) {
    out.append(text);
}

}  // namespace zirok::quillog
