#pragma once
// Reading a file named on the command line whole, with a reason a user can
// act on when it cannot be read.
#include <optional>
#include <string>

namespace zirok::ctl {

// The file's bytes; nothing, with `problem` set ("cannot read PATH: ..."),
// for a folder, a missing file or one that fails while being read.
std::optional<std::string> readWholeFile(const std::string& path, std::string& problem);

}  // namespace zirok::ctl
