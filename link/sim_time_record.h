// The simulator's time and date as they lie in its data space: 16 bytes from offset 0x0238, read
// in one request. One layout for both sides: LinkPoller decodes it, simpeer and the tests encode
// it. Bytes of the 16 that are not listed here are not used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/link_records.h"

namespace vestrano {

inline constexpr std::uint32_t SimTimeOffset = 0x0238;
inline constexpr std::size_t SimTimeBytes = 16;

// Byte positions inside the 16 bytes.
inline constexpr std::size_t SimLocalHourAt = 0;    // 0 to 23
inline constexpr std::size_t SimLocalMinuteAt = 1;  // 0 to 59
inline constexpr std::size_t SimSecondAt = 2;
inline constexpr std::size_t SimZuluHourAt = 3;
inline constexpr std::size_t SimZuluMinuteAt = 4;
inline constexpr std::size_t SimDayOfYearAt = 6;  // 2 bytes, 1 for the first of January
inline constexpr std::size_t SimYearAt = 8;       // 2 bytes
inline constexpr std::size_t SimZoneOffsetAt =
    14;  // 2 bytes signed: minutes local lies behind zulu

// The fields, as numbers.
struct SimTimeReading {
  std::uint8_t local_hour = 0;
  std::uint8_t local_minute = 0;
  std::uint8_t second = 0;
  std::uint8_t zulu_hour = 0;
  std::uint8_t zulu_minute = 0;
  std::uint16_t day_of_year = 0;
  std::uint16_t year = 0;
  std::int16_t zone_offset_minutes = 0;
  friend bool operator==(const SimTimeReading&, const SimTimeReading&) = default;
};

// Any thread.
inline SimTimeReading DecodeSimTime(std::span<const std::byte, SimTimeBytes> bytes) {
  const auto byte_at = [&](std::size_t at) { return std::to_integer<std::uint8_t>(bytes[at]); };
  return {
      byte_at(SimLocalHourAt),      byte_at(SimLocalMinuteAt),
      byte_at(SimSecondAt),         byte_at(SimZuluHourAt),
      byte_at(SimZuluMinuteAt),     LoadWord16(bytes, SimDayOfYearAt),
      LoadWord16(bytes, SimYearAt), static_cast<std::int16_t>(LoadWord16(bytes, SimZoneOffsetAt))};
}

// Any thread. Writes the fields into their places; the bytes in between keep their values.
inline void EncodeSimTime(std::span<std::byte, SimTimeBytes> bytes, const SimTimeReading& reading) {
  bytes[SimLocalHourAt] = static_cast<std::byte>(reading.local_hour);
  bytes[SimLocalMinuteAt] = static_cast<std::byte>(reading.local_minute);
  bytes[SimSecondAt] = static_cast<std::byte>(reading.second);
  bytes[SimZuluHourAt] = static_cast<std::byte>(reading.zulu_hour);
  bytes[SimZuluMinuteAt] = static_cast<std::byte>(reading.zulu_minute);
  StoreWord16(bytes, SimDayOfYearAt, reading.day_of_year);
  StoreWord16(bytes, SimYearAt, reading.year);
  StoreWord16(bytes, SimZoneOffsetAt, static_cast<std::uint16_t>(reading.zone_offset_minutes));
}

}  // namespace vestrano
