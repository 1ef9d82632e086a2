// The text of the settings file, as pure functions over bytes: no file is touched here.
//
// ParseSettings reads what the clock needs from the whole contents of the file; FormatSettings
// builds the five lines that the clock writes back. Both are kept apart from the file operations
// so that the grammar can be checked on bytes alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vestrano {

// The four persisted settings, initialised to the values used when the file, the group "system"
// or a key is missing.
struct GaugeSettings {
  std::int8_t BacklightSwitch = 1;
  std::int32_t PosWindowX = 0;
  std::int32_t PosWindowY = 0;
  std::int32_t PushOffset = 0x9000;

  friend bool operator==(const GaugeSettings&, const GaugeSettings&) = default;
};

// Reads the settings from the whole contents of an existing file. Whatever the text does not
// supply keeps its default. Numbers beyond 32 bits wrap: digits accumulate in 64-bit
// two's-complement arithmetic and the low 32 bits are kept (for "light", the low 8 of those).
GaugeSettings ParseSettings(std::string_view file_bytes);

// The whole new file: five CR LF lines, group "system", then light, PosWindowX, PosWindowY and
// OffsetPush (hexadecimal after "$").
std::string FormatSettings(const GaugeSettings& settings);

}  // namespace vestrano
