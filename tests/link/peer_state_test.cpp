// simpeer's commands, keys and options, apart from any socket or window.
#include "tools/simpeer/peer_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace vestrano {
namespace {

TEST(PeerStateTest, ScriptCommandsAnswerOneLineEach) {
  struct Step {
    const char* command;
    const char* answer;
  };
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
  EXPECT_TRUE(peer.Hanging());
  EXPECT_FALSE(quit);
  EXPECT_EQ(peer.RunCommand("quit", quit), "bye");
  EXPECT_TRUE(quit);
}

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
  EXPECT_TRUE(peer.HandleKey('x'));
  EXPECT_FALSE(peer.HandleKey('q'));
  EXPECT_NE(peer.StatusLine(5).find("push byte at 0x66C0 = 4"), std::string::npos);
}

TEST(PeerStateTest, Options) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
  };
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
    for (const char* arg : c.args) args.push_back(const_cast<char*>(arg));
    PeerOptions options;
    std::string error;
    EXPECT_EQ(ParsePeerOptions(args, options, error), c.ok) << error;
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
