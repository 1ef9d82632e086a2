// vestrano.exe as a user runs it, under Wine beside simpeer.exe: its window, a press taken and
// acknowledged at the offset of its settings file, a close request, and the rewritten file.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/version.h"
#include "tests/windows/windows_process.h"

namespace vestrano {
namespace {

using testing::ChildProcess;
using namespace std::chrono_literals;

const std::string kTitle = std::string("Vestrano ") + VersionText;

// Asks the peer until it answers as wanted or the limit passes; the last answer.
std::optional<std::string> AskUntil(ChildProcess& peer, const std::string& command,
                                    const std::string& wanted, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<std::string> answer;
  while ((answer = peer.Ask(command)) != wanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  return answer;
}

class ClockProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = testing::MakeTemporaryDirectory();
    ASSERT_FALSE(directory.empty());
  }
  void TearDown() override { testing::RemoveDirectoryTree(directory); }

  std::string directory;
};

TEST(ClockProgramFile, CarriesTheIconAndVersion) {
  EXPECT_EQ(testing::FileVersionText(VESTRANO_PATH), VersionText);
  EXPECT_EQ(testing::IconImageCount(VESTRANO_PATH), 3);  // 48, 32 and 16 pixels
}

TEST_F(ClockProgramTest, TakesAPressAndSavesItsSettingsWhenClosed) {
  // A push-button byte away from the default, so the press arriving proves the file was read.
  const std::string settings =
      "[system]\r\nlight=0\r\nPosWindowX=120\r\nPosWindowY=90\r\nOffsetPush=$66C0\r\n";
  ASSERT_TRUE(testing::WriteWholeFile(directory + "\\Korbelin.ini", settings));
  auto peer = ChildProcess::Start(SIMPEER_PATH, {"--script", "--push-offset", "0x66C0"});
  ASSERT_NE(peer, nullptr);
  ASSERT_EQ(peer->ReadLine(30s), "ready");

  auto clock = ChildProcess::Start(VESTRANO_PATH, {}, directory);
  ASSERT_NE(clock, nullptr);
  const auto window = testing::WaitForWindow(kTitle, 60s);
  ASSERT_TRUE(window.has_value()) << "no window \"" << kTitle << "\"";
  EXPECT_EQ(window->client_width, 438);
  EXPECT_EQ(window->client_height, 438);
  EXPECT_TRUE(window->topmost);
  EXPECT_TRUE(window->system_menu);
  EXPECT_FALSE(window->minimize_box);
  EXPECT_FALSE(window->maximize_box);
  EXPECT_FALSE(window->sizing_border);

  // The link is up once the poller exchanges; the press is taken and acknowledged with a 0.
  const auto linked = std::chrono::steady_clock::now() + 30s;
  while (peer->Ask("stats").value_or("messages 0").starts_with("messages 0") &&
         std::chrono::steady_clock::now() < linked) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(peer->Ask("press 1"), "ok");
  EXPECT_EQ(peer->Ask("read 0x66C0 1"), "01");
  EXPECT_EQ(AskUntil(*peer, "read 0x66C0 1", "00", 30s), "00");

  ASSERT_TRUE(testing::RequestClose(kTitle));
  EXPECT_EQ(clock->Wait(60s), 0);
  EXPECT_EQ(testing::ReadWholeFile(directory + "\\Korbelin.ini"),
            "[system]\r\nlight = 0\r\nPosWindowX = 120\r\nPosWindowY = 90\r\n"
            "OffsetPush = $66C0\r\n");
}

TEST_F(ClockProgramTest, WithoutSettingsOrSimulatorWritesTheDefaultsAtClose) {
  auto clock = ChildProcess::Start(VESTRANO_PATH, {}, directory);
  ASSERT_NE(clock, nullptr);
  ASSERT_TRUE(testing::WaitForWindow(kTitle, 60s).has_value());
  EXPECT_FALSE(testing::ReadWholeFile(directory + "\\Korbelin.ini").has_value());
  ASSERT_TRUE(testing::RequestClose(kTitle));
  EXPECT_EQ(clock->Wait(60s), 0);
  const auto written = testing::ReadWholeFile(directory + "\\Korbelin.ini");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->size(), 73u) << *written;
  EXPECT_TRUE(written->starts_with("[system]\r\nlight = 1\r\n")) << *written;
  EXPECT_TRUE(written->ends_with("OffsetPush = $9000\r\n")) << *written;
}

}  // namespace
}  // namespace vestrano
