#pragma once
// The receipt's check string (the text of its QR code: date and time, sum,
// fiscal storage, document number, fiscal sign and kind), built from the
// fiscal storage's own record of the receipt as the driver reads it out
// (DirectIO 224), so that no printing is needed to learn it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zirok::service {

// Nothing when the record lacks a part, or its date is not written as
// dd.MM.yyyy HH:mm:ss (the date format of the system the driver runs on).
std::optional<std::string> checkStringFromRecord(std::string_view record);

}  // namespace zirok::service
