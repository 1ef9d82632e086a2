// The two four-digit readouts: which digit picture each of the eight positions shows.
// Every frame chooses all eight again from the local clock (or the simulator's) and the counters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/gauge_state.h"

namespace vestrano {

inline constexpr std::int8_t DigitBlank = 10;  // the DigitSprites entry with every segment dark

struct DigitSlot {
  std::uint16_t x = 0;  // left edge of the 58 x 92 digit cell, window pixels
  std::uint16_t y = 0;  // top edge
  std::int8_t digit = 0;
};

using DigitRow = std::array<DigitSlot, 4>;  // slot 0 is the leftmost digit

// The digit tables: created all zero, laid out by LayOutReadouts.
struct Readouts {
  DigitRow UpperRow{};
  DigitRow LowerRow{};
};

// A calendar date and time of the clock the readouts show: the computer's local one, as the
// user's time zone and daylight-saving rules give it, or UTC when the settings ask for it.
struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
};

// Seam for the clock the readouts show (local time or UTC), so tests can set the time.
class LocalTimeSource {
 public:
  virtual ~LocalTimeSource() = default;
  // Main thread only.
  virtual LocalDateTime Now() const = 0;
};

// The computer's clock. If the platform cannot convert the time, every field is 0.
class SystemLocalTime final : public LocalTimeSource {
 public:
  // Any thread (the platform call used is the reentrant one).
  LocalDateTime Now() const override;
};

// The computer's clock in UTC, whatever the time zone: the date turns at 00:00 UTC. If the
// platform cannot convert the time, every field is 0.
class SystemUtcTime final : public LocalTimeSource {
 public:
  // Any thread (the platform call used is the reentrant one).
  LocalDateTime Now() const override;
};

// Any thread. The clock TIME and DATE show, chosen once at start-up from the loaded settings:
// UTC when UtcTime is 1, otherwise the computer's local time. Lives as long as the process.
const LocalTimeSource& ReadoutClock(const GaugeState& state);

// Any thread. The month (1 to 12) and day of the month of the `day_of_year`th day of `year`
// (1 for the first of January; leap years by the Gregorian rule). Nothing for year 0 or a day
// the year does not have.
std::optional<LocalDateTime> DateOfDayInYear(int year, int day_of_year);

// Any thread. The simulator's date and time as TIME and DATE show them with SimTimeSetting 1:
// its local hours and minutes, or its zulu ones with UtcTime 1, and the day of the year it gave
// (whether that is the local or the zulu day is the simulator's affair). Nothing while the
// setting is off, the link is down, no exchange on it has delivered them yet, or they are values
// no calendar has; the computer's clock is shown then.
std::optional<LocalDateTime> SimulatorDateTime(const GaugeState& state);

// Any thread. Replaces each token of `mask` by its value, zero-padded to the token's length:
// "%hh" hour 0-23, "%ii" minute, "%dd" day, "%mm" month (two characters each), "%yyyy" year
// (four). Other characters are copied.
std::string FormatDateMask(std::string_view mask, const LocalDateTime& when);

// Any thread. The four-character form of a count: zero-padded to four characters, and for 10000
// or more its four leftmost digits (7 gives "0007", 65535 gives "6553").
std::string FourCharacterForm(std::uint16_t count);

// Main thread only. Places the eight slots and blanks their digits.
void LayOutReadouts(Readouts& readouts);

// Main thread only, first step of every frame. Writes only the digit fields. The time and date
// are the simulator's while SimulatorDateTime gives them, otherwise `clock`'s.
void FillReadouts(const GaugeState& state, const LocalTimeSource& clock, Readouts& readouts);

}  // namespace vestrano
