#pragma once
// The OPOS control objects the tester creates, as an OPOS application does:
// the fiscal printer by its ProgID, the cash drawer by its class id.
#include <functional>
#include <memory>
#include <string_view>

#include "control-objects/opos_control.hpp"
#include "tester/ole_object.hpp"

namespace zirok::tester {

// The interface the cash-drawer control object is reached through.
inline constexpr const char* kCashDrawerInterface = "{CCB91041-B81E-11D2-AB74-0040054C3719}";

// Raises AutomationError with the activation's message when it fails.
OleObject createFiscalPrinter(std::u16string_view progId);
OleObject createCashDrawer();

// Calls `handler` on each StatusUpdateEvent of the control object, for as
// long as the returned connection lives.
std::shared_ptr<void> connectStatusUpdate(const OleObject& object, std::function<void()> handler);

}  // namespace zirok::tester
