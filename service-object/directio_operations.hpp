#pragma once
// The fiscal operations reached through DirectIO: the correction receipt,
// shift opening, settlement reports, requisites, the field list, the
// discount summary and the change of the last receipt.
#include <cstdint>

#include "service-object/directio.hpp"

namespace zirok::so::dio {

std::int32_t printSettlementReportAs(Call& call);  // 179
std::int32_t writeRequisite(Call& call);           // 185
std::int32_t printCorrectionReceipt(Call& call);   // 186
std::int32_t printSettlementReport(Call& call);    // 192
std::int32_t printDiscountSummary(Call& call);     // 196
std::int32_t openShift(Call& call);                // 211
std::int32_t writeFieldList(Call& call);           // 212
std::int32_t lastChange(Call& call);               // 220

}  // namespace zirok::so::dio
