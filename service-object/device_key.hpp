#pragma once
// Where a logical device's configuration lives. Both device classes read the
// fiscal printer's key: one logical device name configures the register and
// the drawer behind it.
#include <string>
#include <string_view>

#include "interfaces/opos_constants.hpp"

namespace zirok::so {

inline std::u16string deviceKeyPath(std::u16string_view deviceName) {
    constexpr std::string_view root = opos::kServiceOposKey;  // ASCII: widens char by char
    return std::u16string(root.begin(), root.end()) + u"\\FiscalPrinter\\" +
           std::u16string(deviceName);
}

// A preset discount's key under its device (numbers 0..15, in decimal).
inline std::u16string presetDiscountKeyPath(std::u16string_view deviceName, int number) {
    std::u16string path = deviceKeyPath(deviceName) + u"\\Discounts\\";
    for (const char digit : std::to_string(number)) path += static_cast<char16_t>(digit);
    return path;
}

}  // namespace zirok::so
