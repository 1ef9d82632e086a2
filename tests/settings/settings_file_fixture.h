// What the settings-file tests share: each test runs in its own empty working directory, since
// the settings file is found by its relative name, with helpers to place and read files there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "core/gauge_state.h"
#include "settings/settings_file.h"

namespace vestrano {

namespace fs = std::filesystem;

inline constexpr const char* kFileName = SettingsFileName;
inline constexpr char kDefaultFile[] =
    "[system]\r\nlight = 1\r\nPosWindowX = 0\r\nPosWindowY = 0\r\nOffsetPush = $9000\r\n";

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The names in the working directory, to see that a save leaves nothing else behind.
inline std::set<std::string> EntryNames() {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Runs each test in a fresh temporary directory made the current one.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    std::random_device random;
    directory_ = fs::temp_directory_path() / ("vestrano-settings-" + std::to_string(random()));
    fs::create_directories(directory_);
    fs::current_path(directory_);
  }

  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::permissions(directory_ / kFileName, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(directory_, ignored);
  }

  static void ExpectSettings(const GaugeState& state, int light, int x, int y, int offset) {
    EXPECT_EQ(state.BacklightSwitch.Get(), light);
    EXPECT_EQ(state.PosWindowX.Get(), x);
    EXPECT_EQ(state.PosWindowY.Get(), y);
    EXPECT_EQ(state.PushOffset.Get(), offset);
  }

  fs::path previous_;
  fs::path directory_;
};

}  // namespace vestrano
