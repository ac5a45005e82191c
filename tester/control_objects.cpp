#include "tester/control_objects.hpp"

#include "platform/activation.hpp"

namespace zirok::tester {

using platform::AutomationError;
using platform::DispId;
using platform::Variant;

namespace {

// The control object's events, by the DISPIDs of its event interface.
constexpr DispId kStatusUpdateEvent = 5;

class StatusUpdateSink final : public platform::Dispatch {
  public:
    explicit StatusUpdateSink(std::function<void()> handler) : handler_(std::move(handler)) {}
    std::optional<DispId> getIdsOfNames(std::u16string_view name) const override {
        if (platform::namesEqual(name, std::u16string_view(u"StatusUpdateEvent"))) {
            return kStatusUpdateEvent;
        }
        return std::nullopt;
    }
    Variant invoke(DispId id, unsigned, std::vector<Variant>&) override {
        if (id == kStatusUpdateEvent && handler_) handler_();
        return {};
    }

  private:
    std::function<void()> handler_;
};

}  // namespace

OleObject createFiscalPrinter(std::u16string_view progId) {
    return OleObject(platform::createObject(progId));
}

OleObject createCashDrawer() {
    try {
        return OleObject(platform::createObject(kCashDrawerClassId, kCashDrawerInterface));
    } catch (const AutomationError& e) {
        // The class's own dispatch interface serves as well when the server
        // does not name that interface.
        if (e.code() != platform::hresult::kNoInterface) throw;
        return OleObject(platform::createObject(kCashDrawerClassId));
    }
}

std::shared_ptr<void> connectStatusUpdate(const OleObject& object, std::function<void()> handler) {
    std::shared_ptr<platform::EventConnection> connection = platform::connectEvents(
        object.dispatch(), std::make_shared<StatusUpdateSink>(std::move(handler)));
    return connection;
}

}  // namespace zirok::tester
