// simpeer's commands, keys and options, apart from any socket or window.
#include "tools/simpeer/peer_state.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "link/link_records.h"
#include "link/sim_time_record.h"

namespace vestrano {
namespace {

// One peer runs the whole table in order, so a step may rest on those before it and rows cannot be
// moved freely. "hang on" comes before the refused commands, which shows that commands are still
// answered while the peer hangs.
TEST(PeerStateTest, ScriptCommandsAnswerOneLineEach) {
  struct Step {
    const char* command;
    const char* answer;
  };
  // Bytes are written and read as hex pairs in memory order. "write 0x0D0C 2101" stores the word
  // 0x0121; "lights off" clears just 0x0020 and leaves 0x0101, read back as "0101". Offsets may be
  // 0x or $ hex or decimal, so $10 and 16 name the same place. The read at 0xFFFF runs one byte
  // past the last offset and gets a zero there. The refusals cover a code too big for a byte, half
  // a byte, and sizes 0 and 5000.
  const Step steps[] = {
      {"read 0x3304 4", "05009819"},
      {"read 0x3308 4", "0100DEFA"},
      {"press 2", "ok"},
      {"read 0x9000 1", "02"},
      {"lights on", "ok"},
      {"read 0x0D0C 2", "2000"},
      {"write 0x0D0C 2101", "ok"},
      {"lights off", "ok"},
      {"read 0x0D0C 2", "0101"},
      {"write $10 ABcd", "ok"},
      {"read 16 2", "ABCD"},
      {"read 0xFFFF 2", "0000"},
      {"stats", "messages 0 writes 0"},
      {"answer 2", "ok"},
      {"hang on", "ok"},
      {"press 256", "error unknown command: press 256"},
      {"write 0x10 ABC", "error bad bytes"},
      {"read 0x10 0", "error unknown command: read 0x10 0"},
      {"read 0x10 5000", "error unknown command: read 0x10 5000"},
      {"lights maybe", "error unknown command: lights maybe"},
      {"", "error empty command"},
  };
  PeerState peer(PeerOptions{});
  bool quit = false;
  for (const Step& step : steps) {
    EXPECT_EQ(peer.RunCommand(step.command, quit), step.answer) << step.command;
  }
  // None of the refused commands after "hang on" changed the state it set.
  EXPECT_TRUE(peer.Hanging());
  EXPECT_FALSE(quit);
  EXPECT_EQ(peer.RunCommand("quit", quit), "bye");
  EXPECT_TRUE(quit);
}

// Digits press a code at the configured push offset, here 0x66C0 in place of the default 0x9000.
// The letter l switches the lights word between 0x0020 and 0, read as "2000" and "0000".
TEST(PeerStateTest, KeysPressCodesAndToggleTheLights) {
  PeerOptions options;
  options.push_offset = 0x66C0;
  PeerState peer(options);
  bool quit = false;
  EXPECT_TRUE(peer.HandleKey('4'));
  EXPECT_EQ(peer.RunCommand("read 0x66C0 1", quit), "04");
  EXPECT_TRUE(peer.HandleKey('l'));
  EXPECT_EQ(peer.RunCommand("read 0x0D0C 2", quit), "2000");
  EXPECT_TRUE(peer.HandleKey('l'));
  EXPECT_EQ(peer.RunCommand("read 0x0D0C 2", quit), "0000");
  // The return value says whether to go on: a key without a meaning keeps the peer running, q ends
  // it.
  EXPECT_TRUE(peer.HandleKey('x'));
  EXPECT_FALSE(peer.HandleKey('q'));
  // The code pressed at the start is still in the push byte, since neither l nor x touches it.
  EXPECT_NE(peer.StatusLine(5).find("push byte at 0x66C0 = 4"), std::string::npos);
}

TEST(PeerStateTest, Options) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
  };
  // The accepted row mixes 0x, $ and decimal numbers and ends with --script, which takes no value.
  // The others each fail for one reason: a class that is not allowed, a marker one above the
  // largest 16-bit value, an option without its value, and an unknown option.
  const Case cases[] = {
      {{"--class", "FS98MAIN", "--version", "0x19980004", "--marker", "$FADF", "--sim", "12",
        "--push-offset", "0x66C0", "--script"},
       true},
      {{"--class", "OTHER"}, false},
      {{"--marker", "0x10000"}, false},
      {{"--sim"}, false},
      {{"--bogus", "1"}, false},
  };
  for (const Case& c : cases) {
    std::vector<char*> args;
    // The parser takes char* as main receives it, without the program name in front. The cast
    // points at string literals, so the parser must not write through these pointers.
    for (const char* arg : c.args) args.push_back(const_cast<char*>(arg));
    PeerOptions options;
    std::string error;
    EXPECT_EQ(ParsePeerOptions(args, options, error), c.ok) << error;
    // The expected values are those of the single accepted row; a second accepted row would need
    // its own.
    if (c.ok) {
      EXPECT_EQ(options.window_class, "FS98MAIN");
      EXPECT_EQ(options.version, 0x19980004u);
      EXPECT_EQ(options.marker, 0xFADF);
      EXPECT_EQ(options.simulator, 12);
      EXPECT_EQ(options.push_offset, 0x66C0u);
      EXPECT_TRUE(options.script);
    }
  }
}

// The first byte is the low byte of the first record's kind. With 9 the batch is malformed and
// gets 0 although "answer 1" was set. With 0 the area starts with the end marker, a valid batch
// without records, which gets the set answer. Both count as messages, hence 2, and neither as a
// write.
TEST(PeerStateTest, AMalformedBatchIsAnsweredZeroWhateverTheSetAnswer) {
  PeerState peer(PeerOptions{});
  bool quit = false;
  std::vector<std::byte> area(64);
  area[0] = std::byte{9};  // unknown kind
  EXPECT_EQ(peer.RunCommand("answer 1", quit), "ok");
  EXPECT_EQ(peer.HandleBatch(area), 0u);
  area[0] = std::byte{0};
  EXPECT_EQ(peer.HandleBatch(area), 1u);
  EXPECT_EQ(peer.RunCommand("stats", quit), "messages 2 writes 0");
}

}  // namespace
}  // namespace vestrano

namespace vestrano {
namespace {

using namespace std::chrono;

// The simulator's time and date as simpeer serves them now.
SimTimeReading ServedSimTime(PeerState& peer) {
  bool quit = false;
  const std::string hex = peer.RunCommand("read 0x0238 16", quit);
  std::array<std::byte, SimTimeBytes> bytes{};
  // Two digits make one byte: "17" becomes 23. Bytes missing from a shorter answer stay zero.
  for (std::size_t i = 0; i < bytes.size() && 2 * i + 2 <= hex.size(); ++i)
    bytes[i] = static_cast<std::byte>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return DecodeSimTime(bytes);
}

// Seconds aside, which run on from the moment the time was set.
SimTimeReading WithoutSecond(SimTimeReading reading) {
  // The reading came by value, so the caller's copy keeps its second.
  reading.second = 0;
  return reading;
}

// The last number of the command is the minutes to add to local time to get zulu: 21:30 with 300
// gives 02:30, and 00:10 with -330 gives 18:40 of the day before. Day and year stay the local ones
// in both cases, 365 of 2023 and 366 of 2024. In a reading the order is local hour, minute and
// second, zulu hour and minute, day of the year, year, offset.
TEST(PeerStateTest, SimTimeSetsTheSimulatorsLocalTimeDateAndZone) {
  const struct {
    const char* command;
    SimTimeReading served;  // second 0
  } cases[] = {
      {"simtime 2024-02-29 23:59:00 -60", {23, 59, 0, 22, 59, 60, 2024, -60}},
      {"simtime 2023-03-01 08:05:00 0", {8, 5, 0, 8, 5, 60, 2023, 0}},
      {"simtime 2023-12-31 21:30:00 300", {21, 30, 0, 2, 30, 365, 2023, 300}},
      {"simtime 2024-12-31 00:10:00 -330", {0, 10, 0, 18, 40, 366, 2024, -330}},
      {"simtime 2025-01-01 00:00:00 1440", {0, 0, 0, 0, 0, 1, 2025, 1440}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // A new peer for each case, so no time set earlier can pass for this one.
    PeerState peer(PeerOptions{});
    bool quit = false;
    ASSERT_EQ(peer.RunCommand(c.command, quit), "ok");
    const SimTimeReading served = ServedSimTime(peer);
    EXPECT_EQ(WithoutSecond(served), c.served);
    EXPECT_LT(served.second, 30);  // it runs on, but not that far
  }
}

TEST(PeerStateTest, SimTimeRefusesWhatNoCalendarHas) {
  // The limits are tried just past their edge: 29 February in a common year, hour 24, minute and
  // second 60, and offset 1441 where 1440 is accepted. The last entries have a bad or missing
  // part.
  const char* commands[] = {
      "simtime 2023-02-29 00:00:00 0",    "simtime 2024-13-01 00:00:00 0",
      "simtime 2024-01-01 24:00:00 0",    "simtime 2024-01-01 12:60:00 0",
      "simtime 2024-01-01 12:00:60 0",    "simtime 0000-01-01 12:00:00 0",
      "simtime 2024-01-01 12:00:00 1441", "simtime 2024-01-01 12:00:00 x",
      "simtime 2024-01-01 12:00",         "simtime later",
  };
  PeerState peer(PeerOptions{});
  bool quit = false;
  // A valid time goes in first, so that the loop can see each refusal leave it standing. 6 May
  // 2024 is day 31 + 29 + 31 + 30 + 6 = 127.
  ASSERT_EQ(peer.RunCommand("simtime 2024-05-06 07:08:00 0", quit), "ok");
  for (const char* command : commands) {
    EXPECT_EQ(peer.RunCommand(command, quit), "error bad simtime: " + std::string(command));
    EXPECT_EQ(WithoutSecond(ServedSimTime(peer)), (SimTimeReading{7, 8, 0, 7, 8, 127, 2024, 0}))
        << command;
  }
}

TEST(PeerStateTest, SetSimTimeRunsOnIntoTheNextYear) {
  PeerState peer(PeerOptions{});
  bool quit = false;
  ASSERT_EQ(peer.RunCommand("simtime 2024-12-31 23:59:59 0", quit), "ok");
  const SimTimeReading next_year{0, 0, 0, 0, 0, 1, 2025, 0};
  // The peer follows a real clock, so the test polls. The turn is due after a second, and 00:00
  // then shows for a whole minute, which a look every 50 ms will not miss; the ten seconds are for
  // a slow machine.
  const auto deadline = steady_clock::now() + 10s;
  SimTimeReading served;
  do {
    served = ServedSimTime(peer);
    if (WithoutSecond(served) == next_year) break;
    std::this_thread::sleep_for(50ms);
  } while (steady_clock::now() < deadline);
  EXPECT_EQ(WithoutSecond(served), next_year);
}

// By default, and after "simtime computer", the simulator's time is the computer's: zulu is UTC
// and local time lies the served offset behind it, on the local day.
TEST(PeerStateTest, SimTimeIsTheComputersByDefault) {
  PeerState peer(PeerOptions{});
  bool quit = false;
  // The same peer goes through all rounds. A set time and a hold each take it off the computer's
  // clock, and "simtime computer" has to undo both.
  for (const char* before : {"", "simtime 2001-01-01 01:01:01 60", "simtime hold"}) {
    SCOPED_TRACE(before);
    if (*before != '\0') {
      ASSERT_EQ(peer.RunCommand(before, quit), "ok");
      ASSERT_EQ(peer.RunCommand("simtime computer", quit), "ok");
    }
    SimTimeReading served;
    sys_seconds utc;
    do {  // again if a minute turned meanwhile
      utc = floor<seconds>(system_clock::now());
      // The clock is read before and after the peer. When both fall in the same minute the peer's
      // reading does too, and hours and minutes can be compared exactly.
      served = ServedSimTime(peer);
    } while (floor<minutes>(utc) != floor<minutes>(system_clock::now()));
    const hh_mm_ss<seconds> zulu{utc - floor<days>(utc)};
    EXPECT_EQ(served.zulu_hour, zulu.hours().count());
    EXPECT_EQ(served.zulu_minute, zulu.minutes().count());
    // The offset is subtracted to get local time: with -330, 20:00 UTC becomes 01:30 on the next
    // day. Day and year are therefore taken from the local time.
    const sys_seconds local = utc - minutes{served.zone_offset_minutes};
    const sys_days local_day = floor<days>(local);
    const hh_mm_ss<seconds> local_time{local - local_day};
    const year_month_day date{local_day};
    EXPECT_EQ(served.local_hour, local_time.hours().count());
    EXPECT_EQ(served.local_minute, local_time.minutes().count());
    EXPECT_EQ(served.year, static_cast<int>(date.year()));
    // 1 January is zero days after itself, but day 1 of the year.
    EXPECT_EQ(served.day_of_year, (local_day - sys_days{date.year() / January / 1}).count() + 1);
    EXPECT_LE(std::abs(served.zone_offset_minutes), 1440);
    // The local time is the one the C library's zone gives (the test runs 5:30 east of UTC).
    const std::time_t now = system_clock::to_time_t(utc);
    const std::tm* c_local = std::localtime(&now);
    ASSERT_NE(c_local, nullptr);
    EXPECT_EQ(served.local_hour, c_local->tm_hour);
    EXPECT_EQ(served.local_minute, c_local->tm_min);
  }
}

// Held, the bytes are the ones written: how a test serves values no calendar has.
TEST(PeerStateTest, HeldSimTimeKeepsWhatIsWritten) {
  PeerState peer(PeerOptions{});
  bool quit = false;
  ASSERT_EQ(peer.RunCommand("simtime hold", quit), "ok");
  // 0x18 is hour 24 and 0x3C minute 60, and day and year are 0, so a refresh from any clock would
  // show up as a change.
  ASSERT_EQ(peer.RunCommand("write 0x0238 183C0000000000000000000000000000", quit), "ok");
  // A batch of nothing, once the computer's clock has turned a second: the peer refreshes first.
  const auto written = floor<seconds>(system_clock::now());
  while (floor<seconds>(system_clock::now()) == written) std::this_thread::sleep_for(10ms);
  // A zeroed area begins with the end marker, so the batch is valid, holds no records and gets the
  // answer 1.
  std::array<std::byte, LinkAreaBytes> area{};
  EXPECT_EQ(peer.HandleBatch(area), 1u);
  EXPECT_EQ(peer.RunCommand("read 0x0238 16", quit), "183C0000000000000000000000000000");
}

}  // namespace
}  // namespace vestrano

namespace vestrano {
namespace {

// The keys t and d move the simulator's time on by an hour and a day from what it shows, and the
// status line shows it once it is no longer the computer's.
TEST(PeerStateTest, KeysMoveTheSimulatorsTimeOn) {
  PeerState peer(PeerOptions{});
  bool quit = false;
  EXPECT_EQ(peer.StatusLine(0).find(" sim "), std::string::npos) << "the computer's time";
  // Chosen so that each key crosses a boundary. One hour on from 23:10 on 28 February is 00:10 on
  // day 60, the leap day, with zulu 01:10; one day on from that is day 61, 1 March.
  ASSERT_EQ(peer.RunCommand("simtime 2024-02-28 23:10:00 60", quit), "ok");
  EXPECT_NE(peer.StatusLine(0).find("  sim 23:10  "), std::string::npos) << peer.StatusLine(0);
  EXPECT_TRUE(peer.HandleKey('t'));
  EXPECT_EQ(WithoutSecond(ServedSimTime(peer)), (SimTimeReading{0, 10, 0, 1, 10, 60, 2024, 60}));
  EXPECT_TRUE(peer.HandleKey('d'));
  EXPECT_EQ(WithoutSecond(ServedSimTime(peer)), (SimTimeReading{0, 10, 0, 1, 10, 61, 2024, 60}));
  EXPECT_NE(peer.StatusLine(0).find("  sim 00:10  "), std::string::npos) << peer.StatusLine(0);
  // Held bytes need not be a time at all, so the status line shows the word in place of hours and
  // minutes.
  ASSERT_EQ(peer.RunCommand("simtime hold", quit), "ok");
  EXPECT_NE(peer.StatusLine(0).find("  sim held  "), std::string::npos);
}

}  // namespace
}  // namespace vestrano
