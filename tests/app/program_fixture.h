// What the tests of the whole program under an X display share: the window's title, how long it
// may take to start and to end, where its window stands, what its settings file says, a
// condition waited for, and a folder of its own to run in.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <utility>

#include "core/version.h"
#include "tests/support/child_process.h"

namespace vestrano::testing {

inline const std::string WindowTitle = std::string("Vestrano ") + VersionText;
inline constexpr std::chrono::seconds StartLimit{30};
inline constexpr std::chrono::seconds ExitLimit{30};

// The outer frame's top-left corner on the screen.
inline std::pair<int, int> OuterCorner(const std::string& window) {
  using ::testing::WindowInfo;
  return {
      WindowInfo(window, "Absolute upper-left X") - WindowInfo(window, "Relative upper-left X"),
      WindowInfo(window, "Absolute upper-left Y") - WindowInfo(window, "Relative upper-left Y")};
}

// The whole number `key` has in a settings text; -99999 when it has none.
inline int SettingValue(const std::string& text, const std::string& key) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(key + "\\s*=\\s*(-?\\d+)"))) return -99999;
  return std::stoi(match[1]);
}

// Whether `holds` comes true within `limit`; it is looked at every 50 ms.
template <typename Condition>
bool Within(Condition holds, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// An empty folder `name` in the temporary folder (what an earlier run left there removed), for
// the program to run in.
inline std::filesystem::path FreshFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A settings file that puts the window's outer corner at (x, y), the light on.
inline std::string SettingsAtCorner(int x, int y) {
  return "[system]\r\nlight=1\r\nPosWindowX=" + std::to_string(x) +
         "\r\nPosWindowY=" + std::to_string(y) + "\r\nOffsetPush=$9000\r\n";
}

// Puts `text` in the settings file of the program run in `folder`.
inline void WriteSettings(const std::filesystem::path& folder, const std::string& text) {
  std::ofstream(folder / "Korbelin.ini", std::ios::binary) << text;
}

}  // namespace vestrano::testing
