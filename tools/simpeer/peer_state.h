// The simulator peer's own state, apart from any platform: its offset space with the handshake
// values, how it answers, what it has seen, and its script commands and keys. simpeer_posix.cpp
// and simpeer_win32.cpp carry messages and terminal input to it from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "link/server_records.h"

namespace vestrano {

struct PeerOptions {
  std::string window_class = "UIPCMAIN";
  std::uint32_t version = 0x19980005;
  std::uint16_t marker = 0xFADE;
  std::uint16_t simulator = 1;
  std::uint32_t push_offset = 0x9000;
  bool script = false;
};

inline constexpr std::uint32_t PeerLightsOffset = 0x0D0C;
inline constexpr std::uint16_t PeerPanelLightsBit = 0x20;

// Reads "--class NAME --version N --marker N --sim N --push-offset N --script"; numbers are
// decimal, or hexadecimal after "0x" or "$". False with a message on anything else.
bool ParsePeerOptions(std::span<char* const> args, PeerOptions& options, std::string& error);

// Usage text for --help and option errors.
std::string PeerUsage();

// The first line a user sees, on the interactive screen and above the usage text (no newline).
std::string PeerBanner();

// Where the simulator's time and date (0x0238) come from.
enum class PeerTimeSource : std::uint8_t {
  Computer,  // the computer's clock and zone, as a simulator set to the present shows them
  Set,       // a time and date set by command, running on from there
  Held,      // left as they are: only "write" changes them
};

class PeerState {
 public:
  explicit PeerState(const PeerOptions& options);

  // Handles one batch in a client's area; returns the answer to send back.
  std::uint32_t HandleBatch(std::span<std::byte> area);
  // Whether messages are left unanswered ("hang on").
  bool Hanging() const { return hanging_; }
  // One script line; returns its one-line answer (no newline). Sets quit on "quit".
  std::string RunCommand(std::string_view line, bool& quit);
  // One key of the interactive screen; returns false on "q".
  bool HandleKey(char key);
  // The interactive screen's line.
  std::string StatusLine(std::uint64_t exchanges_per_second) const;
  std::uint64_t Messages() const { return messages_; }
  const PeerOptions& Options() const { return options_; }

 private:
  void Press(std::uint8_t code);
  void SetLights(bool on);
  // Moves the simulator's time on by `seconds` from what it is now, from then on running on.
  void ShiftSimTime(std::int64_t seconds);
  // The simulator's local time now, as seconds of its calendar, and its zone offset; false while
  // the time is held.
  bool SimLocalNow(std::int64_t& local_seconds, std::int32_t& zone_offset_minutes) const;
  // "simtime ..." after the command word.
  bool SetSimTime(std::span<const std::string_view> words);
  // Puts the simulator's time and date of this moment into the space, unless they are held.
  // The calendar is worked out only when the second has changed since the last batch.
  void RefreshSimTime();
  // Writes the simulator's time and date for a local time (seconds since 1970-01-01 00:00 of the
  // simulator's local calendar) and its zone offset (minutes local lies behind zulu).
  void ServeSimTime(std::int64_t local_seconds, std::int32_t zone_offset_minutes);

  PeerOptions options_;
  OffsetSpace space_;
  std::uint32_t answer_ = 1;
  bool hanging_ = false;
  std::uint64_t messages_ = 0;
  std::uint64_t writes_ = 0;
  PeerTimeSource time_source_ = PeerTimeSource::Computer;
  // Set: the local time set, when it was set, and its zone offset.
  std::int64_t set_local_seconds_ = 0;
  std::chrono::steady_clock::time_point set_at_{};
  std::int32_t set_zone_offset_minutes_ = 0;
  // The second last served (Computer: UTC seconds; Set: seconds since it was set).
  std::int64_t served_second_ = 0;
  bool served_ = false;
};

}  // namespace vestrano
