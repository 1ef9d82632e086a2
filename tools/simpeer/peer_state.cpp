/*
 * Keeps a simulator's memory of numbered offsets and answers client batches from it, steered by
 * options, script lines and keys. A batch or a scripted read first brings the time fields up to
 * date and then works on the shared space_. The time follows the computer's clock, runs on from a
 * set start, or is held, which leaves the fields alone. Code that changes the source must clear
 * served_ and refresh, or the old reading can stay. Script commands and keys go through the same
 * helpers, so both have the same effect.
 */
#include "tools/simpeer/peer_state.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

#include "core/version.h"
#include "link/sim_time_record.h"
#include "tools/simpeer/peer_clock.h"

namespace vestrano {
namespace {

// Bounds the buffer that a single "read" command can ask for.
constexpr std::size_t kMaxScriptRead = 4096;

// Takes decimal, or hex after 0x or $: "31", "0x1F" and "$1F" all give 31. A bare prefix, a sign,
// trailing characters or a number above max is refused. The value may be overwritten even then, so
// use it only on true.
bool ParseNumber(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  } else if (text.starts_with("$")) {
    text.remove_prefix(1);
    base = 16;
  }
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && value <= max;
}

// Two digits make a byte, in either case: "0A1f" appends 0x0A and 0x1F. On false, out may already
// hold the bytes before the bad pair, so the caller must drop it.
bool ParseHexBytes(std::string_view text, std::vector<std::byte>& out) {
  if (text.empty() || text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    // The end check catches a pair such as "1G", where from_chars stops after the 1 without an
    // error.
    if (error != std::errc() || end != text.data() + i + 2) return false;
    out.push_back(static_cast<std::byte>(value));
  }
  return true;
}

// The words are views into line and must not outlive its text. Counting \r as a blank lets lines
// with Windows endings through.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    // The last word may have no blank after it; min turns npos into the end of the line.
    const std::size_t stop = std::min(line.find_first_of(" \t\r", start), line.size());
    words.push_back(line.substr(start, stop - start));
    at = stop;
  }
  return words;
}

// High digit first and without separators, so the reply to "read" can be given back to "write".
std::string Hex(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::byte b : bytes) {
    text += kDigits[std::to_integer<unsigned>(b) >> 4];
    text += kDigits[std::to_integer<unsigned>(b) & 0xF];
  }
  return text;
}

// Exact lower case only; on is left as it was when the word is neither.
bool OnOff(std::string_view word, bool& on) {
  if (word != "on" && word != "off") return false;
  on = word == "on";
  return true;
}

// "YYYY-MM-DD" and "HH:MM:SS" as the simulator's local seconds since 1970-01-01 00:00 of its
// calendar; false for a date or time no calendar has, or a year outside 1 to 9999.
bool ParseLocalTime(std::string_view date, std::string_view time, std::int64_t& local_seconds) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // Catches anything after the last number: "2024-05-01x" fills a fourth field, so the count is no
  // longer 3.
  char tail = 0;
  if (std::sscanf(std::string(date).c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) != 3 ||
      std::sscanf(std::string(time).c_str(), "%2d:%2d:%2d%c", &h, &mi, &s, &tail) != 3)
    return false;
  using namespace std::chrono;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                           day{static_cast<unsigned>(d)}};
  // ok() knows the month lengths and leap years, so 2023-02-29 is refused. A leap second, 60, is
  // refused too.
  if (y < 1 || y > 9999 || !ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
    return false;
  // Dividing by one second leaves a plain count: 1970-01-02 00:00:10 gives 86410.
  local_seconds =
      (sys_days{ymd}.time_since_epoch() + hours{h} + minutes{mi} + seconds{s}) / seconds{1};
  return true;
}

}  // namespace

std::string PeerUsage() {
  return "usage: simpeer [--script] [--class UIPCMAIN|FS98MAIN] [--version N] [--marker N]\n"
         "               [--sim N] [--push-offset N]\n"
         "keys: 1-4 press a push-button code, l toggles the panel lights, t and d move the\n"
         "      simulator's time on by an hour and a day, q quits\n"
         "script commands: press N | lights on|off | write OFFSET HEXBYTES | read OFFSET SIZE |\n"
         "                 answer N | hang on|off | stats | quit |\n"
         "                 simtime YYYY-MM-DD HH:MM:SS OFFSET | simtime computer | simtime hold\n"
         "  simtime sets the simulator's local date and time, which then run on, with OFFSET the\n"
         "  minutes local time lies behind zulu (0x0246); by default the simulator's time is the\n"
         "  computer's; hold leaves 0x0238-0x0247 to write\n";
}

std::string PeerBanner() {
  return std::string("simpeer ") + VersionText + ", the simulator stand-in of Vestrano";
}

// Expects the arguments without the program's name. Each option except --script takes the argument
// after it, and a repeated option overrides the earlier one. On false, options keeps what was set
// before the bad argument.
bool ParsePeerOptions(std::span<char* const> args, PeerOptions& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--script") {
      options.script = true;
      continue;
    }
    // An unknown option in last place also ends here, hence the wording of the message.
    if (i + 1 >= args.size()) {
      error = "unknown option or missing value: " + std::string(arg);
      return false;
    }
    const std::string_view value = args[++i];
    std::uint64_t number = 0;
    if (arg == "--class" && (value == "UIPCMAIN" || value == "FS98MAIN")) {
      options.window_class = value;
    } else if (arg == "--version" && ParseNumber(value, 0xFFFFFFFF, number)) {
      options.version = static_cast<std::uint32_t>(number);
    } else if (arg == "--marker" && ParseNumber(value, 0xFFFF, number)) {
      options.marker = static_cast<std::uint16_t>(number);
    } else if (arg == "--sim" && ParseNumber(value, 0xFFFF, number)) {
      options.simulator = static_cast<std::uint16_t>(number);
    } else if (arg == "--push-offset" && ParseNumber(value, 0xFFFF, number)) {
      options.push_offset = static_cast<std::uint32_t>(number);
    } else {
      // Reached for an unknown name as well as for a value out of range, since each branch tests
      // both.
      error = "bad option: " + std::string(arg) + " " + std::string(value);
      return false;
    }
  }
  return true;
}

PeerState::PeerState(const PeerOptions& options) : options_(options) {
  space_.SetWord32(0x3304, options.version);
  space_.SetWord16(0x3308, options.simulator);
  space_.SetWord16(0x330A, options.marker);
  // Clients write their own marker to 0x330A; the peer keeps its identity for the next client.
  space_.SetReadOnly(0x3304, 0x330C);
  // Gives the time fields their contents before the first batch arrives.
  RefreshSimTime();
}

std::uint32_t PeerState::HandleBatch(std::span<std::byte> area) {
  ++messages_;
  // Must come before the records are handled, so that reads in the batch see the current time and
  // its own writes are not replaced by this refresh.
  RefreshSimTime();
  const BatchOutcome outcome = HandleRecords(area, space_);
  writes_ += outcome.writes;
  // A malformed batch is answered with 0 whatever the "answer" command has set, though its writes
  // are still counted.
  return outcome.well_formed ? answer_ : 0;
}

// Serves the time at most once for each second. In between, whatever is written over the time
// fields stays; the next second replaces it unless the time is held.
void PeerState::RefreshSimTime() {
  using namespace std::chrono;
  std::int64_t second = 0;
  if (time_source_ == PeerTimeSource::Computer) {
    second = floor<seconds>(system_clock::now()).time_since_epoch().count();
  } else if (time_source_ == PeerTimeSource::Set) {
    // The steady clock keeps a set time running evenly when the computer's clock is adjusted.
    second = floor<seconds>(steady_clock::now() - set_at_).count();
  } else {
    return;
  }
  // The second is Unix time for one source and time elapsed for the other, so it can be compared
  // only while the source stays the same.
  if (served_ && second == served_second_) return;
  served_ = true;
  served_second_ = second;
  if (time_source_ == PeerTimeSource::Computer) {
    const std::int32_t offset = ComputerZoneOffsetMinutes(second);
    // The offset counts minutes behind UTC, so it is subtracted: -60 puts local time 3600 seconds
    // ahead.
    ServeSimTime(second - std::int64_t{offset} * 60, offset);
  } else {
    ServeSimTime(set_local_seconds_ + second, set_zone_offset_minutes_);
  }
}

// Splits the local seconds into fields and derives zulu by adding the offset: 20:00 with offset
// 300 gives 01:00. Day and year are those of the local date, even when zulu is already in the next
// day.
void PeerState::ServeSimTime(std::int64_t local_seconds, std::int32_t zone_offset_minutes) {
  using namespace std::chrono;
  const sys_seconds local{seconds{local_seconds}};
  // floor, not truncation, keeps times before 1970 right: second -1 is 23:59:59 of the day before.
  const sys_days local_day = floor<days>(local);
  const year_month_day date{local_day};
  const hh_mm_ss<seconds> local_time{local - local_day};
  const sys_seconds zulu = local + minutes{zone_offset_minutes};
  const hh_mm_ss<seconds> zulu_time{zulu - floor<days>(zulu)};
  const sys_days first_of_year{date.year() / January / 1};
  SimTimeReading reading;
  reading.local_hour = static_cast<std::uint8_t>(local_time.hours().count());
  reading.local_minute = static_cast<std::uint8_t>(local_time.minutes().count());
  reading.second = static_cast<std::uint8_t>(local_time.seconds().count());
  reading.zulu_hour = static_cast<std::uint8_t>(zulu_time.hours().count());
  reading.zulu_minute = static_cast<std::uint8_t>(zulu_time.minutes().count());
  // Counts from 1, so 1 February is 31 + 1 = 32.
  reading.day_of_year = static_cast<std::uint16_t>((local_day - first_of_year).count() + 1);
  reading.year = static_cast<std::uint16_t>(static_cast<int>(date.year()));
  reading.zone_offset_minutes = static_cast<std::int16_t>(zone_offset_minutes);
  std::array<std::byte, SimTimeBytes> bytes{};
  // Read first, so that any byte EncodeSimTime leaves alone is written back unchanged.
  space_.Read(SimTimeOffset, bytes);
  EncodeSimTime(bytes, reading);
  space_.Write(SimTimeOffset, bytes);
}

// Works the time out afresh without touching the space. Returns false and leaves both outputs
// alone while the time is held.
bool PeerState::SimLocalNow(std::int64_t& local_seconds, std::int32_t& zone_offset_minutes) const {
  using namespace std::chrono;
  if (time_source_ == PeerTimeSource::Computer) {
    const std::int64_t now = floor<seconds>(system_clock::now()).time_since_epoch().count();
    zone_offset_minutes = ComputerZoneOffsetMinutes(now);
    local_seconds = now - std::int64_t{zone_offset_minutes} * 60;
    return true;
  }
  if (time_source_ == PeerTimeSource::Set) {
    zone_offset_minutes = set_zone_offset_minutes_;
    local_seconds = set_local_seconds_ + floor<seconds>(steady_clock::now() - set_at_).count();
    return true;
  }
  return false;
}

// Turns the present time, from either running source, into a new set start. The zone offset is
// frozen at its present value, so a shift into another season does not change it. Does nothing
// while the time is held.
void PeerState::ShiftSimTime(std::int64_t seconds) {
  std::int64_t local_seconds = 0;
  std::int32_t offset = 0;
  // Must run before the fields below change, because it computes the time from them.
  if (!SimLocalNow(local_seconds, offset)) return;
  time_source_ = PeerTimeSource::Set;
  set_local_seconds_ = local_seconds + seconds;
  set_zone_offset_minutes_ = offset;
  set_at_ = std::chrono::steady_clock::now();
  served_ = false;
  RefreshSimTime();
}

// Takes the words after "simtime". A refused command changes nothing, since the fields are
// assigned only after all checks have passed.
bool PeerState::SetSimTime(std::span<const std::string_view> words) {
  if (words.size() == 1 && words[0] == "computer") {
    time_source_ = PeerTimeSource::Computer;
  } else if (words.size() == 1 && words[0] == "hold") {
    time_source_ = PeerTimeSource::Held;
  } else if (words.size() == 3) {
    std::int64_t local_seconds = 0;
    int offset = 0;
    const std::string_view text = words[2];
    // from_chars takes a minus but no plus and no hex prefix: "-60" passes, "+60" does not.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), offset);
    // A zone lies within a day of zulu.
    if (error != std::errc() || end != text.data() + text.size() || offset < -1440 ||
        offset > 1440 || !ParseLocalTime(words[0], words[1], local_seconds))
      return false;
    time_source_ = PeerTimeSource::Set;
    set_local_seconds_ = local_seconds;
    set_zone_offset_minutes_ = offset;
    set_at_ = std::chrono::steady_clock::now();
  } else {
    return false;
  }
  // Forces the refresh even if the new source happens to give the same second number as the old
  // one.
  served_ = false;
  RefreshSimTime();  // a "read" right after shows it
  return true;
}

// The code stays in the byte until something overwrites it; nothing here resets it.
void PeerState::Press(std::uint8_t code) { space_.SetByte(options_.push_offset, code); }

// Changes one bit of the word and keeps the others.
void PeerState::SetLights(bool on) {
  const std::uint16_t word = space_.Word16(PeerLightsOffset);
  space_.SetWord16(PeerLightsOffset, on ? word | PeerPanelLightsBit : word & ~PeerPanelLightsBit);
}

// Runs one script line and returns its reply, which starts with "error" on failure. Each branch
// checks the word count and the numbers too, so "press 300", above 0xFF, ends as an unknown
// command.
std::string PeerState::RunCommand(std::string_view line, bool& quit) {
  const std::vector<std::string_view> words = Words(line);
  if (words.empty()) return "error empty command";
  const std::string_view command = words[0];
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  bool on = false;
  if (command == "press" && words.size() == 2 && ParseNumber(words[1], 0xFF, a)) {
    Press(static_cast<std::uint8_t>(a));
  } else if (command == "lights" && words.size() == 2 && OnOff(words[1], on)) {
    SetLights(on);
  } else if (command == "write" && words.size() == 3 && ParseNumber(words[1], 0xFFFF, a)) {
    std::vector<std::byte> bytes;
    if (!ParseHexBytes(words[2], bytes)) return "error bad bytes";
    space_.Write(static_cast<std::uint32_t>(a), bytes);
  } else if (command == "read" && words.size() == 3 && ParseNumber(words[1], 0xFFFF, a) &&
             ParseNumber(words[2], kMaxScriptRead, b) && b > 0) {
    std::vector<std::byte> bytes(b);
    RefreshSimTime();  // what a batch would read now
    space_.Read(static_cast<std::uint32_t>(a), bytes);
    return Hex(bytes);
  } else if (command == "answer" && words.size() == 2 && ParseNumber(words[1], 0xFFFFFFFF, a)) {
    answer_ = static_cast<std::uint32_t>(a);
  } else if (command == "hang" && words.size() == 2 && OnOff(words[1], on)) {
    // Only records the state; this method goes on answering commands.
    hanging_ = on;
  } else if (command == "simtime" && words.size() >= 2) {
    if (!SetSimTime(std::span(words).subspan(1))) return "error bad simtime: " + std::string(line);
  } else if (command == "stats" && words.size() == 1) {
    return "messages " + std::to_string(messages_) + " writes " + std::to_string(writes_);
  } else if (command == "quit" && words.size() == 1) {
    // The caller has to end the loop; the reply is still returned to it.
    quit = true;
    return "bye";
  } else {
    return "error unknown command: " + std::string(line);
  }
  return "ok";
}

// Returns false only for q, which asks the caller to stop; a key without a meaning is ignored. The
// l key toggles from the word as it stands, so a client's own change to the lights counts.
bool PeerState::HandleKey(char key) {
  if (key >= '1' && key <= '4') Press(static_cast<std::uint8_t>(key - '0'));
  if (key == 'l' || key == 'L')
    SetLights((space_.Word16(PeerLightsOffset) & PeerPanelLightsBit) == 0);
  if (key == 't' || key == 'T') ShiftSimTime(3600);
  if (key == 'd' || key == 'D') ShiftSimTime(86400);
  return key != 'q' && key != 'Q';
}

std::string PeerState::StatusLine(std::uint64_t exchanges_per_second) const {
  // The simulator's time only once moved off the computer's, which the taskbar shows; hours and
  // minutes only, so that the line fits a console 120 characters wide.
  char sim_time[24] = "";
  std::int64_t local_seconds = 0;
  std::int32_t offset = 0;
  if (time_source_ == PeerTimeSource::Held) {
    std::snprintf(sim_time, sizeof sim_time, "  sim held");
  } else if (time_source_ == PeerTimeSource::Set && SimLocalNow(local_seconds, offset)) {
    using namespace std::chrono;
    // Only the time of day is kept: 90000 seconds, a day and an hour, shows as 01:00.
    const sys_seconds local{seconds{local_seconds}};
    const hh_mm_ss<seconds> time{local - floor<days>(local)};
    std::snprintf(sim_time, sizeof sim_time, "  sim %02d:%02d",
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
  }
  // snprintf cuts a longer text to fit the buffer, terminator included.
  char line[200];
  std::snprintf(line, sizeof line,
                "%s  lights %s  push byte at 0x%04X = %u%s  exchanges/s %llu  "
                "(1-4 press, l lights, t/d time, q quit)",
                options_.window_class.c_str(),
                (space_.Word16(PeerLightsOffset) & PeerPanelLightsBit) != 0 ? "ON " : "off",
                static_cast<unsigned>(options_.push_offset), space_.Byte(options_.push_offset),
                sim_time, static_cast<unsigned long long>(exchanges_per_second));
  return line;
}

}  // namespace vestrano
