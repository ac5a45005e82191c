#pragma once
// The registration group of DirectIO: registering the register with its
// fiscal storage.
#include <cstdint>

#include "service-object/directio.hpp"

namespace zirok::so::dio::registration {

std::int32_t registerCommand(Call& call);

inline constexpr Command kCommands[] = {
    {209, "DIO_REGISTER_FISCAL_PRINTER", &registerCommand},
};

}  // namespace zirok::so::dio::registration
