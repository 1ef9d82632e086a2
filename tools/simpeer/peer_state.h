// The simulator peer's own state, apart from any platform: its offset space with the handshake
// values, how it answers, what it has seen, and its script commands and keys. simpeer_posix.cpp
// and simpeer_win32.cpp carry messages and terminal input to it from one thread.
#pragma once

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

  PeerOptions options_;
  OffsetSpace space_;
  std::uint32_t answer_ = 1;
  bool hanging_ = false;
  std::uint64_t messages_ = 0;
  std::uint64_t writes_ = 0;
};

}  // namespace vestrano
