#pragma once
// Where a logical device's configuration lives. Both device classes read the
// fiscal printer's key: one logical device name configures the register and
// the drawer behind it.
#include <string>
#include <string_view>

namespace zirok::so {

inline std::u16string deviceKeyPath(std::u16string_view deviceName) {
    return u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\" + std::u16string(deviceName);
}

}  // namespace zirok::so
