// POSIX: the computer's zone offset from localtime_r, which follows TZ or the system's zone.
// Pairs with peer_clock_win32.cpp.
#include <time.h>

#include "tools/simpeer/peer_clock.h"

namespace vestrano {

std::int32_t ComputerZoneOffsetMinutes(std::int64_t unix_seconds) {
  const time_t when = static_cast<time_t>(unix_seconds);
  struct tm local {};
  if (localtime_r(&when, &local) == nullptr) return 0;
  // tm_gmtoff counts seconds east of UTC, where local time is ahead.
  return static_cast<std::int32_t>(-local.tm_gmtoff / 60);
}

}  // namespace vestrano
