#pragma once
// The working day and the register's clock.
#include <string>

#include "protocol/date_time.hpp"
#include "protocol/register_link.hpp"

namespace zirok::protocol {

// 0x10. Starts the register's working day with the computer's clock.
Result StartWork(RegisterSession& session);

// 0x13. Reads the register's clock; 245 when its date or time cannot be
// read. `date` and `time` are set only on success.
Result GetDateTime(RegisterSession& session, ZirokDate& date, ZirokTime& time);

// 0x14. When the register refuses with error 10 a second frame is written at
// once, carrying what the request buffer then holds (the refusal's bytes up
// to its last field separator) and left unanswered; the result stays 10
// unless that write fails.
Result SetDateTime(RegisterSession& session, const ZirokDate& date, const ZirokTime& time);

// SetDateTime with the computer's current clock.
Result SetDateTimeFromComputer(RegisterSession& session);

}  // namespace zirok::protocol
