// The text of the settings file, as pure functions over bytes: no file is touched here.
//
// ParseSettings reads what the clock needs from the whole contents of the file; FormatSettings
// builds the lines that the clock writes back: five, and one more for each key of the cockpit's
// fit (Size, Frame, Utc, Click) and for SimTime that is to be kept. Both are kept apart from the
// file operations so that the grammar can be checked on bytes alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestrano {

// The four persisted settings, initialised to the values used when the file, the group "system"
// or a key is missing; then the three that fit the clock to a cockpit, there only when their key
// is (a file without them is written back without them).
struct GaugeSettings {
  std::int8_t BacklightSwitch = 1;
  std::int32_t PosWindowX = 0;
  std::int32_t PosWindowY = 0;
  std::int32_t PushOffset = 0x9000;
  std::optional<std::uint16_t> WindowSide;   // "Size", WindowSideMin to WindowSideMax
  std::optional<std::uint8_t> WindowFrame;   // "Frame", 0 or 1
  std::optional<std::uint8_t> UtcTime;       // "Utc", 0 or 1
  std::optional<std::uint8_t> ClickPresses;  // "Click", 0 or 1
  std::optional<std::uint8_t> SimTime;       // "SimTime", 0 or 1

  friend bool operator==(const GaugeSettings&, const GaugeSettings&) = default;
};

// Reads the settings from the whole contents of an existing file. Whatever the text does not
// supply keeps its default. Numbers beyond 32 bits wrap: digits accumulate in 64-bit
// two's-complement arithmetic and the low 32 bits are kept (for "light", the low 8 of those).
// Size, Frame, Utc, Click and SimTime are there when their key is; a value that is not a whole
// number in range (blanks, an optional sign, digits, blanks; nothing else) gives that key's
// default.
GaugeSettings ParseSettings(std::string_view file_bytes);

// The whole new file: five CR LF lines, group "system", then light, PosWindowX, PosWindowY and
// OffsetPush (hexadecimal after "$"); then, each only when it is there, Size, Frame, Utc, Click
// and SimTime.
std::string FormatSettings(const GaugeSettings& settings);

}  // namespace vestrano
