/*
 * Both system dialogs ignore their arguments and return an empty optional, so no message box
 * answer and no port choice ever comes from here.
 */
#include "platform/system_dialogs.hpp"

namespace zirok::platform {

std::optional<int> systemMessageBox(std::u16string_view, std::u16string_view, unsigned) {
    return std::nullopt;
}

std::optional<std::optional<std::u16string>> systemChoosePort(std::u16string_view,
                                                              std::u16string_view,
                                                              const std::vector<std::u16string>&) {
    return std::nullopt;
}

}  // namespace zirok::platform
