/*
 * Installs a factory on the service object's process-wide link that loads libcomdll.so from the
 * binary folder and wraps it, so that each byte and request is counted into one static tally. When
 * the library fails to load, the factory returns null.
 */
#include "bench/e2e/counted_link.hpp"

#include <memory>
#include <string>

#include "emulator_process.hpp"
#include "service-object/service_context.hpp"

namespace zirok::bench {

LineTally& countLinkOverRealTransport() {
    static LineTally tally;
    const std::string library = testing::binaryFolder() + "libcomdll.so";
    so::context().link.setTransportFactory([library]() -> std::unique_ptr<protocol::Transport> {
        auto real = protocol::loadTransportLibrary(library);
        if (!real) return nullptr;
        return std::make_unique<CountingTransport>(std::move(real), tally);
    });
    return tally;
}

}  // namespace zirok::bench
