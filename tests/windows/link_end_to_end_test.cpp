// The link client over the Win32 transport against simpeer.exe in another process under Wine:
// real window messages, global atoms and named shared memory.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "link/link_client.h"
#include "tests/windows/windows_process.h"

namespace vestrano {
namespace {

using testing::ChildProcess;

std::string AreaName(std::uint64_t counter) {
  char name[64];
  std::snprintf(name, sizeof name, "FsasmLib:IPC:%X:%X", testing::CurrentProcessId(),
                static_cast<unsigned>(counter));
  return name;
}

class LinkEndToEndTest : public ::testing::Test {
 protected:
  std::unique_ptr<ChildProcess> StartPeer(std::vector<std::string> args) {
    args.insert(args.begin(), "--script");
    auto peer = ChildProcess::Start(SIMPEER_PATH, args);
    if (peer == nullptr) return nullptr;
    const auto first = peer->ReadLine(std::chrono::seconds(30));
    EXPECT_EQ(first, "ready");
    if (first != "ready") return nullptr;
    return peer;
  }

  // One exchange reading the lights word and the push byte, acknowledging when asked.
  bool Exchange(bool acknowledge) {
    const std::array<std::byte, 1> zero{};
    return link.LinkRead(0x0D0C, 2, lights, result) && link.LinkRead(0x9000, 1, push, result) &&
           (!acknowledge || link.LinkWrite(0x9000, zero, result)) && link.LinkProcess(result);
  }

  std::unique_ptr<LinkTransport> transport = MakePlatformTransport();
  LinkConnection link{*transport};
  LinkResult result{};
  std::array<std::byte, 2> lights{};
  std::array<std::byte, 1> push{};
};

TEST_F(LinkEndToEndTest, OpensExchangesAcknowledgesAndReleasesItsObjects) {
  auto peer = StartPeer({"--sim", "9"});
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(link.LinkOpen(9, result)) << static_cast<int>(result);
  EXPECT_EQ(link.SimulatorId(), 9u);
  const std::string name = AreaName(link.NameCounter());
  EXPECT_TRUE(testing::AtomExists(name)) << name;
  EXPECT_TRUE(testing::SharedAreaExists(name)) << name;

  EXPECT_EQ(peer->Ask("press 3"), "ok");
  EXPECT_EQ(peer->Ask("lights on"), "ok");
  ASSERT_TRUE(Exchange(true)) << static_cast<int>(result);
  EXPECT_EQ(lights[0], std::byte{0x20});
  EXPECT_EQ(push[0], std::byte{3});  // read before the acknowledging write
  EXPECT_EQ(peer->Ask("read 0x9000 1"), "00");
  ASSERT_TRUE(Exchange(false));
  EXPECT_EQ(push[0], std::byte{0});
  EXPECT_EQ(peer->Ask("stats"), "messages 3 writes 2");  // the handshake's 2002 and the ack

  link.LinkClose();
  EXPECT_FALSE(testing::AtomExists(name));
  EXPECT_FALSE(testing::SharedAreaExists(name));
  EXPECT_EQ(peer->Ask("quit"), "bye");
  EXPECT_EQ(peer->Wait(std::chrono::seconds(10)), 0);
}

// A second peer cannot serve beside the first. Started with its input redirected (as scripts and
// tests start it) it says so and ends at once; started by a double-click, with a console of its
// own that would close with it, it keeps the reason on the screen until a key is pressed.
TEST_F(LinkEndToEndTest, ASecondPeerIsRefusedAndWaitsForAKeyOnlyInAConsoleOfItsOwn) {
  auto first = StartPeer({});
  ASSERT_NE(first, nullptr);

  auto scripted = ChildProcess::Start(SIMPEER_PATH, {"--script"});
  ASSERT_NE(scripted, nullptr);
  EXPECT_EQ(scripted->Wait(std::chrono::seconds(60)), 1);

  // Reading its console attaches this test to it, and simpeer counts who shares its console: a
  // read at the moment it counts makes it end without waiting, as from a terminal. So no read
  // before it has gone quiet, and a start that ended before the prompt was ever seen is tried
  // again; a simpeer that never waits fails every try.
  const std::string reason = "another window of class UIPCMAIN is running";
  std::unique_ptr<ChildProcess> clicked;
  std::string screen;
  for (int attempt = 0; attempt < 3 && screen.find("Press any key") == std::string::npos;
       ++attempt) {
    clicked = ChildProcess::StartInOwnConsole(SIMPEER_PATH, {});
    ASSERT_NE(clicked, nullptr);
    testing::WaitUntilQuiet(clicked->Id(), std::chrono::seconds(1), std::chrono::seconds(10));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (screen.find("Press any key") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      screen = testing::ConsoleScreenText(clicked->Id()).value_or("");
      if (screen.find("Press any key") == std::string::npos &&
          clicked->Wait(std::chrono::milliseconds(0)).has_value())
        break;  // ended without the prompt
    }
  }
  EXPECT_NE(screen.find(reason), std::string::npos) << screen;
  EXPECT_NE(screen.find("Press any key"), std::string::npos) << screen;
  EXPECT_FALSE(clicked->Wait(std::chrono::milliseconds(500)).has_value())
      << "ended before a key was pressed";
  EXPECT_TRUE(testing::TypeKeyIntoConsole(clicked->Id()));
  EXPECT_EQ(clicked->Wait(std::chrono::seconds(30)), 1);
}

TEST_F(LinkEndToEndTest, RefusedHandshakeReleasesEverything) {
  const struct {
    std::vector<std::string> args;
    std::uint32_t requested;
    LinkResult expected;
  } cases[] = {
      {{"--version", "0x19980004"}, 0, LinkResult::LinkBadVersionUipc},
      {{"--marker", "0x1234"}, 0, LinkResult::LinkBadVersionUipc},
      {{"--class", "FS98MAIN", "--version", "0x19980004"}, 0, LinkResult::LinkBadVersionFs98},
      {{"--sim", "9"}, 5, LinkResult::LinkWrongSimulator},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto peer = StartPeer(c.args);
    ASSERT_NE(peer, nullptr);
    EXPECT_FALSE(link.LinkOpen(c.requested, result));
    EXPECT_EQ(result, c.expected);
    EXPECT_FALSE(link.IsOpen());
    const std::string name = AreaName(link.NameCounter());
    EXPECT_FALSE(testing::AtomExists(name)) << name;
    EXPECT_FALSE(testing::SharedAreaExists(name)) << name;
  }
}

TEST_F(LinkEndToEndTest, AnswerOtherThanOneIsABadReply) {
  auto peer = StartPeer({});
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(link.LinkOpen(0, result));
  EXPECT_EQ(peer->Ask("answer 2"), "ok");
  EXPECT_FALSE(Exchange(false));
  EXPECT_EQ(result, LinkResult::LinkBadReply);
  EXPECT_EQ(peer->Ask("answer 1"), "ok");
  EXPECT_TRUE(Exchange(false)) << static_cast<int>(result);
}

TEST_F(LinkEndToEndTest, HungPeerTimesOutAndIsUsableOnceItAnswersAgain) {
  auto peer = StartPeer({});
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(link.LinkOpen(0, result));
  EXPECT_EQ(peer->Ask("hang on"), "ok");
  // Straight through the transport with a short timeout: LinkProcess would wait 9 x 2 s.
  const ServerWindowRef window = transport->FindServerWindow("UIPCMAIN");
  ASSERT_NE(window, 0u);
  const std::uint32_t message = transport->RegisterMessage("FsasmLib:IPC");
  const std::uint16_t atom = transport->AddAtom(AreaName(link.NameCounter()));
  const auto started = std::chrono::steady_clock::now();
  const SendOutcome hung = transport->SendToServer(window, message, atom, 300);
  EXPECT_FALSE(hung.ok);
  EXPECT_NE(hung.last_error, 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  transport->DeleteAtom(atom);
  EXPECT_EQ(peer->Ask("hang off"), "ok");
  EXPECT_TRUE(Exchange(false)) << static_cast<int>(result);
}

TEST_F(LinkEndToEndTest, PeerThatGoesAwayFailsTheExchangeWithAnError) {
  auto peer = StartPeer({});
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(link.LinkOpen(0, result));
  peer->Kill();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(Exchange(false));
  EXPECT_EQ(result, LinkResult::LinkSendError);
  // Nine sends, each followed by the 100 ms pause.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  EXPECT_TRUE(link.IsOpen());
  link.LinkClose();
  EXPECT_FALSE(link.LinkOpen(0, result));
  EXPECT_EQ(result, LinkResult::LinkNoServer);

  auto again = StartPeer({});
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(link.LinkOpen(0, result)) << static_cast<int>(result);
}

TEST_F(LinkEndToEndTest, AnAreaOfThatNameIsNeverJoined) {
  auto peer = StartPeer({});
  ASSERT_NE(peer, nullptr);
  const testing::ForeignArea foreign(AreaName(link.NameCounter() + 1));
  ASSERT_TRUE(foreign.Held());
  EXPECT_FALSE(link.LinkOpen(0, result));
  EXPECT_EQ(result, LinkResult::LinkNoArea);
  EXPECT_FALSE(testing::AtomExists(AreaName(link.NameCounter())));
  ASSERT_TRUE(link.LinkOpen(0, result)) << static_cast<int>(result);  // the next name
  EXPECT_TRUE(testing::SharedAreaExists(AreaName(link.NameCounter())));
}

}  // namespace
}  // namespace vestrano
