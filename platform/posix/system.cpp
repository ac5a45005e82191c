/*
 * Fixed answers for the major system version and the date and time formats.
 */
#include "platform/system.hpp"

namespace zirok::platform {

int osMajorVersion() {
    return 10;
}

std::string shortDateFormat() {
    return "dd.MM.yyyy";
}

std::string longTimeFormat() {
    return "HH:mm:ss";
}

}  // namespace zirok::platform
