// The link client over the POSIX transport against simpeer running as another process.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "link/link_client.h"
#include "link/local_endpoint.h"
#include "tests/link/peer_process.h"

namespace vestrano {
namespace {

using testing::PeerProcess;

// Runs a link client against a separate simpeer process and checks both ends: the results the
// client reports, and what the peer says of itself through Ask, which does not go over the link.
// Each test starts its own peer and gets a fresh transport and connection, while the runtime
// directory is shared by the whole suite. A test normally starts the peer, opens the link, then
// queues reads and writes that LinkProcess sends as one exchange. Script commands change the
// peer's bytes, answer or responsiveness between those steps.
class LinkSimpeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_directory = testing::UsePrivateRuntimeDirectory();
    ASSERT_FALSE(runtime_directory.empty());
  }
  static void TearDownTestSuite() { testing::RemoveDirectory(runtime_directory); }
  static inline std::string runtime_directory;

  std::unique_ptr<PeerProcess> StartPeer(std::vector<std::string> args) {
    args.insert(args.begin(), "--script");
    return PeerProcess::StartReady(SIMPEER_PATH, args);
  }

  // One exchange reading the lights word and the push byte, acknowledging when asked.
  bool Exchange(bool acknowledge) {
    // The calls stop at the first failure, so result keeps the code of the step that failed. The
    // reads are queued ahead of the zero write, so push receives the button code before the same
    // exchange clears it.
    const std::array<std::byte, 1> zero{};
    return link.LinkRead(0x0D0C, 2, lights, result) && link.LinkRead(0x9000, 1, push, result) &&
           (!acknowledge || link.LinkWrite(0x9000, zero, result)) && link.LinkProcess(result);
  }

  // Declared before link, which is built from a reference to it; members are destroyed in reverse,
  // so the transport outlives the connection.
  std::unique_ptr<LinkTransport> transport = MakePlatformTransport();
  LinkConnection link{*transport};
  LinkResult result{};
  std::array<std::byte, 2> lights{};
  std::array<std::byte, 1> push{};
};

TEST_F(LinkSimpeerTest, OpensExchangesAndAcknowledges) {
  auto peer = StartPeer({"--sim", "9"});
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(link.LinkOpen(9, result)) << static_cast<int>(result);
  EXPECT_EQ(link.SimulatorId(), 9u);
  EXPECT_EQ(peer->Ask("press 3"), "ok");
  EXPECT_EQ(peer->Ask("lights on"), "ok");
  ASSERT_TRUE(Exchange(true)) << static_cast<int>(result);
  EXPECT_EQ(lights[0], std::byte{0x20});
  EXPECT_EQ(push[0], std::byte{3});  // read before the acknowledging write
  // Asked of the peer directly, so this shows that the zero arrived, not just that the client
  // reported success.
  EXPECT_EQ(peer->Ask("read 0x9000 1"), "00");
  ASSERT_TRUE(Exchange(false));
  EXPECT_EQ(push[0], std::byte{0});
  EXPECT_EQ(peer->Ask("lights off"), "ok");
  EXPECT_EQ(peer->Ask("write 0x9000 04"), "ok");
  ASSERT_TRUE(Exchange(false));
  EXPECT_EQ(lights[0], std::byte{0});
  EXPECT_EQ(push[0], std::byte{4});
  // The handshake's exchange and the three above; its 2002 and the acknowledgement.
  EXPECT_EQ(peer->Ask("stats"), "messages 4 writes 2");
  EXPECT_EQ(peer->Ask("read 0x330A 2"), "DEFA");  // the peer kept its marker
  EXPECT_EQ(peer->Ask("quit"), "bye");
  EXPECT_EQ(peer->Wait(std::chrono::seconds(10)), 0);
  // A peer that quits takes its socket with it, unlike one that is killed.
  EXPECT_FALSE(testing::PathExists(ServerSocketPath("UIPCMAIN")));
}

TEST_F(LinkSimpeerTest, AnswerOtherThanOneIsABadReply) {
  auto peer = StartPeer({});
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(link.LinkOpen(0, result));
  EXPECT_EQ(peer->Ask("answer 2"), "ok");
  EXPECT_FALSE(Exchange(false));
  EXPECT_EQ(result, LinkResult::LinkBadReply);
  EXPECT_EQ(peer->Ask("answer 1"), "ok");
  // A bad reply does not close the link: the next exchange succeeds without another LinkOpen.
  EXPECT_TRUE(Exchange(false));
}

TEST_F(LinkSimpeerTest, HungPeerTimesOutAndALateAnswerIsNotTakenForTheNext) {
  auto peer = StartPeer({});
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(link.LinkOpen(0, result));
  EXPECT_EQ(peer->Ask("hang on"), "ok");
  std::array<std::byte, 1> ignored{};
  // Only queued here, so it succeeds although the peer hangs. The LinkProcess call at the end of
  // the test sends it, and ignored has to live until then.
  ASSERT_TRUE(link.LinkRead(0x9000, 1, ignored, result));
  // Straight through the transport, with a short timeout, to keep the test quick.
  const ServerWindowRef window = transport->FindServerWindow("UIPCMAIN");
  const std::uint16_t atom = transport->AddAtom("FsasmLib:IPC:1:1");
  const std::uint32_t message = transport->RegisterMessage("FsasmLib:IPC");
  const SendOutcome hung = transport->SendToServer(window, message, atom, 200);
  EXPECT_FALSE(hung.ok);
  EXPECT_NE(hung.last_error, 0u);
  // The peer still obeys its script while it hangs, so the answer is changed before the held
  // message is released.
  EXPECT_EQ(peer->Ask("answer 5"), "ok");
  EXPECT_EQ(peer->Ask("hang off"), "ok");
  const SendOutcome next = transport->SendToServer(window, message, atom, 5000);
  // A refusal still counts as a completed send: ok is true and the reply is 0, whereas the
  // timed-out send had ok false and an error code.
  ASSERT_TRUE(next.ok);
  EXPECT_EQ(next.reply, 0u);  // no such area: the peer refuses, whatever answer it is set to
  transport->DeleteAtom(atom);
  // Any answer but 1 would make the exchange below fail with LinkBadReply.
  EXPECT_EQ(peer->Ask("answer 1"), "ok");
  EXPECT_TRUE(link.LinkProcess(result)) << static_cast<int>(result);
}

TEST_F(LinkSimpeerTest, PeerGoneMakesTheExchangeFailWithAnError) {
  auto peer = StartPeer({});
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(link.LinkOpen(0, result));
  peer->Kill();
  EXPECT_FALSE(Exchange(false));
  EXPECT_EQ(result, LinkResult::LinkSendError);
  // A failed exchange leaves the connection open; closing it is up to the caller.
  EXPECT_TRUE(link.IsOpen());
  link.LinkClose();
  EXPECT_FALSE(link.LinkOpen(0, result));
  EXPECT_EQ(result, LinkResult::LinkNoServer);

  auto again = StartPeer({});  // the stale socket is replaced
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(link.LinkOpen(0, result));
}

TEST_F(LinkSimpeerTest, SecondPeerOnTheSameClassIsRefused) {
  auto first = StartPeer({});
  ASSERT_NE(first, nullptr);
  // Start rather than StartReady, because this peer is expected to exit with 1 instead of becoming
  // ready.
  auto second = PeerProcess::Start(SIMPEER_PATH, {"--script"});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Wait(std::chrono::seconds(10)), 1);
  EXPECT_EQ(first->Ask("stats"), "messages 0 writes 0");
}

TEST_F(LinkSimpeerTest, RefusedUnderFs98) {
  auto peer = StartPeer({"--class", "FS98MAIN", "--version", "0x19980004"});
  ASSERT_NE(peer, nullptr);
  EXPECT_FALSE(link.LinkOpen(0, result));
  EXPECT_EQ(result, LinkResult::LinkBadVersionFs98);
  // Unlike a failed exchange, a refused open leaves the connection closed.
  EXPECT_FALSE(link.IsOpen());
}

TEST_F(LinkSimpeerTest, AreasAreRemovedAtCloseAndAnExistingOneIsNotJoined) {
  auto peer = StartPeer({});
  ASSERT_NE(peer, nullptr);
  char name[64];
  // The process id is written in upper-case hex, so process 4660 gives "/FsasmLib:IPC:1234:1".
  std::snprintf(name, sizeof name, "/FsasmLib:IPC:%X:1", testing::CurrentProcessId());
  const std::string first = name;
  std::snprintf(name, sizeof name, "/FsasmLib:IPC:%X:2", testing::CurrentProcessId());
  const std::string second = name;
  ASSERT_TRUE(testing::CreateSharedObject(first));
  EXPECT_FALSE(link.LinkOpen(0, result));
  EXPECT_EQ(result, LinkResult::LinkNoArea);
  EXPECT_TRUE(testing::SharedObjectExists(first));  // not ours: left alone
  testing::RemoveSharedObject(first);
  // The failed open used up number 1, so this attempt creates the area ending in 2.
  ASSERT_TRUE(link.LinkOpen(0, result));
  EXPECT_TRUE(testing::SharedObjectExists(second));
  link.LinkClose();
  EXPECT_FALSE(testing::SharedObjectExists(second));
}

}  // namespace
}  // namespace vestrano
