// The computer's time zone as simpeer needs it to serve the simulator's time from the computer's
// clock: peer_clock_posix.cpp and peer_clock_win32.cpp each provide it.
#pragma once

#include <cstdint>

namespace vestrano {

// Any thread. How many minutes the computer's local time lies behind UTC at the instant
// `unix_seconds` (seconds since 1970-01-01 00:00 UTC): -60 in Paris in winter, 300 in New York.
// 0 when the platform cannot tell.
std::int32_t ComputerZoneOffsetMinutes(std::int64_t unix_seconds);

}  // namespace vestrano
