#pragma once
// What the service object keeps once per process: the link to the register,
// the document attributes waiting for their command, and the settings every
// instance shares. Calls never overlap (one thread of control), so nothing
// here is locked.
#include <cstdint>

#include "protocol/pending_values.hpp"
#include "protocol/register_link.hpp"

namespace zirok::logging {
class TLogger;
}

namespace zirok::so {

struct ServiceContext {
    protocol::RegisterLink link;
    // Set ahead of a document command (mostly through DirectIO) and consumed
    // by the next one, whichever instance sends it: a fiscal printer and a
    // cash drawer opened together share them, and closing or releasing a
    // device leaves them as they are.
    protocol::PendingValues pending;
    // The last receipt's subtotal amount discount (1/10000), cleared when a
    // receipt begins: a copy of that receipt issued again from its stored
    // data adds it back as the rounding discount.
    std::int64_t roundingAmount = 0;
    std::int32_t baudRate = 0;     // none until OpenService reads BaudRate
    bool loggingOn = true;         // reset to on by every OpenService
    bool cutAfterDocument = true;  // set through DirectIO
    // Added to the answer time-out while a fiscal receipt closes: the
    // register prints and signs before it answers. Fault tests shorten it.
    int closeTimeoutExtraMs = 20000;
    logging::TLogger* currentLogger = nullptr;  // the logger the link traces through
};

// The one every instance uses unless it is handed its own.
ServiceContext& context();

}  // namespace zirok::so
