// The simulator's time and date on the clock: what LinkPoller's exchange carries with SimTime on
// and off, byte for byte as the server receives it, and the eight digits the readouts show from
// the bytes the simulator holds at 0x0238, the computer's clock standing in whenever the
// simulator's time is not known.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "display/readouts.h"
#include "link/link_passes.h"
#include "link/link_records.h"
#include "link/sim_time_record.h"
#include "tests/link/fake_transport.h"
#include "tests/support/fixed_local_time.h"

namespace vestrano {
namespace {

using testing::FakeTransport;

constexpr std::uint32_t kPushOffset = 0x66C0;

// The computer's clock in these tests: 14 August 2025, 10:42, far from every simulator time used.
constexpr LocalDateTime kComputer = {2025, 8, 14, 10, 42};
constexpr const char* kComputerTime = "1042";
constexpr const char* kComputerDate = "14082025";

std::vector<std::byte> Bytes(std::initializer_list<unsigned> values) {
  std::vector<std::byte> out;
  for (const unsigned v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

void Append(std::vector<std::byte>& out, const std::vector<std::byte>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

std::string RowText(const DigitRow& row) {
  std::string text;
  for (const DigitSlot& slot : row)
    text += slot.digit == DigitBlank ? '_' : static_cast<char>('0' + slot.digit);
  return text;
}

class SimTimeExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.PushOffset.Set(kPushOffset);
    LayOutReadouts(readouts);
  }

  void Open() {
    ASSERT_TRUE(LinkConnectorPass(state, link));
    ASSERT_EQ(state.LinkFlag.Get(), 1);
  }

  // The simulator's 16 bytes at 0x0238.
  void PutSimTime(const std::array<std::byte, SimTimeBytes>& bytes) {
    fake.space.Write(SimTimeOffset, bytes);
  }
  void PutSimTime(const SimTimeReading& reading) {
    std::array<std::byte, SimTimeBytes> bytes{};
    EncodeSimTime(bytes, reading);
    PutSimTime(bytes);
  }

  // Upper row in TIME mode, and upper and lower rows in DATE mode.
  std::string Time() { return Fill(ModeTime).first; }
  std::string Date() {
    const auto rows = Fill(ModeDate);
    return rows.first + rows.second;
  }
  std::pair<std::string, std::string> Fill(std::uint8_t mode) {
    state.DisplayMode.Set(mode);
    FillReadouts(state, FixedLocalTime(kComputer), readouts);
    return {RowText(readouts.UpperRow), RowText(readouts.LowerRow)};
  }

  FakeTransport fake;
  GaugeState state;
  GuardedLink link{fake};
  Readouts readouts;
};

// The area as the server holds it after one exchange, up to and including the end marker.
TEST_F(SimTimeExchangeTest, BatchIsTodaysWithoutSimTimeAndEndsWithOneSixteenByteReadWithIt) {
  const std::vector<std::byte> lights_read =
      Bytes({1, 0, 0, 0, 0x0C, 0x0D, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0x20, 0x00});
  const std::vector<std::byte> button_read =
      Bytes({1, 0, 0, 0, 0xC0, 0x66, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3});
  const std::vector<std::byte> zero_write = Bytes({2, 0, 0, 0, 0xC0, 0x66, 0, 0, 1, 0, 0, 0, 0});
  // The simulator at 23:59:58 local, 04:59 zulu, day 366 of 2024, 300 minutes behind zulu.
  const SimTimeReading sim{23, 59, 58, 4, 59, 366, 2024, 300};
  const std::vector<std::byte> sim_bytes =
      Bytes({23, 59, 58, 4, 59, 0, 0x6E, 0x01, 0xE8, 0x07, 0, 0, 0, 0, 0x2C, 0x01});
  const auto time_read = [&](unsigned destination) {
    std::vector<std::byte> record =
        Bytes({1, 0, 0, 0, 0x38, 0x02, 0, 0, 16, 0, 0, 0, destination, 0, 0, 0});
    Append(record, sim_bytes);
    return record;
  };
  const std::vector<std::byte> end_marker = Bytes({0, 0, 0, 0});

  const struct {
    const char* what;
    bool set_setting;
    std::uint8_t setting;
    std::uint8_t ack_request;
    std::vector<std::vector<std::byte>> records;
  } cases[] = {
      {"no SimTime key", false, 0, 0, {lights_read, button_read}},
      {"no SimTime key, acknowledging", false, 0, 1, {lights_read, button_read, zero_write}},
      {"SimTime 0", true, 0, 0, {lights_read, button_read}},
      {"SimTime 0, acknowledging", true, 0, 1, {lights_read, button_read, zero_write}},
      {"SimTime 1", true, 1, 0, {lights_read, button_read, time_read(3)}},
      {"SimTime 1, acknowledging",
       true,
       1,
       1,
       {lights_read, button_read, zero_write, time_read(4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTransport server;
    GaugeState gauge;
    GuardedLink guarded{server};
    gauge.PushOffset.Set(kPushOffset);
    if (c.set_setting) gauge.SimTimeSetting.Set(c.setting);
    ASSERT_TRUE(LinkConnectorPass(gauge, guarded));
    server.space.SetWord16(LightsOffset, 0x0020);
    server.space.SetByte(kPushOffset, 3);
    std::array<std::byte, SimTimeBytes> held{};
    EncodeSimTime(held, sim);
    server.space.Write(SimTimeOffset, held);

    // The first exchange of a link offers the simulator's code; the 0 follows its take.
    ASSERT_TRUE(LinkPollerPass(gauge, guarded));
    if (c.ack_request == 1) {
      ASSERT_TRUE(gauge.ButtonCode.CompareExchange(3, 0));
      gauge.AckRequest.Set(1);
    }

    std::vector<std::byte> expected;
    for (const auto& record : c.records) Append(expected, record);
    Append(expected, end_marker);
    std::vector<std::byte> seen;
    server.tamper = [&](std::span<std::byte> area) {
      seen.assign(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(expected.size()));
    };
    ASSERT_TRUE(LinkPollerPass(gauge, guarded));
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(gauge.SimTimeKnown.Get(), c.setting == 1 ? 1 : 0);
  }
}

// Offset bytes to the eight digits: TIME (local, and zulu with Utc = 1) and DATE (day and month
// of the day number, the year below).
TEST_F(SimTimeExchangeTest, OffsetBytesGiveTheEightDigits) {
  const struct {
    const char* what;
    SimTimeReading sim;
    const char* time;  // Utc = 0
    const char* zulu;  // Utc = 1
    const char* date;  // upper and lower row
  } cases[] = {
      {"day 1", {0, 0, 0, 5, 0, 1, 2025, 300}, "0000", "0500", "01012025"},
      {"day 59 of a common year", {9, 5, 0, 8, 5, 59, 2023, -60}, "0905", "0805", "28022023"},
      {"day 60 of a common year", {9, 5, 0, 8, 5, 60, 2023, -60}, "0905", "0805", "01032023"},
      {"day 59 of a leap year", {12, 0, 0, 12, 0, 59, 2024, 0}, "1200", "1200", "28022024"},
      {"day 60 of a leap year", {12, 0, 0, 12, 0, 60, 2024, 0}, "1200", "1200", "29022024"},
      {"day 61 of a leap year", {12, 0, 0, 12, 0, 61, 2024, 0}, "1200", "1200", "01032024"},
      {"day 365 of a common year",
       {23, 59, 59, 22, 59, 365, 2023, -60},
       "2359",
       "2259",
       "31122023"},
      {"day 365 of a leap year", {23, 59, 59, 23, 59, 365, 2024, 0}, "2359", "2359", "30122024"},
      {"day 366 of a leap year", {23, 59, 59, 23, 59, 366, 2024, 0}, "2359", "2359", "31122024"},
      {"day 366 of 2000 (divisible by 400)",
       {1, 2, 0, 3, 4, 366, 2000, 0},
       "0102",
       "0304",
       "31122000"},
      {"midnight after 23:59", {0, 0, 0, 0, 0, 1, 2025, 0}, "0000", "0000", "01012025"},
      {"zulu on the next day", {20, 30, 0, 1, 30, 200, 2025, 300}, "2030", "0130", "19072025"},
      {"year beyond four digits", {1, 1, 0, 1, 1, 1, 12345, 0}, "0101", "0101", "01011234"},
  };
  state.SimTimeSetting.Set(1);
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutSimTime(c.sim);
    ASSERT_TRUE(LinkPollerPass(state, link));
    state.UtcTime.Set(0);
    EXPECT_EQ(Time(), c.time);
    EXPECT_EQ(Date(), c.date);
    state.UtcTime.Set(1);
    EXPECT_EQ(Time(), c.zulu);
    EXPECT_EQ(Date(), c.date);  // the day number as given, in both
  }
}

// 23:59 turns to 00:00 and the day and year with it, from one exchange to the next.
TEST_F(SimTimeExchangeTest, NewYearTurnsTimeDayAndYearTogether) {
  state.SimTimeSetting.Set(1);
  Open();
  PutSimTime({23, 59, 59, 23, 59, 365, 2025, 0});
  ASSERT_TRUE(LinkPollerPass(state, link));
  EXPECT_EQ(Time(), "2359");
  EXPECT_EQ(Date(), "31122025");
  PutSimTime({0, 0, 0, 0, 0, 1, 2026, 0});
  ASSERT_TRUE(LinkPollerPass(state, link));
  EXPECT_EQ(Time(), "0000");
  EXPECT_EQ(Date(), "01012026");
}

// Values no calendar has: the computer's time and date show, in both rows.
TEST_F(SimTimeExchangeTest, ImplausibleValuesShowTheComputersClock) {
  const SimTimeReading good{6, 7, 8, 6, 7, 100, 2024, 0};
  const auto with = [&](auto change) {
    SimTimeReading reading = good;
    change(reading);
    return reading;
  };
  const struct {
    const char* what;
    SimTimeReading sim;
    std::uint8_t utc;
  } cases[] = {
      {"local hour 24", with([](SimTimeReading& r) { r.local_hour = 24; }), 0},
      {"local hour 255", with([](SimTimeReading& r) { r.local_hour = 255; }), 0},
      {"local minute 60", with([](SimTimeReading& r) { r.local_minute = 60; }), 0},
      {"zulu hour 24 with Utc = 1", with([](SimTimeReading& r) { r.zulu_hour = 24; }), 1},
      {"zulu minute 60 with Utc = 1", with([](SimTimeReading& r) { r.zulu_minute = 60; }), 1},
      {"day 0", with([](SimTimeReading& r) { r.day_of_year = 0; }), 0},
      {"day 366 of a common year", with([](SimTimeReading& r) {
         r.day_of_year = 366;
         r.year = 2023;
       }),
       0},
      {"day 367 of a leap year", with([](SimTimeReading& r) { r.day_of_year = 367; }), 0},
      {"day 366 of 1900 (not a leap year)", with([](SimTimeReading& r) {
         r.day_of_year = 366;
         r.year = 1900;
       }),
       0},
      {"day 65535", with([](SimTimeReading& r) { r.day_of_year = 65535; }), 1},
      {"year 0", with([](SimTimeReading& r) { r.year = 0; }), 0},
      {"all zero", SimTimeReading{}, 0},
  };
  state.SimTimeSetting.Set(1);
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutSimTime(good);
    ASSERT_TRUE(LinkPollerPass(state, link));
    state.UtcTime.Set(c.utc);
    ASSERT_EQ(Time(), "0607");  // the simulator's, before
    PutSimTime(c.sim);
    ASSERT_TRUE(LinkPollerPass(state, link));
    EXPECT_EQ(Time(), kComputerTime);
    EXPECT_EQ(Date(), kComputerDate);
  }
}

// The simulator's time shows only while it is known: SimTime on, the link up and an exchange on
// this link delivered it.
TEST_F(SimTimeExchangeTest, ComputersClockWhileTheSimulatorsTimeIsNotKnown) {
  PutSimTime({21, 15, 0, 19, 15, 32, 2024, -120});
  EXPECT_EQ(Time(), kComputerTime);  // link down, nothing delivered

  state.SimTimeSetting.Set(1);
  Open();
  EXPECT_EQ(Time(), kComputerTime) << "link up, no exchange yet";
  ASSERT_TRUE(LinkPollerPass(state, link));
  EXPECT_EQ(Time(), "2115");
  EXPECT_EQ(Date(), "01022024");

  fake.answer = 0;  // the exchange fails: the link goes down
  ASSERT_TRUE(LinkPollerPass(state, link));
  ASSERT_EQ(state.LinkFlag.Get(), 0);
  EXPECT_EQ(Time(), kComputerTime);
  EXPECT_EQ(Date(), kComputerDate);

  fake.answer = 1;
  PutSimTime({5, 0, 0, 3, 0, 33, 2024, -120});
  Open();
  EXPECT_EQ(Time(), kComputerTime) << "up again, before its first exchange";
  ASSERT_TRUE(LinkPollerPass(state, link));
  EXPECT_EQ(Time(), "0500");

  // With the setting off the poller neither reads nor shows it.
  state.SimTimeSetting.Set(0);
  EXPECT_EQ(Time(), kComputerTime);
}

// A read the server's walk did not reach delivers what the fields held.
TEST_F(SimTimeExchangeTest, TimeReadTheServerDidNotReachKeepsTheLastReading) {
  state.SimTimeSetting.Set(1);
  Open();
  PutSimTime({8, 30, 0, 7, 30, 45, 2024, -60});
  ASSERT_TRUE(LinkPollerPass(state, link));
  ASSERT_EQ(Time(), "0830");
  PutSimTime({9, 30, 0, 8, 30, 45, 2024, -60});
  // An end marker written where the time read stood, after the server handled the batch.
  fake.tamper = [](std::span<std::byte> area) { StoreWord32(area, 18 + 17, 0); };
  ASSERT_TRUE(LinkPollerPass(state, link));
  EXPECT_EQ(Time(), "0830");
  EXPECT_EQ(HeldSimTime(state), (SimTimeReading{8, 30, 0, 7, 30, 45, 2024, -60}));
}

}  // namespace
}  // namespace vestrano
