// Win32: the computer's zone offset at an instant, as the zone set in Windows gives it
// (SystemTimeToTzSpecificLocalTime with the current zone, daylight-saving rules included).
// Pairs with peer_clock_posix.cpp.
#include <windows.h>

#include "tools/simpeer/peer_clock.h"

namespace vestrano {
namespace {

// 100 ns intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t UnixEpochAsFileTime = 116444736000000000LL;
constexpr std::int64_t FileTimeTicksPerSecond = 10000000LL;

std::int64_t TicksOf(const FILETIME& time) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 |
                                   time.dwLowDateTime);
}

}  // namespace

std::int32_t ComputerZoneOffsetMinutes(std::int64_t unix_seconds) {
  const std::int64_t ticks = UnixEpochAsFileTime + unix_seconds * FileTimeTicksPerSecond;
  FILETIME utc_file{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  FILETIME local_file{};
  if (!FileTimeToSystemTime(&utc_file, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !SystemTimeToFileTime(&local, &local_file))
    return 0;
  return static_cast<std::int32_t>((TicksOf(utc_file) - TicksOf(local_file)) /
                                   (FileTimeTicksPerSecond * 60));
}

}  // namespace vestrano
