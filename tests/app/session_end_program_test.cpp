// The whole program under an X display with a window manager, ended by the signals a session's
// end brings: a termination request and a hang-up (the terminal that started it closed) each end
// it as its close box does, saving the place the builder moved it to. A hang-up ignored from the
// start (nohup) leaves it running.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/app/program_fixture.h"
#include "tests/support/child_process.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::ChildProcess;
using ::testing::CommandOutput;
using testing::ExitLimit;
using testing::FreshFolder;
using testing::OuterCorner;
using ::testing::ReadFile;
using testing::SettingsAtCorner;
using testing::SettingValue;
using testing::StartLimit;
using ::testing::WaitForWindow;
using testing::WindowTitle;

class SessionEndProgram : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-display";
    directory_ = FreshFolder("vestrano_session_end_" + std::to_string(::getpid()) + "_" +
                             std::to_string(GetParam()));
    testing::WriteSettings(directory_, SettingsAtCorner(100, 50));
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path directory_;
};

TEST_P(SessionEndProgram, SavesTheBuildersMoveAndEndsWithZero) {
  ChildProcess program(VESTRANO_PROGRAM, directory_);
  const std::string window = WaitForWindow(WindowTitle, StartLimit);
  ASSERT_FALSE(window.empty());
  CommandOutput("xdotool windowmove --sync " + window + " 300 200");
  ASSERT_EQ(OuterCorner(window), std::make_pair(300, 200));
  // The move reaches the clock's frame loop as an event; the signal may come at any time after.
  std::this_thread::sleep_for(200ms);

  program.Signal(GetParam());
  const auto exit_code = program.WaitForExit(ExitLimit);
  ASSERT_TRUE(exit_code.has_value()) << "still running after the signal";
  EXPECT_EQ(*exit_code, 0);
  const std::string saved = ReadFile(directory_ / "Korbelin.ini");
  EXPECT_EQ(SettingValue(saved, "PosWindowX"), 300) << saved;
  EXPECT_EQ(SettingValue(saved, "PosWindowY"), 200) << saved;
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndProgram, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) {
                           return std::string(info.param == SIGHUP ? "HangUp" : "Termination");
                         });

// Started with the hang-up ignored, as nohup starts it (an ignored signal stays ignored in the
// program started): a hang-up does not end it.
TEST(SessionEndIgnored, AHangUpIgnoredFromTheStartLeavesItRunning) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-display";
  const fs::path directory = FreshFolder("vestrano_session_nohup_" + std::to_string(::getpid()));
  const auto previous = std::signal(SIGHUP, SIG_IGN);
  ChildProcess program(VESTRANO_PROGRAM, directory);
  std::signal(SIGHUP, previous);
  ASSERT_FALSE(WaitForWindow(WindowTitle, StartLimit).empty());
  program.Signal(SIGHUP);
  EXPECT_FALSE(program.WaitForExit(1s).has_value()) << "ended by an ignored hang-up";
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.WaitForExit(ExitLimit).has_value());
  fs::remove_all(directory);
}

}  // namespace
}  // namespace vestrano
