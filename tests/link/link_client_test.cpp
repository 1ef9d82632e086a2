// The link client against the in-memory fake server: the protocol's steps, its edge cases and a
// server that gives records back changed.
#include "link/link_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/link/fake_transport.h"

namespace vestrano {
namespace {

using testing::FakeTransport;
using testing::SeenRecord;

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (const int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

class LinkClientTest : public ::testing::Test {
 protected:
  // Opens the link and then forgets the handshake's batches, pauses and sends, so that a test
  // counts just its own. The lists of names and releases are kept, and tests that compare them
  // must include the open. The local `result` leaves the fixture's one as it was.
  void OpenOrDie() {
    LinkResult result{};
    ASSERT_TRUE(link.LinkOpen(0, result));
    ASSERT_EQ(result, LinkResult::LinkOk);
    fake.batches.clear();
    fake.pauses_ms.clear();
    fake.sends = 0;
  }

  // Declared before `link`, which is built on it: members are constructed in this order and
  // destroyed in reverse.
  FakeTransport fake;
  LinkConnection link{fake};
  LinkResult result{};
};

TEST_F(LinkClientTest, HealthyOpenCostsOneExchangeAndOnePause) {
  ASSERT_TRUE(link.LinkOpen(0, result));
  EXPECT_EQ(result, LinkResult::LinkOk);
  EXPECT_EQ(link.SimulatorId(), 7u);
  // The process id 0x1F4 and the counter appear in the name in hexadecimal without padding. The
  // area and the atom carry the same name, by which the server gets from one to the other.
  EXPECT_EQ(fake.area_names_created, std::vector<std::string>{"FsasmLib:IPC:1F4:1"});
  EXPECT_EQ(fake.atom_names_added, std::vector<std::string>{"FsasmLib:IPC:1F4:1"});
  EXPECT_EQ(fake.pauses_ms, std::vector<std::uint32_t>{100});
  ASSERT_EQ(fake.batches.size(), 1u);
  const auto& batch = fake.batches[0];
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0].kind, RequestRead);
  EXPECT_EQ(batch[0].offset, 0x3304u);
  EXPECT_EQ(batch[0].size, 4u);
  // Four bytes from 0x3308 cover two cells at once, the simulator's number and the marker at
  // 0x330A.
  EXPECT_EQ(batch[1].kind, RequestRead);
  EXPECT_EQ(batch[1].offset, 0x3308u);
  EXPECT_EQ(batch[1].size, 4u);
  EXPECT_EQ(batch[2].kind, RequestWrite);
  EXPECT_EQ(batch[2].offset, 0x330Au);
  // 2002 is 0x07D2, with the low byte first.
  EXPECT_EQ(batch[2].data, Bytes({0xD2, 0x07}));
}

TEST_F(LinkClientTest, ClosedLinkAnswersNotOpen) {
  std::array<std::byte, 2> destination{};
  const std::array<std::byte, 1> source{};
  EXPECT_FALSE(link.LinkRead(0x0D0C, 2, destination, result));
  EXPECT_EQ(result, LinkResult::LinkNotOpen);
  // Set back to LinkOk before each call, so that the code left by the previous one cannot satisfy
  // the next check.
  result = LinkResult::LinkOk;
  EXPECT_FALSE(link.LinkWrite(0x9000, source, result));
  EXPECT_EQ(result, LinkResult::LinkNotOpen);
  result = LinkResult::LinkOk;
  EXPECT_FALSE(link.LinkProcess(result));
  EXPECT_EQ(result, LinkResult::LinkNotOpen);
  EXPECT_EQ(fake.sends, 0);
}

TEST_F(LinkClientTest, ProcessWithNothingQueuedSendsNothing) {
  OpenOrDie();
  EXPECT_FALSE(link.LinkProcess(result));
  EXPECT_EQ(result, LinkResult::LinkNothingQueued);
  EXPECT_EQ(fake.sends, 0);
}

TEST_F(LinkClientTest, CapacityTestOnAnEmptyQueue) {
  struct Case {
    std::uint32_t kind;
    std::uint32_t size;
    bool accepted;
  };
  // The limit is 32512 bytes, with 16 counted for the header of either kind: 16 + 32496 just fits.
  // In 32-bit arithmetic 0xFFFFFFF0 + 16 would wrap to 0 and seem to fit. The huge sizes are tried
  // with reads alone, because a write takes its bytes from `buffer`, which holds 32497.
  const Case cases[] = {
      {RequestRead, 32496, true},        {RequestRead, 32497, false},
      {RequestWrite, 32496, true},       {RequestWrite, 32497, false},
      {RequestRead, 0xFFFFFFFFu, false},  // no wrap-around makes a huge size fit
      {RequestRead, 0xFFFFFFF0u, false},
  };
  OpenOrDie();
  std::vector<std::byte> buffer(32497, std::byte{0x11});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " size " << c.size);
    result = LinkResult::LinkOk;
    const bool queued =
        c.kind == RequestRead
            ? link.LinkRead(0x100, c.size, {}, result)
            : link.LinkWrite(0x100, std::span<const std::byte>(buffer).first(c.size), result);
    EXPECT_EQ(queued, c.accepted);
    EXPECT_EQ(result, c.accepted ? LinkResult::LinkOk : LinkResult::LinkQueueFull);
    // Processing empties the queue, so the next case starts from nothing again. After a refusal it
    // must find nothing queued: the refused request left no part of itself behind.
    if (queued) {
      ASSERT_TRUE(link.LinkProcess(result));
      ASSERT_EQ(fake.batches.back().size(), 1u);
      EXPECT_EQ(fake.batches.back()[0].size, c.size);
    } else {
      EXPECT_FALSE(link.LinkProcess(result));
      EXPECT_EQ(result, LinkResult::LinkNothingQueued);
    }
  }
}

TEST_F(LinkClientTest, WriteIsCountedWithSixteenHeaderBytesAndRefusalKeepsTheQueue) {
  OpenOrDie();
  std::array<std::byte, 2> lights{};
  ASSERT_TRUE(link.LinkRead(0x0D0C, 2, lights, result));  // 18 bytes used
  // 32479 bytes. With the 18 in use, a 12-byte header would give 32509, within 32512, while the
  // counted 16 give 32513, one too many.
  const std::vector<std::byte> source(32512 - 18 - 16 + 1, std::byte{1});
  // Its 12-byte header would fit, the 16-byte count does not.
  EXPECT_FALSE(link.LinkWrite(0x4000, source, result));
  EXPECT_EQ(result, LinkResult::LinkQueueFull);
  // One byte less makes 18 + 16 + 32478 = 32512, exactly the limit. That the read still leads the
  // batch afterwards shows that the refusal did not disturb it.
  EXPECT_TRUE(link.LinkWrite(0x4000, std::span(source).first(source.size() - 1), result));
  ASSERT_TRUE(link.LinkProcess(result));
  ASSERT_EQ(fake.batches.back().size(), 2u);
  EXPECT_EQ(fake.batches.back()[0].offset, 0x0D0Cu);
  EXPECT_EQ(fake.batches.back()[1].size, source.size() - 1);
}

// A connection with guard bytes behind it: whatever it keeps about a batch must stay inside it.
struct GuardedConnection {
  static constexpr std::byte kGuard{0xC3};
  explicit GuardedConnection(FakeTransport& fake) : link(fake) { guard.fill(kGuard); }
  bool GuardIntact() const {
    return std::all_of(guard.begin(), guard.end(), [](std::byte b) { return b == kGuard; });
  }

  // Must stay in front of `guard`: later members lie at higher addresses, so a write past the end
  // of the connection lands in the guard bytes.
  LinkConnection link;
  std::array<std::byte, 32 * 1024> guard;
};

// Batches of the smallest records, repeated until the capacity test refuses one: the queue holds
// as many as the test admits, every one reaches the server and every read is delivered.
TEST(LinkClientCapacity, AFullQueueOfTheSmallestRecordsIsHeldAndDelivered) {
  struct Step {
    std::uint32_t kind;
    std::uint32_t size;  // a read of 1 byte has a destination
  };
  struct Case {
    const char* what;
    std::vector<Step> pattern;
    std::size_t admitted;  // worked out by hand from the 16 counted header bytes
  };
  // A request is admitted while the bytes used + 16 + its size is at most 32512, but an empty
  // write takes up only 12. Empty writes: 12 x 2708 = 32496 still admits one more, so 2709. Empty
  // reads: 16 x 2031 = 32496, so 2032. Mixed: a pair takes 12 + 17 = 29 bytes; after 1120 pairs
  // 32480 are used, one more pair brings that to 32509, and the next write is refused, so 2242.
  const Case cases[] = {
      {"empty writes", {{RequestWrite, 0}}, 2709},
      {"empty reads", {{RequestRead, 0}}, 2032},
      {"empty writes and one-byte reads", {{RequestWrite, 0}, {RequestRead, 1}}, 2242},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTransport fake;
    for (std::uint32_t i = 0; i < 0x100; ++i) {
      fake.space.SetByte(0x9000 + i, static_cast<std::uint8_t>(i ^ 0x5A));
    }
    auto guarded = std::make_unique<GuardedConnection>(fake);
    LinkConnection& link = guarded->link;
    LinkResult result{};
    ASSERT_TRUE(link.LinkOpen(0, result));
    // Sized once and not grown, because the queued reads keep pointing into it until LinkProcess.
    // Its size also ends the loop if no request is ever refused.
    std::vector<std::array<std::byte, 1>> destinations(4096);
    std::vector<std::size_t> reads;  // indices of the reads with a destination
    std::size_t queued = 0;
    for (;; ++queued) {
      ASSERT_LT(queued, destinations.size()) << "the capacity test never refused";
      const Step& step = c.pattern[queued % c.pattern.size()];
      // Offsets run round the 256 seeded bytes, so neighbouring reads expect different values:
      // read 257 takes offset 0x9001 and must deliver 0x01 ^ 0x5A = 0x5B. The writes are empty and
      // leave the seeds alone.
      const auto at = static_cast<std::uint32_t>(0x9000 + queued % 0x100);
      bool admitted = false;
      if (step.kind == RequestWrite) {
        admitted = link.LinkWrite(at, {}, result);
      } else {
        const std::span<std::byte> destination =
            step.size != 0 ? std::span<std::byte>(destinations[queued]) : std::span<std::byte>();
        admitted = link.LinkRead(at, step.size, destination, result);
        if (admitted && step.size != 0) reads.push_back(queued);
      }
      if (!admitted) break;
    }
    EXPECT_EQ(result, LinkResult::LinkQueueFull);
    EXPECT_EQ(queued, c.admitted);
    EXPECT_LE(queued, LinkMaxRequests);
    EXPECT_TRUE(guarded->GuardIntact()) << "the batch was recorded outside the connection";
    ASSERT_TRUE(link.LinkProcess(result));
    // Beyond being admitted, the whole batch must fit in the area together with its end marker, or
    // the decoder would find fewer records.
    EXPECT_EQ(fake.batches.back().size(), c.admitted);
    for (const std::size_t i : reads) {
      ASSERT_EQ(destinations[i][0], static_cast<std::byte>((i % 0x100) ^ 0x5A)) << "read " << i;
    }
  }
}

TEST_F(LinkClientTest, EmptyReadsAndReadsWithoutDestination) {
  OpenOrDie();
  fake.space.SetWord16(0x0D0C, 0x1234);
  std::array<std::byte, 4> guard;
  guard.fill(std::byte{0x5A});
  // Size 0 with a two-byte destination: the record still names a destination, yet nothing may be
  // copied. The next read is the reverse, two bytes fetched with nowhere to put them, and carries
  // destination 0.
  ASSERT_TRUE(link.LinkRead(0x0D0C, 0, std::span(guard).subspan(1, 2), result));
  ASSERT_TRUE(link.LinkRead(0x0D0C, 2, {}, result));
  ASSERT_TRUE(link.LinkProcess(result));
  const auto& batch = fake.batches.back();
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].size, 0u);
  EXPECT_NE(batch[0].destination, 0u);
  EXPECT_EQ(batch[1].destination, 0u);  // none
  EXPECT_TRUE(
      std::all_of(guard.begin(), guard.end(), [](std::byte b) { return b == std::byte{0x5A}; }));
}

TEST_F(LinkClientTest, WriteSourceIsCopiedWhenQueued) {
  OpenOrDie();
  std::array<std::byte, 2> source = {std::byte{0x01}, std::byte{0x02}};
  ASSERT_TRUE(link.LinkWrite(0x9000, source, result));
  // Changed between queueing and processing: a link that kept only the span would send FF FF. The
  // space must hold 01 02, which reads as 0x0201.
  source = {std::byte{0xFF}, std::byte{0xFF}};
  ASSERT_TRUE(link.LinkProcess(result));
  EXPECT_EQ(fake.space.Word16(0x9000), 0x0201);
}

TEST_F(LinkClientTest, WalkStepsOverWritesAndDeliversReadsInOrder) {
  OpenOrDie();
  fake.space.SetWord16(0x0D0C, 0x0020);
  fake.space.SetByte(0x9000, 3);
  std::array<std::byte, 2> lights{};
  std::array<std::byte, 1> push{};
  const std::array<std::byte, 1> zero{};
  ASSERT_TRUE(link.LinkRead(0x0D0C, 2, lights, result));
  ASSERT_TRUE(link.LinkRead(0x9000, 1, push, result));
  ASSERT_TRUE(link.LinkWrite(0x9000, zero, result));
  ASSERT_TRUE(link.LinkProcess(result));
  EXPECT_EQ(result, LinkResult::LinkOk);
  EXPECT_EQ(lights[0], std::byte{0x20});
  EXPECT_EQ(push[0], std::byte{3});  // read before the write in queue order
  EXPECT_EQ(fake.space.Byte(0x9000), 0);

  // Now the write stands between the reads. The walk goes from 0 over 16 + 2 bytes to 18, and from
  // there over the write's 12 + 1 to 31, where the last read begins. A wrong step for writes would
  // miss it, and `push` would keep the 3 from the first batch.
  ASSERT_TRUE(link.LinkRead(0x0D0C, 2, lights, result));
  ASSERT_TRUE(link.LinkWrite(0x9000, zero, result));
  ASSERT_TRUE(link.LinkRead(0x9000, 1, push, result));
  ASSERT_TRUE(link.LinkProcess(result));
  EXPECT_EQ(push[0], std::byte{0});
}

TEST_F(LinkClientTest, AnswerOtherThanOneFailsWithoutDelivering) {
  for (const std::uint32_t answer : {0u, 2u}) {
    SCOPED_TRACE(answer);
    OpenOrDie();
    // Set after the open, whose own exchange needs the answer 1, and put back before the next
    // round opens again.
    fake.answer = answer;
    fake.space.SetWord16(0x0D0C, 0xBEEF);
    std::array<std::byte, 2> lights = {std::byte{0x11}, std::byte{0x22}};
    ASSERT_TRUE(link.LinkRead(0x0D0C, 2, lights, result));
    EXPECT_FALSE(link.LinkProcess(result));
    EXPECT_EQ(result, LinkResult::LinkBadReply);
    EXPECT_EQ(lights[0], std::byte{0x11});
    EXPECT_EQ(lights[1], std::byte{0x22});
    EXPECT_TRUE(link.IsOpen());
    // The failed batch is dropped and not kept for a second try, while the link itself stays open.
    EXPECT_FALSE(link.LinkProcess(result));
    EXPECT_EQ(result, LinkResult::LinkNothingQueued);
    fake.answer = 1;
    link.LinkClose();
  }
}

TEST_F(LinkClientTest, SecondOpenAnswersAlreadyOpenAndTheLinkStillWorks) {
  OpenOrDie();
  EXPECT_FALSE(link.LinkOpen(0, result));
  EXPECT_EQ(result, LinkResult::LinkAlreadyOpen);
  // The second open is refused before any exchange, and the area of the first one stays in use, as
  // the single name created shows.
  EXPECT_EQ(fake.sends, 0);
  std::array<std::byte, 4> version{};
  ASSERT_TRUE(link.LinkRead(0x3304, 4, version, result));
  ASSERT_TRUE(link.LinkProcess(result));
  EXPECT_EQ(LoadWord32(version, 0), 0x19980005u);
  EXPECT_EQ(fake.area_names_created.size(), 1u);
}

TEST_F(LinkClientTest, RefusedHandshakeGivesTheCodeOfTheClassAndReleasesEverything) {
  struct Case {
    std::string window_class;
    std::uint32_t version;
    std::uint16_t marker;
    LinkResult expected;
  };
  // The version must be at least 0x19980005, compared as unsigned, so 0xFFFFFFFF passes. The
  // marker must be exactly 0xFADE; 2002, the number the client itself writes there, does not pass
  // for it. The window class decides only which of the two codes reports the refusal.
  const Case cases[] = {
      {"UIPCMAIN", 0x19980004, 0xFADE, LinkResult::LinkBadVersionUipc},
      {"UIPCMAIN", 0x19980005, 0xFADF, LinkResult::LinkBadVersionUipc},
      {"UIPCMAIN", 0x19980005, 2002, LinkResult::LinkBadVersionUipc},
      {"FS98MAIN", 0x19980004, 0xFADE, LinkResult::LinkBadVersionFs98},
      {"FS98MAIN", 0x19980005, 0x0000, LinkResult::LinkBadVersionFs98},
      {"FS98MAIN", 0x19980005, 0xFADE, LinkResult::LinkOk},
      {"UIPCMAIN", 0xFFFFFFFF, 0xFADE, LinkResult::LinkOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.window_class << " " << std::hex << c.version << " " << c.marker);
    FakeTransport server;
    server.windows = {c.window_class};
    server.SetHandshake(c.version, 3, c.marker);
    LinkConnection client(server);
    EXPECT_EQ(client.LinkOpen(0, result), c.expected == LinkResult::LinkOk);
    EXPECT_EQ(result, c.expected);
    if (c.expected != LinkResult::LinkOk) {
      EXPECT_FALSE(client.IsOpen());
      EXPECT_TRUE(server.NothingHeld());
    }
  }
}

TEST_F(LinkClientTest, ServerLeavingTheCellsZeroGetsFiveExchangesAndOnlyTheFirstWrite) {
  for (const std::string window_class : {"UIPCMAIN", "FS98MAIN"}) {
    SCOPED_TRACE(window_class);
    FakeTransport server;
    server.windows = {window_class};
    // Cells still at zero make the client ask again, up to five exchanges with a pause for each.
    // The write of 2002 goes out with the first batch only, hence three records there and two in
    // the others.
    server.SetHandshake(0, 0, 0);
    LinkConnection client(server);
    EXPECT_FALSE(client.LinkOpen(0, result));
    EXPECT_EQ(result, window_class == "UIPCMAIN" ? LinkResult::LinkBadVersionUipc
                                                 : LinkResult::LinkBadVersionFs98);
    ASSERT_EQ(server.batches.size(), 5u);
    // Round brackets matter here: (5, 100) is five pauses of 100 ms, while {5, 100} would be two
    // pauses, of 5 and 100.
    EXPECT_EQ(server.pauses_ms, std::vector<std::uint32_t>(5, 100));
    EXPECT_EQ(server.batches[0].size(), 3u);
    for (std::size_t i = 1; i < 5; ++i) {
      ASSERT_EQ(server.batches[i].size(), 2u);
      EXPECT_EQ(server.batches[i][0].offset, 0x3304u);
      EXPECT_EQ(server.batches[i][1].offset, 0x3308u);
    }
    EXPECT_TRUE(server.NothingHeld());
  }
}

TEST_F(LinkClientTest, RequestedSimulator) {
  struct Case {
    std::uint32_t requested;
    bool accepted;
  };
  // 0 accepts whichever simulator answers. Otherwise the whole 32-bit number must equal the 16-bit
  // cell: 0x10007 would match 7 if it were cut to 16 bits, and 0xFADE0007 is what the four bytes
  // at 0x3308 give when the marker is not split off.
  const Case cases[] = {{0, true}, {7, true}, {8, false}, {0x10007, false}, {0xFADE0007, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    FakeTransport server;  // simulator 7
    LinkConnection client(server);
    EXPECT_EQ(client.LinkOpen(c.requested, result), c.accepted);
    EXPECT_EQ(result, c.accepted ? LinkResult::LinkOk : LinkResult::LinkWrongSimulator);
    // An accepted link goes on holding its atom, mapping and view; a refused one must have given
    // them back.
    EXPECT_EQ(server.NothingHeld(), !c.accepted);
  }
}

TEST_F(LinkClientTest, NamesCountUpAndAFailedOpenAfterNamingUsesANumber) {
  OpenOrDie();
  link.LinkClose();
  fake.windows.clear();
  EXPECT_FALSE(link.LinkOpen(0, result));  // no server: no name formed
  EXPECT_EQ(result, LinkResult::LinkNoServer);
  fake.windows = {"UIPCMAIN"};
  fake.create_fails = true;
  EXPECT_FALSE(link.LinkOpen(0, result));
  EXPECT_EQ(result, LinkResult::LinkNoArea);
  fake.create_fails = false;
  ASSERT_TRUE(link.LinkOpen(0, result));
  // Atom names are compared, not area names: the atom is added before the area is created, so
  // number 2 shows up here although its area was refused. The open without a server took no
  // number.
  EXPECT_EQ(
      fake.atom_names_added,
      (std::vector<std::string>{"FsasmLib:IPC:1F4:1", "FsasmLib:IPC:1F4:2", "FsasmLib:IPC:1F4:3"}));
}

TEST_F(LinkClientTest, NameCounterDoesNotComeRoundAgain) {
  // The counter is raised before it is used, so the first name ends in FFFFFFFF. The next has nine
  // digits, 100000000: a 32-bit counter would have returned to 0 and in time repeated names.
  LinkConnection client(fake, 0xFFFFFFFEu);
  ASSERT_TRUE(client.LinkOpen(0, result));
  client.LinkClose();
  ASSERT_TRUE(client.LinkOpen(0, result));
  EXPECT_EQ(fake.area_names_created,
            (std::vector<std::string>{"FsasmLib:IPC:1F4:FFFFFFFF", "FsasmLib:IPC:1F4:100000000"}));
}

TEST_F(LinkClientTest, ExistingAreaIsNeverJoined) {
  fake.AddForeignArea("FsasmLib:IPC:1F4:1");
  EXPECT_FALSE(link.LinkOpen(0, result));
  EXPECT_EQ(result, LinkResult::LinkNoArea);
  // The fake gives out a handle even for an area that exists already, so the client has to close
  // it, and the atom must go as well.
  EXPECT_TRUE(fake.NothingHeld());
  EXPECT_TRUE(fake.ForeignAreaUntouched("FsasmLib:IPC:1F4:1"));
  EXPECT_EQ(fake.sends, 0);
  ASSERT_TRUE(link.LinkOpen(0, result));  // the next name is free
}

TEST_F(LinkClientTest, SetUpFailuresReleaseWhatWasAcquired) {
  struct Case {
    std::function<void(FakeTransport&)> arrange;
    LinkResult expected;
    bool name_used;
  };
  // Listed in the order in which an open gets to them. The name is formed between registering the
  // message and adding the atom, so only the first two failures leave the counter at 0. Each later
  // one has more to give back.
  const Case cases[] = {
      {[](FakeTransport& f) { f.windows.clear(); }, LinkResult::LinkNoServer, false},
      {[](FakeTransport& f) { f.register_fails = true; }, LinkResult::LinkNoMessage, false},
      {[](FakeTransport& f) { f.atom_fails = true; }, LinkResult::LinkNoAtom, true},
      {[](FakeTransport& f) { f.create_fails = true; }, LinkResult::LinkNoArea, true},
      {[](FakeTransport& f) { f.map_fails = true; }, LinkResult::LinkNoView, true},
      {[](FakeTransport& f) { f.hang = true; }, LinkResult::LinkSendError, true},
      {[](FakeTransport& f) { f.answer = 0; }, LinkResult::LinkBadReply, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.expected));
    FakeTransport server;
    c.arrange(server);
    LinkConnection client(server);
    EXPECT_FALSE(client.LinkOpen(0, result));
    EXPECT_EQ(result, c.expected);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_TRUE(server.NothingHeld());
    EXPECT_EQ(client.NameCounter(), c.name_used ? 1u : 0u);
  }
}

TEST_F(LinkClientTest, CloseReleasesAtomThenViewThenMapping) {
  OpenOrDie();
  link.LinkClose();
  // The whole list is compared, so the open that came before must not have released anything
  // either.
  EXPECT_EQ(fake.releases, (std::vector<std::string>{"atom", "unmap", "close"}));
  EXPECT_TRUE(fake.NothingHeld());
  link.LinkClose();  // closing a closed link does nothing
  EXPECT_EQ(fake.releases.size(), 3u);
}

TEST_F(LinkClientTest, NineSendsWithAPauseAfterEachFailure) {
  struct Case {
    int failing;
    std::uint32_t error;
    bool hang;
    bool ok;
    LinkResult expected;
    int sends;
  };
  // One send and up to eight repeats. Eight failures therefore still succeed at the ninth send,
  // and nine do not. When the sends run out, a last error of 0 gives LinkSendFailed and any other
  // LinkSendError; a hang reports 1460 and so belongs to the second kind.
  const Case cases[] = {
      {8, 5, false, true, LinkResult::LinkOk, 9},
      {9, 0, false, false, LinkResult::LinkSendFailed, 9},
      {9, 5, false, false, LinkResult::LinkSendError, 9},
      {0, 0, true, false, LinkResult::LinkSendError, 9},
      {1, 0, false, true, LinkResult::LinkOk, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.failing << " " << c.error << " " << c.hang);
    OpenOrDie();
    fake.failing_sends = c.failing;
    fake.send_error = c.error;
    fake.hang = c.hang;
    fake.space.SetByte(0x9000, 4);
    std::array<std::byte, 1> push{};
    ASSERT_TRUE(link.LinkRead(0x9000, 1, push, result));
    EXPECT_EQ(link.LinkProcess(result), c.ok);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(fake.sends, c.sends);
    // The last failure is followed by a pause too: nine failures make nine pauses, while eight
    // failures and a success make eight.
    EXPECT_EQ(fake.pauses_ms, std::vector<std::uint32_t>(c.ok ? c.sends - 1 : c.sends, 100));
    EXPECT_EQ(push[0], c.ok ? std::byte{4} : std::byte{0});
    EXPECT_TRUE(link.IsOpen());
    // Cleared before the next case opens the link. `failing_sends` needs no reset, since the nine
    // attempts use up even the largest count.
    fake.hang = false;
    link.LinkClose();
  }
}

// A server that changes what it gives back. Destinations sit between guard bytes; whatever the
// server does, nothing outside a destination changes, and a broken record spoils the exchange.
TEST_F(LinkClientTest, HostileServerNeverGetsWritesOutsideDestinations) {
  constexpr std::size_t kGuard = 16;
  struct Case {
    const char* what;
    std::function<void(std::span<std::byte> area)> tamper;
    LinkResult expected;
    bool first_delivered;
    bool second_delivered;
  };
  // Records: read 0x0D0C size 2 at 0, read 0x9000 size 1 at 18, write 0x9000 size 1 at 35,
  // end marker at 48.
  const Case cases[] = {
      {"unknown kind on the second read", [](auto area) { StoreWord32(area, 18, 9); },
       LinkResult::LinkOk, true, false},
      {"zero kind on the first read", [](auto area) { StoreWord32(area, 0, 0); },
       LinkResult::LinkOk, false, false},
      {"read size enlarged", [](auto area) { StoreWord32(area, 8, 0x7FF0); },
       LinkResult::LinkBadReply, false, false},
      {"read size enlarged past the area", [](auto area) { StoreWord32(area, 26, 0xFFFFFFFF); },
       LinkResult::LinkBadReply, false, false},
      {"read size shrunk", [](auto area) { StoreWord32(area, 8, 1); }, LinkResult::LinkBadReply,
       false, false},
      {"destination pointed elsewhere", [](auto area) { StoreWord32(area, 12, 0x12345678); },
       LinkResult::LinkBadReply, false, false},
      {"destinations swapped",
       [](auto area) {
         // The destination field lies 12 bytes into a read: at 12 for the first, at 18 + 12 = 30
         // for the second.
         StoreWord32(area, 12, 2);
         StoreWord32(area, 30, 1);
       },
       LinkResult::LinkBadReply, false, false},
      {"read turned into a write", [](auto area) { StoreWord32(area, 18, 2); },
       LinkResult::LinkBadReply, false, false},
      {"write turned into a read", [](auto area) { StoreWord32(area, 35, 1); },
       LinkResult::LinkBadReply, false, false},
      {"write size enlarged", [](auto area) { StoreWord32(area, 43, 0x8000); },
       LinkResult::LinkBadReply, false, false},
      {"offset changed", [](auto area) { StoreWord32(area, 4, 0x0D0E); }, LinkResult::LinkBadReply,
       false, false},
      {"end marker and the rest overwritten",
       [](auto area) { std::fill(area.begin() + 48, area.end(), std::byte{0x01}); },
       LinkResult::LinkOk, true, true},
      {"data rooms overwritten",
       [](auto area) {
         // The data of a read follow its 16-byte header: bytes 16 and 17 for the first, byte 34
         // for the second. Headers are checked against what was queued, but data are what the
         // server is asked for, so changed data are delivered as they stand.
         std::fill(area.begin() + 16, area.begin() + 18, std::byte{0xEE});
         area[34] = std::byte{0xEE};
       },
       LinkResult::LinkOk, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenOrDie();
    fake.space.SetWord16(0x0D0C, 0x0020);
    fake.space.SetByte(0x9000, 2);
    // Set after the open, so that the handshake passes unchanged and only the batch below is
    // altered.
    fake.tamper = c.tamper;
    // 16 + 2 + 16 + 1 + 16 = 51 bytes: `lights` at 16 and 17, `push` at 34, and 0x5A everywhere
    // else. The destinations start at zero, so an undelivered read can be told from a guard byte.
    std::array<std::byte, kGuard + 2 + kGuard + 1 + kGuard> memory;
    memory.fill(std::byte{0x5A});
    const auto lights = std::span(memory).subspan(kGuard, 2);
    const auto push = std::span(memory).subspan(kGuard + 2 + kGuard, 1);
    std::fill(lights.begin(), lights.end(), std::byte{0});
    push[0] = std::byte{0};
    const std::array<std::byte, 1> zero{};
    ASSERT_TRUE(link.LinkRead(0x0D0C, 2, lights, result));
    ASSERT_TRUE(link.LinkRead(0x9000, 1, push, result));
    ASSERT_TRUE(link.LinkWrite(0x9000, zero, result));
    EXPECT_EQ(link.LinkProcess(result), c.expected == LinkResult::LinkOk);
    EXPECT_EQ(result, c.expected);
    const bool room_rewritten = std::string(c.what) == "data rooms overwritten";
    // Cases that spoil only the third record, the write, still expect zero in both destinations:
    // no read may be delivered until the whole batch has been checked. An unknown or zero kind is
    // different, as it just ends the walk, and the reads before it count.
    EXPECT_EQ(lights[0], c.first_delivered ? (room_rewritten ? std::byte{0xEE} : std::byte{0x20})
                                           : std::byte{0});
    // 2 is the value from before the write of 0 queued behind this read.
    EXPECT_EQ(push[0], c.second_delivered ? (room_rewritten ? std::byte{0xEE} : std::byte{2})
                                          : std::byte{0});
    for (std::size_t i = 0; i < memory.size(); ++i) {
      const bool inside = (i >= kGuard && i < kGuard + 2) || i == kGuard + 2 + kGuard;
      if (!inside) {
        ASSERT_EQ(memory[i], std::byte{0x5A}) << "guard byte " << i;
      }
    }
    fake.tamper = nullptr;
    link.LinkClose();
  }
}

TEST_F(LinkClientTest, UnknownKindIsClearedInTheArea) {
  OpenOrDie();
  std::span<std::byte> seen;
  fake.tamper = [&](std::span<std::byte> area) {
    StoreWord32(area, 0, 77);
    // Points into the area itself, not at a copy, so it shows what the client does there after the
    // server has finished. It can be read as long as the link stays open and holds the mapping.
    seen = area;
  };
  std::array<std::byte, 2> lights{};
  ASSERT_TRUE(link.LinkRead(0x0D0C, 2, lights, result));
  ASSERT_TRUE(link.LinkProcess(result));
  // The 77 has been replaced by 0, the kind that ends a batch, and the exchange still counts as a
  // success.
  EXPECT_EQ(LoadWord32(seen, 0), 0u);
}

TEST_F(LinkClientTest, ShortDestinationReceivesOnlyItsOwnLength) {
  OpenOrDie();
  fake.space.SetWord32(0x3000, 0x44332211);
  std::array<std::byte, 6> memory;
  memory.fill(std::byte{0x5A});
  // Four bytes are asked for with room for two. The server returns 11 22 33 44, the first two
  // arrive, and the others are dropped without failing the exchange or reaching memory[3].
  ASSERT_TRUE(link.LinkRead(0x3000, 4, std::span(memory).subspan(1, 2), result));
  ASSERT_TRUE(link.LinkProcess(result));
  EXPECT_EQ(memory[0], std::byte{0x5A});
  EXPECT_EQ(memory[1], std::byte{0x11});
  EXPECT_EQ(memory[2], std::byte{0x22});
  EXPECT_EQ(memory[3], std::byte{0x5A});
}

}  // namespace
}  // namespace vestrano
