/*
 * Creates the two control objects the tester drives and hooks the status event of either one. The
 * fiscal printer is activated by ProgID, and the cash drawer by class id through a named
 * interface, falling back to the class's default interface. connectStatusUpdate routes each
 * StatusUpdateEvent to a plain callback through a private sink.
 */
#include "tester/control_objects.hpp"

#include "platform/activation.hpp"

namespace zirok::tester {

using platform::AutomationError;

namespace {

// Drops the status value the event carries, so every status update reaches the handler the same
// way.
class StatusUpdateSink final : public controls::ControlEvents {
  public:
    explicit StatusUpdateSink(std::function<void()> handler) : handler_(std::move(handler)) {}
    void statusUpdateEvent(std::int32_t) override { handler_(); }

  private:
    std::function<void()> handler_;
};

}  // namespace

OleObject createFiscalPrinter(std::u16string_view progId) {
    return OleObject(platform::createObject(progId));
}

OleObject createCashDrawer() {
    try {
        return OleObject(
            platform::createObject(controls::kCashDrawerClassId, kCashDrawerInterface));
    } catch (const AutomationError& e) {
        // The class's own dispatch interface serves as well when the server
        // does not name that interface.
        if (e.code() != platform::hresult::kNoInterface) throw;
        return OleObject(platform::createObject(controls::kCashDrawerClassId));
    }
}

std::shared_ptr<void> connectStatusUpdate(const OleObject& object, std::function<void()> handler) {
    std::shared_ptr<platform::EventConnection> connection = platform::connectEvents(
        object.dispatch(), std::make_shared<StatusUpdateSink>(std::move(handler)));
    // Only the caller's copy of this pointer keeps the connection, so dropping it ends the
    // callbacks; its type stays hidden behind void.
    return connection;
}

}  // namespace zirok::tester
