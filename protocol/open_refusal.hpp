#pragma once
// What the serial transport's refusal to open a port means. The transport
// has already looked at the port when it refused: its reason is used as it
// is, and only a transport that gives no reason of ours leaves it unnamed.
#include <optional>

#include "platform/serial_ports.hpp"
#include "transport/comdll_results.h"

namespace zirok::protocol {

// The refusal that names something about the port; none for success, for a
// line that would not take the speed or settings, or for a reason this
// transport does not give.
inline std::optional<platform::PortRefusal> portRefusal(int openResult) {
    switch (openResult) {
        case COMDLL_OPEN_UNKNOWN_PORT:
            return platform::PortRefusal::NoSuchPort;
        case COMDLL_OPEN_BUSY:
            return platform::PortRefusal::Busy;
        case COMDLL_OPEN_CANNOT_OPEN:
            return platform::PortRefusal::CannotOpen;
        case COMDLL_OPEN_NOT_SERIAL:
            return platform::PortRefusal::NotSerial;
        default:
            return std::nullopt;
    }
}

// The port opened but its line could not be set up as asked.
inline bool lineSetupRefused(int openResult) {
    return openResult == COMDLL_OPEN_UNSUPPORTED_SPEED || openResult == COMDLL_OPEN_SETUP_FAILED;
}

}  // namespace zirok::protocol
