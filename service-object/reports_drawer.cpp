// The cash drawer on the register's drawer port.
#include <chrono>
#include <cstdint>
#include <thread>

#include "interfaces/opos_constants.hpp"
#include "protocol/commands.hpp"
#include "service-object/method_trace.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

std::int32_t TSOZirok::OpenDrawer() {
    MethodTrace trace(*this, "OpenDrawer");
    resetErrorState();
    const protocol::Result code = protocol::OpenDrawer(session());
    // The drawer's solenoid needs a moment before the register takes the
    // next command.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return GetSystemError(code);
}

// The register cannot tell when a person closes the drawer.
std::int32_t TSOZirok::WaitForDrawerClose(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return notSupported();
}

}  // namespace zirok::so
