// Win32: the local date and time as the Windows clock shows it (GetLocalTime), and UTC
// (GetSystemTime). Pairs with local_time_posix.cpp. The C runtime's localtime would follow a TZ
// variable in the environment and read the time zone once per process; the system's own local
// time follows the zone set in Windows, also after the user changes it while the clock runs.
#include <windows.h>

#include "display/readouts.h"

namespace vestrano {

LocalDateTime SystemLocalTime::Now() const {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
}

LocalDateTime SystemUtcTime::Now() const {
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  return {utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute};
}

}  // namespace vestrano
