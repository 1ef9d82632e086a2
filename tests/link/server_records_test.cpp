// The server side of a batch: records handled in order, strictly inside the area.
#include "link/server_records.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "link/local_endpoint.h"

namespace vestrano {
namespace {

// Lays out a batch byte by byte behind a cursor, in a zero-filled area of fixed size. Put is
// checked and throws past the end, so a test cannot overrun its own area.
class Area {
 public:
  explicit Area(std::size_t size) : bytes_(size) {}
  Area& Word(std::uint32_t value) {
    // Low byte first: 0x9000 becomes 00 90 00 00.
    for (int i = 0; i < 4; ++i) Put(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  Area& Put(std::uint8_t value) {
    bytes_.at(at_++) = std::byte{value};
    return *this;
  }
  Area& Skip(std::size_t count) {
    // Moves the cursor and leaves the bytes zero, as room for data the server fills in.
    at_ += count;
    return *this;
  }
  std::span<std::byte> Span() { return bytes_; }
  std::byte At(std::size_t i) const { return bytes_[i]; }

 private:
  std::vector<std::byte> bytes_;
  std::size_t at_ = 0;
};

TEST(ServerRecordsTest, HandlesReadsAndWritesInOrder) {
  OffsetSpace space;
  space.SetByte(0x9000, 3);
  Area area(64);
  // A read is four words, kind 1, offset, size and a destination, then room for the data: 17 bytes
  // here. A write is kind 2, offset and size, then its data: 13 bytes.
  area.Word(1).Word(0x9000).Word(1).Word(1).Skip(1);  // read -> 3
  area.Word(2).Word(0x9000).Word(1).Put(0);           // write 0
  area.Word(1).Word(0x9000).Word(1).Word(0).Skip(1);  // read -> 0
  area.Word(0);
  const BatchOutcome outcome = HandleRecords(area.Span(), space);
  EXPECT_TRUE(outcome.well_formed);
  EXPECT_EQ(outcome.reads, 2u);
  EXPECT_EQ(outcome.writes, 1u);
  EXPECT_EQ(area.At(16), std::byte{3});
  // The second read starts after 17 + 13 bytes and has its data 16 further on, at 46.
  EXPECT_EQ(area.At(17 + 13 + 16), std::byte{0});
  EXPECT_EQ(AnswerFor(outcome), 1u);
}

TEST(ServerRecordsTest, StopsAtRecordsThatLeaveTheArea) {
  struct Case {
    const char* what;
    std::function<void(Area&)> fill;
    std::uint32_t handled;
  };
  // In 64 bytes a read has room for 64 - 16 = 48 bytes of data and a write for 64 - 12 = 52, so 49
  // and 53 are one too many. 0xFFFFFFFF would wrap if added to a position in 32 bits. The write of
  // 40 ends at 52 and leaves 12 bytes, too few for a read's header. The write of 52 fits exactly,
  // leaving no room for the end marker.
  const Case cases[] = {
      {"read data past the end", [](Area& a) { a.Word(1).Word(0).Word(49).Word(0); }, 0},
      {"huge read size", [](Area& a) { a.Word(1).Word(0).Word(0xFFFFFFFF).Word(0); }, 0},
      {"write data past the end", [](Area& a) { a.Word(2).Word(0).Word(53).Put(1); }, 0},
      {"header past the end", [](Area& a) { a.Word(2).Word(0).Word(40).Skip(40).Word(1).Word(0); },
       1},
      {"unknown kind", [](Area& a) { a.Word(7); }, 0},
      {"no end marker", [](Area& a) { a.Word(2).Word(0x100).Word(52); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OffsetSpace space;
    Area area(64);
    c.fill(area);
    const BatchOutcome outcome = HandleRecords(area.Span(), space);
    EXPECT_FALSE(outcome.well_formed);
    // Records before the bad one have been carried out and counted, yet the batch as a whole is
    // answered 0.
    EXPECT_EQ(outcome.reads + outcome.writes, c.handled);
    EXPECT_EQ(AnswerFor(outcome), 0u);
  }
}

TEST(ServerRecordsTest, OffsetsOutsideTheSpaceReadZeroAndDropWrites) {
  OffsetSpace space;
  space.SetByte(0xFFFF, 0x42);
  std::array<std::byte, 4> out;
  // Filled with something other than zero, so that zeros afterwards must come from Read.
  out.fill(std::byte{0x77});
  space.Read(0xFFFF, out);
  EXPECT_EQ(out[0], std::byte{0x42});
  EXPECT_EQ(out[1], std::byte{0});
  // Adding 1 to this offset in 32 bits gives 0, which must not lead back into the space.
  space.Read(0xFFFFFFFF, out);
  EXPECT_EQ(out[0], std::byte{0});
  const std::array<std::byte, 4> in = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
  space.Write(0xFFFE, in);
  // Bytes 1 and 2 land on the last two offsets, low byte first; 3 and 4 fall outside.
  EXPECT_EQ(space.Word16(0xFFFE), 0x0201);
  space.WriteFromClient(0xFFFFFFFE, in);  // nothing to check but that it stays inside
}

TEST(ServerRecordsTest, ClientsCannotWriteTheReadOnlyRange) {
  OffsetSpace space;
  space.SetWord16(0x330A, 0xFADE);
  space.SetReadOnly(0x3304, 0x330C);
  const std::array<std::byte, 4> in = {std::byte{0xD2}, std::byte{0x07}, std::byte{5},
                                       std::byte{6}};
  // The write straddles the end of the range, which excludes 0x330C itself. Protection works byte
  // by byte: D2 07 is dropped at 0x330A, while 05 06 arrives at 0x330C and reads as 0x0605.
  space.WriteFromClient(0x330A, in);
  EXPECT_EQ(space.Word16(0x330A), 0xFADE);
  EXPECT_EQ(space.Word16(0x330C), 0x0605);
}

TEST(LocalEndpointTest, AreaNamesAPeerAccepts) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // The refused names differ from an accepted one by lower-case hex, a leading zero, an empty or
  // missing part, something added at the end, or a slash in front.
  const Case cases[] = {
      {"FsasmLib:IPC:1F4:1", true},       {"FsasmLib:IPC:1F4:100000000", true},
      {"FsasmLib:IPC:1f4:1", false},      {"FsasmLib:IPC:01F4:1", false},
      {"FsasmLib:IPC:1F4:", false},       {"FsasmLib:IPC::1", false},
      {"FsasmLib:IPC:1F4:1/../x", false}, {"FsasmLib:IPC:1F4:1:2", false},
      {"/FsasmLib:IPC:1F4:1", false},     {"FsasmLib:IPC:1F4", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAreaName(c.text), c.accepted) << c.text;
  }
  EXPECT_NE(MessageNumberFor("FsasmLib:IPC"), 0u);
  // The same name has to give the same number each time, and not 0.
  EXPECT_EQ(MessageNumberFor("FsasmLib:IPC"), MessageNumberFor("FsasmLib:IPC"));
}

}  // namespace
}  // namespace vestrano
