#include "service-object/zirok_impl.hpp"

#include <string>

#include "interfaces/opos_constants.hpp"
#include "logging/client/logger.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/codepage.hpp"

namespace zirok::so {

namespace {

constexpr platform::Windows1251Literal kAdministrator{u8"Администратор"};

}  // namespace

// The instance fields start at their creation values where they are declared
// and the property store resets itself; what is left is the one value that
// differs from the store's reset. FreezeEvents stays 0: no device class is
// known yet, so neither control object can be missing.
TSOZirok::TSOZirok(ServiceContext& shared) : ctx_(shared), session_(shared.link) {
    props_.setNumber(pidx::State, opos::S_CLOSED);
    // Documents opened before OpenService read its settings, or after it
    // stopped at a bad value, still name the operator.
    options_.cashierName = protocol::toDeviceText(kAdministrator.view());
}

TSOZirok::~TSOZirok() {
    // The link is process-wide and outlives this instance: it must not keep
    // tracing into a logger that is about to go.
    if (logger_ && ctx_.currentLogger == logger_.get()) {
        ctx_.link.setTrafficLog(nullptr);
        ctx_.currentLogger = nullptr;
    }
}

void TSOZirok::logInfo(std::string_view text) {
    if (logger_) logger_->LogInfo(std::string(text));
}

void TSOZirok::logWarning(std::string_view text) {
    if (logger_) logger_->LogWarning(std::string(text));
}

void TSOZirok::logError(std::string_view text) {
    if (logger_) logger_->LogError(std::string(text));
}

std::int32_t TSOZirok::printerState() const {
    return props_.number(pidx::FptrPrinterState);
}

void TSOZirok::setPrinterState(std::int32_t state) {
    // Whatever ends a receipt (its close, a void, an annul at the claim, a
    // reset) ends an item adjustment still waiting for its item: it must not
    // fall on the next customer's first item.
    if (state == fptr::PS_MONITOR) receipt_.itemAdjustment = {};
    props_.setNumber(pidx::FptrPrinterState, state);
}

}  // namespace zirok::so
