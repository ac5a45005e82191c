#pragma once
// The system's own dialogs, shown when no host installed a hook: Windows has
// a message box and the modal port choice; POSIX has none and says so.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirok::platform {

// The answer (a kId... value), or nothing when no box could be shown.
std::optional<int> systemMessageBox(std::u16string_view text, std::u16string_view caption,
                                    unsigned flags);

// Nothing when no dialog could be shown; otherwise the user's answer: the
// combo box text on OK, nothing on Cancel.
std::optional<std::optional<std::u16string>> systemChoosePort(
    std::u16string_view caption, std::u16string_view prompt,
    const std::vector<std::u16string>& entries);

}  // namespace zirok::platform
