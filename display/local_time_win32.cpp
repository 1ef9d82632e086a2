// Win32: the local date and time through the C runtime's localtime_s, which applies the user's
// time zone and daylight-saving rules. Pairs with local_time_posix.cpp.
// The 64-bit forms are named explicitly: a 32-bit build's time_t is 32 bits wide by default and
// would run out in January 2038.
#include <time.h>

#include "display/readouts.h"

namespace vestrano {

LocalDateTime SystemLocalTime::Now() const {
  const __time64_t now = _time64(nullptr);
  struct tm local {};
  if (_localtime64_s(&local, &now) != 0) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

}  // namespace vestrano
