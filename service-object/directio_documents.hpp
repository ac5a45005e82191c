#pragma once
// DirectIO commands over the fiscal storage's stored documents: reading one
// as text and issuing a stored receipt again.
#include <cstdint>

#include "service-object/directio.hpp"

namespace zirok::so::dio {

std::int32_t fnDocumentText(Call& call);  // 224
std::int32_t reissueReceipt(Call& call);  // 191

}  // namespace zirok::so::dio
