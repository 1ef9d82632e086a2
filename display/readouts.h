// The two four-digit readouts: which digit picture each of the eight positions shows.
// Every frame chooses all eight again from the local clock and the counters.
#pragma once

#include <array>
#include <cstdint>

#include "app/gauge_state.h"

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

// The computer's local calendar date and time, as the user's time zone and daylight-saving
// rules give it.
struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
};

// Seam for the local clock, so tests can set the time.
class LocalTimeSource {
 public:
  virtual ~LocalTimeSource() = default;
  virtual LocalDateTime Now() const = 0;
};

// The computer's clock.
class SystemLocalTime final : public LocalTimeSource {
 public:
  LocalDateTime Now() const override;
};

// Main thread only. Places the eight slots and blanks their digits.
void LayOutReadouts(Readouts& readouts);

// Main thread only, first step of every frame. Writes only the digit fields.
void FillReadouts(const GaugeState& state, const LocalTimeSource& clock, Readouts& readouts);

}  // namespace vestrano
