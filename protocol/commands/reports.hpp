#pragma once
// Shift and reports. Cashier names are passed as the service object keeps
// them: already in the register's code page when text conversion is on.
#include <cstdint>
#include <string>

#include "protocol/date_time.hpp"
#include "protocol/register_link.hpp"

namespace zirok::protocol {

// 0x20.
Result PrintXReport(RegisterSession& session, const std::string& cashier);

// 0x21. Closes the shift. Refreshes the active conversion flag from the
// conversion setting first; after a successful report sets the register's
// clock from the computer's (its outcome does not change the result).
Result PrintZReport(RegisterSession& session, const std::string& cashier);

// 0x23. A shift parameter outside 1..11 is sent after two empty fields; one
// inside is not sent at all. The caller lengthens the default time-out by
// the key server's time-out around it.
Result OpenShift(RegisterSession& session, const std::string& cashier, int number);

// 0x59. The settlement-state report.
Result PrintSettlementReport(RegisterSession& session, const std::string& cashier);

// 0x62. Fiscal report over a date range, waiting up to 90 s.
Result PrintPeriodicReport(RegisterSession& session, const ZirokDate& first,
                           const ZirokDate& second);

// 0x72. Fiscal report from shift `start` on, waiting up to 90 s.
Result PrintNumberedReport(RegisterSession& session, std::int64_t start);

// 0xA0. Sent after a Z report fails with 66..70 or 74..75.
Result CommandA0(RegisterSession& session);

// 0xA1, waiting up to 90 s. The report when no shift numbers are given.
Result CommandA1(RegisterSession& session);

}  // namespace zirok::protocol
