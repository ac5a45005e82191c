#pragma once
// Tests name a protocol result by its number, as the register's error table
// does. The comparison lives here, in the tests only: the driver itself
// cannot compare a protocol result with a plain number.
#include <ostream>

#include "protocol/result_codes.hpp"

namespace zirok::protocol {

inline bool operator==(Result result, int number) {
    return result.value() == number;
}

inline void PrintTo(Result result, std::ostream* out) {
    *out << result.value();
}

}  // namespace zirok::protocol
