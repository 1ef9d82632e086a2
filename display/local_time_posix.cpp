// POSIX: the local date and time through localtime_r, which applies the user's time zone and
// daylight-saving rules. Pairs with local_time_win32.cpp.
#include <time.h>

#include "display/readouts.h"

namespace vestrano {

LocalDateTime SystemLocalTime::Now() const {
  const time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

}  // namespace vestrano
