#pragma once
// The names of OPOS numbers as the tester shows them in its reports and
// state labels.
#include <cstdint>
#include <string>

namespace zirok::tester {

// Results, open and claim results, State and PowerState values share one
// table; a number it does not list is "OPOS_E_UNKNOWN_ERROR".
std::string OposResultName(std::int32_t code);

// PrinterState values; anything else is "FPTR_PS_UNKNOWN".
std::string FptrStateName(std::int32_t state);

}  // namespace zirok::tester
