#include "tools/simpeer/peer_state.h"

#include <charconv>
#include <cstdio>
#include <sstream>
#include <vector>

#include "core/version.h"

namespace vestrano {
namespace {

constexpr std::size_t kMaxScriptRead = 4096;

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

bool ParseHexBytes(std::string_view text, std::vector<std::byte>& out) {
  if (text.empty() || text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (error != std::errc() || end != text.data() + i + 2) return false;
    out.push_back(static_cast<std::byte>(value));
  }
  return true;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    const std::size_t stop = std::min(line.find_first_of(" \t\r", start), line.size());
    words.push_back(line.substr(start, stop - start));
    at = stop;
  }
  return words;
}

std::string Hex(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::byte b : bytes) {
    text += kDigits[std::to_integer<unsigned>(b) >> 4];
    text += kDigits[std::to_integer<unsigned>(b) & 0xF];
  }
  return text;
}

bool OnOff(std::string_view word, bool& on) {
  if (word != "on" && word != "off") return false;
  on = word == "on";
  return true;
}

}  // namespace

std::string PeerUsage() {
  return "usage: simpeer [--script] [--class UIPCMAIN|FS98MAIN] [--version N] [--marker N]\n"
         "               [--sim N] [--push-offset N]\n"
         "keys: 1-4 press a push-button code, l toggles the panel lights, q quits\n"
         "script commands: press N | lights on|off | write OFFSET HEXBYTES | read OFFSET SIZE |\n"
         "                 answer N | hang on|off | stats | quit\n";
}

std::string PeerBanner() {
  return std::string("simpeer ") + VersionText + ", the simulator stand-in of Vestrano";
}

bool ParsePeerOptions(std::span<char* const> args, PeerOptions& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--script") {
      options.script = true;
      continue;
    }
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
}

std::uint32_t PeerState::HandleBatch(std::span<std::byte> area) {
  ++messages_;
  const BatchOutcome outcome = HandleRecords(area, space_);
  writes_ += outcome.writes;
  return outcome.well_formed ? answer_ : 0;
}

void PeerState::Press(std::uint8_t code) { space_.SetByte(options_.push_offset, code); }

void PeerState::SetLights(bool on) {
  const std::uint16_t word = space_.Word16(PeerLightsOffset);
  space_.SetWord16(PeerLightsOffset, on ? word | PeerPanelLightsBit : word & ~PeerPanelLightsBit);
}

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
    space_.Read(static_cast<std::uint32_t>(a), bytes);
    return Hex(bytes);
  } else if (command == "answer" && words.size() == 2 && ParseNumber(words[1], 0xFFFFFFFF, a)) {
    answer_ = static_cast<std::uint32_t>(a);
  } else if (command == "hang" && words.size() == 2 && OnOff(words[1], on)) {
    hanging_ = on;
  } else if (command == "stats" && words.size() == 1) {
    return "messages " + std::to_string(messages_) + " writes " + std::to_string(writes_);
  } else if (command == "quit" && words.size() == 1) {
    quit = true;
    return "bye";
  } else {
    return "error unknown command: " + std::string(line);
  }
  return "ok";
}

bool PeerState::HandleKey(char key) {
  if (key >= '1' && key <= '4') Press(static_cast<std::uint8_t>(key - '0'));
  if (key == 'l' || key == 'L')
    SetLights((space_.Word16(PeerLightsOffset) & PeerPanelLightsBit) == 0);
  return key != 'q' && key != 'Q';
}

std::string PeerState::StatusLine(std::uint64_t exchanges_per_second) const {
  char line[160];
  std::snprintf(line, sizeof line,
                "%s  lights %s  push byte at 0x%04X = %u  exchanges/s %llu  "
                "(1-4 press, l lights, q quit)",
                options_.window_class.c_str(),
                (space_.Word16(PeerLightsOffset) & PeerPanelLightsBit) != 0 ? "ON " : "off",
                static_cast<unsigned>(options_.push_offset), space_.Byte(options_.push_offset),
                static_cast<unsigned long long>(exchanges_per_second));
  return line;
}

}  // namespace vestrano
