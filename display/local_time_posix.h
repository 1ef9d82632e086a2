// POSIX: the conversions behind SystemLocalTime::Now and SystemUtcTime::Now
// (local_time_posix.cpp), for any instant, so that tests can check them at chosen instants and
// in chosen time zones.
#pragma once

#include <cstdint>

#include "display/readouts.h"

namespace vestrano {

// Any thread. The local date and time of the instant `unix_seconds` (seconds since 1970-01-01
// 00:00 UTC) by the time zone and daylight-saving rules in force (TZ, or the system's zone, as
// of the last tzset). Every field 0 when it cannot be converted.
LocalDateTime LocalDateTimeAt(std::int64_t unix_seconds);

// Any thread. The date and time in UTC of the instant `unix_seconds`, whatever the time zone.
// Every field 0 when it cannot be converted.
LocalDateTime UtcDateTimeAt(std::int64_t unix_seconds);

}  // namespace vestrano
