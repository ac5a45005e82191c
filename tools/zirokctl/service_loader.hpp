#pragma once
// Creates the service object of an OPOS device as a control object does: the
// device key's default value is a ProgID, and activation creates the object
// the ProgID names.
#include <memory>
#include <string>

#include "interfaces/interface_table.hpp"
#include "platform/automation.hpp"

namespace zirok::ctl {

// A created service object and the interface it was asked for.
class LoadedService {
  public:
    LoadedService(std::shared_ptr<platform::Dispatch> object, const interfaces::InterfaceDesc& itf)
        : object_(std::move(object)), itf_(&itf) {}

    platform::Dispatch& object() const { return *object_; }
    // The interface the control object of the device class expects.
    const interfaces::InterfaceDesc& interface() const { return *itf_; }

  private:
    std::shared_ptr<platform::Dispatch> object_;
    const interfaces::InterfaceDesc* itf_;
};

// The interface a control object of the class calls: ISvcFiscal for
// "FiscalPrinter", ISO_OPOSCashDrawer for "CashDrawer"; null for others.
const interfaces::InterfaceDesc* classInterface(const std::string& deviceClass);

// Raises std::runtime_error saying which step failed.
LoadedService loadService(const std::string& deviceClass, const std::string& deviceName);

}  // namespace zirok::ctl
