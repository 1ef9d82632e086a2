// POSIX: the local date and time through localtime_r, which applies the user's time zone and
// daylight-saving rules, and UTC through gmtime_r. Pairs with local_time_win32.cpp.
#include "display/local_time_posix.h"

#include <time.h>

namespace vestrano {

LocalDateTime LocalDateTimeAt(std::int64_t unix_seconds) {
  const time_t when = static_cast<time_t>(unix_seconds);
  struct tm local {};
  if (localtime_r(&when, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

LocalDateTime UtcDateTimeAt(std::int64_t unix_seconds) {
  const time_t when = static_cast<time_t>(unix_seconds);
  struct tm utc {};
  if (gmtime_r(&when, &utc) == nullptr) return {};
  return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min};
}

LocalDateTime SystemLocalTime::Now() const { return LocalDateTimeAt(time(nullptr)); }

LocalDateTime SystemUtcTime::Now() const { return UtcDateTimeAt(time(nullptr)); }

}  // namespace vestrano
