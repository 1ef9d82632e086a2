// The digit readouts: layout, the upper row in both modes, the lower row's order of rules, the
// four-character form of a count, and the date masks.
#include "display/readouts.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixed_local_time.h"

namespace vestrano {
namespace {

// The row as text, one character per slot: "0905", or "_" for a blank cell.
std::string RowText(const DigitRow& row) {
  std::string text;
  // The blank has to be told apart before the addition, since only the values 0 to 9 become a
  // digit character when added to '0'.
  for (const DigitSlot& slot : row)
    text += slot.digit == DigitBlank ? '_' : static_cast<char>('0' + slot.digit);
  return text;
}

// State and readouts live together across calls of Fill, so a test can change the state and fill
// again to see the next frame. The layout is done once, in the constructor, because filling writes
// digits and leaves the cell positions alone.
struct Frame {
  GaugeState state;
  Readouts readouts;
  Frame() { LayOutReadouts(readouts); }
  void Fill(LocalDateTime now) { FillReadouts(state, FixedLocalTime(now), readouts); }
};

// Hour, minute, day and month are all different single digits, so a swapped field or a lost
// leading zero changes the text: "0905" as time, "0703" as date.
constexpr LocalDateTime SomeDay = {2026, 3, 7, 9, 5};

TEST(LayOutReadouts, PlacesTouchingCellsAndBlanksEveryDigit) {
  Readouts readouts;
  LayOutReadouts(readouts);
  // Touching cells lie one cell width apart: 99 + 58 = 157, then 215 and 273. Both rows share
  // these columns.
  const std::uint16_t xs[] = {99, 157, 215, 273};
  for (std::size_t slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(readouts.UpperRow[slot].x, xs[slot]);
    EXPECT_EQ(readouts.UpperRow[slot].y, 114);
    EXPECT_EQ(readouts.LowerRow[slot].x, xs[slot]);
    EXPECT_EQ(readouts.LowerRow[slot].y, 238);
    EXPECT_EQ(readouts.UpperRow[slot].digit, DigitBlank);
    EXPECT_EQ(readouts.LowerRow[slot].digit, DigitBlank);
  }
}

// Midnight must read "0000", not blanks, and the date puts the day before the month: 7 March is
// "0703".
TEST(FillReadouts, UpperRowShowsTheLocalTimeOrTheDate) {
  const struct {
    LocalDateTime now;
    std::uint8_t mode;
    const char* upper;
  } cases[] = {
      {{2026, 3, 7, 9, 5}, ModeTime, "0905"},     {{2026, 3, 7, 0, 0}, ModeTime, "0000"},
      {{2026, 3, 7, 23, 59}, ModeTime, "2359"},   {{2026, 3, 7, 12, 30}, ModeDate, "0703"},
      {{2026, 12, 31, 23, 59}, ModeDate, "3112"}, {{2027, 1, 1, 0, 0}, ModeDate, "0101"},
  };
  for (const auto& c : cases) {
    Frame frame;
    frame.state.DisplayMode.Set(c.mode);
    frame.Fill(c.now);
    EXPECT_EQ(RowText(frame.readouts.UpperRow), c.upper)
        << c.now.hour << ":" << c.now.minute << " " << c.now.day << "/" << c.now.month << " mode "
        << int{c.mode};
  }
}

TEST(FillReadouts, LowerRowTakesTheFirstRuleThatApplies) {
  // Each case gives the chronograph's state and minutes, then the counter's, then the expected
  // row.
  const struct {
    std::uint8_t chrono_state;
    std::uint16_t chrono_minutes;
    std::uint8_t et_state;
    std::uint16_t et_minutes;
    const char* lower;
  } cases[] = {
      // Nothing to show.
      {ChronoIdle, 0, EtIdle, 0, "____"},
      // The chronograph wins over the counter whenever it is not idle.
      {ChronoRunning, 0, EtIdle, 0, "0000"},
      {ChronoRunning, 7, EtRunning, 42, "0007"},
      {ChronoStopped, 123, EtStopped, 42, "0123"},
      // Minutes left on an idle chronograph are not shown.
      {ChronoIdle, 99, EtIdle, 0, "____"},
      // The counter: shown while not idle, even at 0, and while idle with minutes left.
      {ChronoIdle, 0, EtRunning, 0, "0000"},
      {ChronoIdle, 0, EtStopped, 0, "0000"},
      {ChronoIdle, 0, EtIdle, 5, "0005"},
      {ChronoIdle, 0, EtRunning, 10000, "1000"},
      {ChronoIdle, 0, EtStopped, 65535, "6553"},
  };
  for (const auto& c : cases) {
    // A fresh frame for each case keeps digits and counts from carrying over. The display mode is
    // left at its initial value, which has to be the time mode here: in date mode the lower row
    // would show the year.
    Frame frame;
    frame.state.ChronoState.Set(c.chrono_state);
    frame.state.ChronoMinutes.Set(c.chrono_minutes);
    frame.state.EtState.Set(c.et_state);
    frame.state.EtMinutes.Set(c.et_minutes);
    frame.Fill(SomeDay);
    EXPECT_EQ(RowText(frame.readouts.LowerRow), c.lower)
        << "chrono " << int{c.chrono_state} << "/" << c.chrono_minutes << " et " << int{c.et_state}
        << "/" << c.et_minutes;
  }
}

// Both counters run with non-zero minutes, so either would claim the lower row if the mode were
// not considered first.
TEST(FillReadouts, DateModeShowsTheYearEvenWhileBothCountersRun) {
  Frame frame;
  frame.state.ChronoState.Set(ChronoRunning);
  frame.state.ChronoMinutes.Set(12);
  frame.state.EtState.Set(EtRunning);
  frame.state.EtMinutes.Set(34);
  frame.state.DisplayMode.Set(ModeDate);
  frame.Fill(SomeDay);
  EXPECT_EQ(RowText(frame.readouts.UpperRow), "0703");
  EXPECT_EQ(RowText(frame.readouts.LowerRow), "2026");

  // Back in time mode the count shows again: every frame chooses the digits afresh.
  frame.state.DisplayMode.Set(ModeTime);
  // The chronograph's 12 comes back rather than the counter's 34, because it is not idle.
  frame.Fill(SomeDay);
  EXPECT_EQ(RowText(frame.readouts.UpperRow), "0905");
  EXPECT_EQ(RowText(frame.readouts.LowerRow), "0012");
}

TEST(FillReadouts, ChronographResetHandsTheRowBackInTheSameFrame) {
  Frame frame;
  frame.state.ChronoState.Set(ChronoStopped);
  frame.state.ChronoMinutes.Set(3);
  frame.state.EtState.Set(EtRunning);
  frame.state.EtMinutes.Set(8);
  frame.Fill(SomeDay);
  EXPECT_EQ(RowText(frame.readouts.LowerRow), "0003");
  // Only the state changes; the 3 minutes stay. The row still passes to the counter's 8, so it is
  // the idle state that releases it, not a zero count.
  frame.state.ChronoState.Set(ChronoIdle);
  frame.Fill(SomeDay);
  EXPECT_EQ(RowText(frame.readouts.LowerRow), "0008");
  frame.state.EtState.Set(EtIdle);
  // Going idle is not enough to blank the row: an idle counter with minutes left is still shown,
  // so the 8 has to be cleared too.
  frame.state.EtMinutes.Set(0);
  frame.Fill(SomeDay);
  EXPECT_EQ(RowText(frame.readouts.LowerRow), "____");
}

TEST(FillReadouts, WritesOnlyTheDigits) {
  Frame frame;
  // Date mode puts digits in both rows, so the positions are checked after each row has really
  // been written.
  frame.state.DisplayMode.Set(ModeDate);
  frame.Fill(SomeDay);
  EXPECT_EQ(frame.readouts.UpperRow[2].x, 215);
  EXPECT_EQ(frame.readouts.LowerRow[3].y, 238);
  EXPECT_EQ(frame.state.DisplayMode.Get(), ModeDate);
}

// Four digits fit up to 9999. Beyond that the last digit is dropped, not the first: 12345 gives
// "1234", and 10000 reads the same as 1000 would.
TEST(FourCharacterForm, PadsShortCountsAndKeepsTheLeftmostDigitsOfLongOnes) {
  const struct {
    std::uint16_t count;
    const char* text;
  } cases[] = {
      {0, "0000"},     {7, "0007"},     {123, "0123"},   {9999, "9999"},
      {10000, "1000"}, {12345, "1234"}, {65535, "6553"},
  };
  for (const auto& c : cases) EXPECT_EQ(FourCharacterForm(c.count), c.text) << c.count;
}

TEST(FormatDateMask, FillsEachTokenWithLeadingZeros) {
  // A three-digit year shows that %yyyy pads to four places. Minutes are %ii because %mm is the
  // month, and characters outside the tokens, such as the dot, are copied as they are.
  const LocalDateTime when = {987, 3, 7, 9, 5};
  const struct {
    const char* mask;
    const char* text;
  } cases[] = {
      {"%hh", "09"},     {"%ii", "05"},      {"%dd", "07"},        {"%mm", "03"},
      {"%yyyy", "0987"}, {"%hh%ii", "0905"}, {"%dd.%mm", "07.03"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateMask(c.mask, when), c.text) << c.mask;
  EXPECT_EQ(FormatDateMask("%yyyy", {2026, 12, 31, 23, 59}), "2026");
  EXPECT_EQ(FormatDateMask("%hh%ii", {2026, 12, 31, 23, 59}), "2359");
}

// The real clock is read, so only ranges can be checked, and the machine's date must be 2020 or
// later. The year is the full one: a count from 1900, as in struct tm, would give 126 for 2026 and
// fail.
TEST(SystemLocalTime, GivesAPlausibleDateAndTime) {
  const LocalDateTime now = SystemLocalTime().Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_GE(now.minute, 0);
  EXPECT_LE(now.minute, 59);
}

}  // namespace
}  // namespace vestrano
