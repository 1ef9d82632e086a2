// The digit readouts: the fixed layout of the eight digit slots and the per-frame choice of the
// picture each one shows, from the local clock and the chronograph and elapsed-time counts.
#include "display/readouts.h"

#include <optional>
#include <string>
#include <string_view>

namespace vestrano {
namespace {

// Each cell is 58 pixels wide, so the four cells of a row touch one another.
constexpr std::array<std::uint16_t, 4> SlotX = {99, 157, 215, 273};
constexpr std::uint16_t UpperRowY = 114;
constexpr std::uint16_t LowerRowY = 238;

// A token of a date mask and the part of the local date and time it stands for.
struct MaskField {
  std::string_view token;
  int LocalDateTime::*value;
};
constexpr std::array<MaskField, 5> MaskFields = {{
    {"%yyyy", &LocalDateTime::year},
    {"%hh", &LocalDateTime::hour},
    {"%ii", &LocalDateTime::minute},
    {"%dd", &LocalDateTime::day},
    {"%mm", &LocalDateTime::month},
}};

// `value` in decimal, padded with leading zeros to `width` characters.
std::string ZeroPadded(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// A character becomes the digit picture of its numeric value; anything that is not a decimal
// digit (which a sane clock never gives) shows as a blank cell rather than a wrong picture.
std::int8_t DigitOf(char character) {
  if (character < '0' || character > '9') return DigitBlank;
  return static_cast<std::int8_t>(character - '0');
}

void ShowText(DigitRow& row, std::string_view text) {
  for (std::size_t slot = 0; slot < row.size(); ++slot)
    row[slot].digit = slot < text.size() ? DigitOf(text[slot]) : DigitBlank;
}

void ShowBlank(DigitRow& row) {
  for (DigitSlot& slot : row) slot.digit = DigitBlank;
}

void FillUpperRow(const GaugeState& state, const LocalDateTime& now, DigitRow& row) {
  if (state.DisplayMode.Get() == ModeDate)
    ShowText(row, FormatDateMask("%dd%mm", now));  // day first, month second
  else
    ShowText(row, FormatDateMask("%hh%ii", now));
}

void FillLowerRow(const GaugeState& state, const LocalDateTime& now, DigitRow& row) {
  if (state.DisplayMode.Get() == ModeDate) {
    ShowText(row, FormatDateMask("%yyyy", now));
    return;
  }
  // The chronograph has the row while it runs or holds a stopped time; the elapsed-time count
  // has it otherwise unless that counter is idle at zero.
  if (state.ChronoState.Get() != ChronoIdle) {
    ShowText(row, FourCharacterForm(state.ChronoMinutes.Get()));
    return;
  }
  const std::uint16_t et_minutes = state.EtMinutes.Get();
  if (state.EtState.Get() != EtIdle || et_minutes != 0) {
    ShowText(row, FourCharacterForm(et_minutes));
    return;
  }
  ShowBlank(row);
}

}  // namespace

std::string FormatDateMask(std::string_view mask, const LocalDateTime& when) {
  std::string text;
  std::size_t position = 0;
  while (position < mask.size()) {
    const MaskField* field = nullptr;
    for (const MaskField& candidate : MaskFields)
      if (mask.substr(position, candidate.token.size()) == candidate.token) field = &candidate;
    if (field == nullptr) {
      text += mask[position++];
      continue;
    }
    // A token fills as many characters as it has letters: "%hh" two, "%yyyy" four.
    text += ZeroPadded(when.*(field->value), field->token.size() - 1);
    position += field->token.size();
  }
  return text;
}

std::string FourCharacterForm(std::uint16_t count) {
  std::string text = ZeroPadded(count, 4);
  text.resize(4);  // 10000 and more: the four leftmost characters
  return text;
}

void LayOutReadouts(Readouts& readouts) {
  for (std::size_t slot = 0; slot < SlotX.size(); ++slot) {
    readouts.UpperRow[slot] = {SlotX[slot], UpperRowY, DigitBlank};
    readouts.LowerRow[slot] = {SlotX[slot], LowerRowY, DigitBlank};
  }
}

const LocalTimeSource& ReadoutClock(const GaugeState& state) {
  // Neither holds any state: one of each serves every caller.
  static const SystemLocalTime local;
  static const SystemUtcTime utc;
  if (state.UtcTime.Get() == 1) return utc;
  return local;
}

std::optional<LocalDateTime> DateOfDayInYear(int year, int day_of_year) {
  if (year <= 0 || day_of_year < 1) return std::nullopt;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  constexpr std::array<int, 12> MonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int day = day_of_year;
  for (int month = 1; month <= 12; ++month) {
    const int days = MonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day <= days) return LocalDateTime{year, month, day, 0, 0};
    day -= days;
  }
  return std::nullopt;  // past the year's last day
}

std::optional<LocalDateTime> SimulatorDateTime(const GaugeState& state) {
  if (state.SimTimeSetting.Get() != 1 || state.LinkFlag.Get() == 0 || state.SimTimeKnown.Get() != 1)
    return std::nullopt;
  // Each word is read once, whole: hour and minute, day and year belong together.
  const std::uint16_t time =
      state.UtcTime.Get() == 1 ? state.SimZuluTime.Get() : state.SimLocalTime.Get();
  const std::uint32_t date = state.SimDate.Get();
  const int hour = time >> 8;
  const int minute = time & 0xFF;
  if (hour > 23 || minute > 59) return std::nullopt;
  std::optional<LocalDateTime> when =
      DateOfDayInYear(static_cast<int>(date >> 16), static_cast<int>(date & 0xFFFF));
  if (!when) return std::nullopt;
  when->hour = hour;
  when->minute = minute;
  return when;
}

void FillReadouts(const GaugeState& state, const LocalTimeSource& clock, Readouts& readouts) {
  const std::optional<LocalDateTime> simulator = SimulatorDateTime(state);
  const LocalDateTime now = simulator ? *simulator : clock.Now();
  FillUpperRow(state, now, readouts.UpperRow);
  FillLowerRow(state, now, readouts.LowerRow);
}

}  // namespace vestrano
