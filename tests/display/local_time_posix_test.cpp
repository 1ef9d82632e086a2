// POSIX: the readouts' local time is the instant converted by the time zone and its
// daylight-saving rules, every field of it. The zones are set through TZ as POSIX rules, one
// east and one west of Greenwich, and the instants chosen on both sides of each switch and of a
// new year; the expected fields are worked out by hand from the rules.
#include "display/local_time_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <string>

namespace vestrano {
namespace {

using namespace std::chrono;

// Sets TZ for the scope and puts back what was there before.
class TzVariable {
 public:
  explicit TzVariable(const char* rule) {
    if (const char* before = getenv("TZ")) before_ = before;
    setenv("TZ", rule, 1);
    tzset();
  }
  ~TzVariable() {
    if (before_)
      setenv("TZ", before_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TzVariable(const TzVariable&) = delete;
  TzVariable& operator=(const TzVariable&) = delete;

 private:
  std::optional<std::string> before_;
};

// Central Europe: UTC+1, summer time UTC+2 from the last Sunday of March 02:00 to the last
// Sunday of October 03:00. In 2026 those are 29 March and 25 October, both at 01:00 UTC.
constexpr const char* CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// US East: UTC-5, summer time UTC-4 from the second Sunday of March to the first Sunday of
// November, at 02:00 local. In 2026: 8 March 07:00 UTC and 1 November 06:00 UTC.
constexpr const char* UsEast = "EST5EDT,M3.2.0,M11.1.0";

// The instant of a minute given by its UTC fields.
std::int64_t UnixSeconds(const LocalDateTime& utc) {
  const year_month_day date{year{utc.year}, month(unsigned(utc.month)), day(unsigned(utc.day))};
  const auto instant = sys_days{date} + hours{utc.hour} + minutes{utc.minute};
  return duration_cast<seconds>(instant.time_since_epoch()).count();
}

void ExpectFields(const LocalDateTime& got, const LocalDateTime& expected) {
  EXPECT_EQ(got.year, expected.year);
  EXPECT_EQ(got.month, expected.month);
  EXPECT_EQ(got.day, expected.day);
  EXPECT_EQ(got.hour, expected.hour);
  EXPECT_EQ(got.minute, expected.minute);
}

// A minute in a zone: the instant, given by its UTC fields, and the local fields expected there.
struct ZoneCase {
  const char* name;
  const char* zone;
  LocalDateTime utc;
  LocalDateTime local;
};

TEST(LocalDateTimeAt, EveryFieldFollowsTheZoneAndItsSummerTime) {
  const ZoneCase cases[] = {
      {"January, winter time", CentralEurope, {2026, 1, 15, 12, 34}, {2026, 1, 15, 13, 34}},
      {"new year reached an hour before Greenwich",
       CentralEurope,
       {2025, 12, 31, 23, 30},
       {2026, 1, 1, 0, 30}},
      {"last minute of winter time", CentralEurope, {2026, 3, 29, 0, 59}, {2026, 3, 29, 1, 59}},
      {"first minute of summer time", CentralEurope, {2026, 3, 29, 1, 0}, {2026, 3, 29, 3, 0}},
      {"last minute of summer time", CentralEurope, {2026, 10, 25, 0, 59}, {2026, 10, 25, 2, 59}},
      {"first minute of winter time again",
       CentralEurope,
       {2026, 10, 25, 1, 0},
       {2026, 10, 25, 2, 0}},
      {"old year still, west of Greenwich", UsEast, {2026, 1, 1, 3, 0}, {2025, 12, 31, 22, 0}},
      {"January, west of Greenwich", UsEast, {2026, 1, 15, 12, 34}, {2026, 1, 15, 7, 34}},
      {"last minute of standard time", UsEast, {2026, 3, 8, 6, 59}, {2026, 3, 8, 1, 59}},
      {"first minute of daylight time", UsEast, {2026, 3, 8, 7, 0}, {2026, 3, 8, 3, 0}},
      {"last minute of daylight time", UsEast, {2026, 11, 1, 5, 59}, {2026, 11, 1, 1, 59}},
      {"the hour again in standard time", UsEast, {2026, 11, 1, 6, 0}, {2026, 11, 1, 1, 0}},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " (" << c.zone << ")");
    const TzVariable zone(c.zone);
    ExpectFields(LocalDateTimeAt(UnixSeconds(c.utc)), c.local);
  }
}

TEST(SystemLocalTime, IsTheLocalTimeOfTheCurrentInstant) {
  // Half a day east of Greenwich, so that the local and the universal time differ in the hour
  // and mostly in the day.
  const TzVariable zone("XYZ-12");
  for (int attempt = 0; attempt < 5; ++attempt) {
    const LocalDateTime before = LocalDateTimeAt(time(nullptr));
    const LocalDateTime now = SystemLocalTime().Now();
    const LocalDateTime after = LocalDateTimeAt(time(nullptr));
    if (before.minute != after.minute) continue;  // a minute turned between the readings
    ExpectFields(now, before);
    return;
  }
  FAIL() << "the minute turned at every attempt";
}

// Five and a half hours east of Greenwich, without summer time: the local hour and minute both
// differ from UTC's, and the local date turns at 18:30 UTC.
constexpr const char* HalfHourEast = "XYZ-5:30";

TEST(UtcDateTimeAt, IsUtcWhateverTheZoneAndTurnsTheDateAtMidnightUtc) {
  const ZoneCase cases[] = {
      {"before the local midnight", HalfHourEast, {2026, 3, 7, 18, 29}, {2026, 3, 7, 23, 59}},
      {"local midnight: UTC keeps its day", HalfHourEast, {2026, 3, 7, 18, 30}, {2026, 3, 8, 0, 0}},
      {"last minute of the UTC day", HalfHourEast, {2026, 3, 7, 23, 59}, {2026, 3, 8, 5, 29}},
      {"midnight UTC: the UTC day turns", HalfHourEast, {2026, 3, 8, 0, 0}, {2026, 3, 8, 5, 30}},
      {"old year in UTC, new one locally",
       HalfHourEast,
       {2025, 12, 31, 23, 59},
       {2026, 1, 1, 5, 29}},
      {"new year in UTC", HalfHourEast, {2026, 1, 1, 0, 0}, {2026, 1, 1, 5, 30}},
      {"summer time begins locally, not in UTC", UsEast, {2026, 3, 8, 7, 0}, {2026, 3, 8, 3, 0}},
      {"new year in UTC, old one locally", UsEast, {2026, 1, 1, 0, 0}, {2025, 12, 31, 19, 0}},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " (" << c.zone << ")");
    const TzVariable zone(c.zone);
    const std::int64_t instant = UnixSeconds(c.utc);
    ExpectFields(UtcDateTimeAt(instant), c.utc);
    ExpectFields(LocalDateTimeAt(instant), c.local);
  }
}

// The eight digits as text, blanks as '-'.
std::string RowDigits(const DigitRow& row) {
  std::string text;
  for (const DigitSlot& slot : row) text += slot.digit == DigitBlank ? '-' : char('0' + slot.digit);
  return text;
}

// What the readouts show with UtcTime on and off, under a zone with an offset: the clock chosen
// for them gives UTC's hours and minutes, day, month and year, or the local ones.
TEST(ReadoutClock, TimeAndDateShowUtcWhenUtcTimeIsOneAndLocalTimeOtherwise) {
  const TzVariable zone(HalfHourEast);
  for (const std::uint8_t utc_time : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "UtcTime " << int{utc_time});
    GaugeState state;
    state.UtcTime.Set(utc_time);
    const LocalTimeSource& clock = ReadoutClock(state);
    const auto expected_at = [utc_time](time_t when) {
      return utc_time == 1 ? UtcDateTimeAt(when) : LocalDateTimeAt(when);
    };
    bool compared = false;
    for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
      const time_t before = time(nullptr);
      Readouts time_view, date_view;
      LayOutReadouts(time_view);
      LayOutReadouts(date_view);
      state.DisplayMode.Set(ModeTime);
      FillReadouts(state, clock, time_view);
      state.DisplayMode.Set(ModeDate);
      FillReadouts(state, clock, date_view);
      const time_t after = time(nullptr);
      if (before / 60 != after / 60) continue;  // a minute turned between the readings
      compared = true;
      const LocalDateTime expected = expected_at(before);
      EXPECT_EQ(RowDigits(time_view.UpperRow), FormatDateMask("%hh%ii", expected));
      EXPECT_EQ(RowDigits(date_view.UpperRow), FormatDateMask("%dd%mm", expected));
      EXPECT_EQ(RowDigits(date_view.LowerRow), FormatDateMask("%yyyy", expected));
    }
    EXPECT_TRUE(compared) << "the minute turned at every attempt";
  }
}

TEST(SystemUtcTime, IsTheUtcOfTheCurrentInstant) {
  const TzVariable zone("XYZ-12");
  for (int attempt = 0; attempt < 5; ++attempt) {
    const time_t before = time(nullptr);
    const LocalDateTime now = SystemUtcTime().Now();
    const time_t after = time(nullptr);
    if (before / 60 != after / 60) continue;  // a minute turned between the readings
    ExpectFields(now, UtcDateTimeAt(before));
    return;
  }
  FAIL() << "the minute turned at every attempt";
}

}  // namespace
}  // namespace vestrano
