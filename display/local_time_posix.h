// POSIX: the conversion behind SystemLocalTime::Now (local_time_posix.cpp), for any instant, so
// that tests can check it at chosen instants and in chosen time zones.
#pragma once

#include <cstdint>

#include "display/readouts.h"

namespace vestrano {

// Any thread. The local date and time of the instant `unix_seconds` (seconds since 1970-01-01
// 00:00 UTC) by the time zone and daylight-saving rules in force (TZ, or the system's zone, as
// of the last tzset). Every field 0 when it cannot be converted.
LocalDateTime LocalDateTimeAt(std::int64_t unix_seconds);

}  // namespace vestrano
