/*
 * Opens the cash drawer by sending the parameterless drawer command, returning NotConnected first
 * when the transport is not loaded.
 */
#include "protocol/commands/drawer_commands.hpp"

#include "protocol/commands/command_support.hpp"

namespace zirok::protocol {

namespace {
constexpr std::uint8_t kOpenDrawer = 0x80;
}

Result OpenDrawer(RegisterSession& session) {
    if (!session.transportLoaded()) return result::NotConnected;
    detail::startRequest(session);
    return session.exchange(kOpenDrawer);
}

}  // namespace zirok::protocol
