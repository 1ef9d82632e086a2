// The server side of a request batch: what the simulator peer (tools/simpeer) and the tests'
// fake server do with a shared area a client handed them. The area's bytes come from another
// process, so every record is checked against the area's bounds before it is touched, and each
// header field is read once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vestrano {

// The simulator's data space as the peer holds it: 64 KiB addressed by offset. Bytes outside it
// read as zero and writes outside it are dropped.
class OffsetSpace {
 public:
  static constexpr std::size_t Bytes = 0x10000;

  // Caller's thread only (the peer serialises access).
  void Read(std::uint32_t offset, std::span<std::byte> out) const;
  void Write(std::uint32_t offset, std::span<const std::byte> in);
  std::uint8_t Byte(std::uint32_t offset) const;
  std::uint16_t Word16(std::uint32_t offset) const;
  std::uint32_t Word32(std::uint32_t offset) const;
  void SetByte(std::uint32_t offset, std::uint8_t value);
  void SetWord16(std::uint32_t offset, std::uint16_t value);
  void SetWord32(std::uint32_t offset, std::uint32_t value);

  // Offsets [begin, end) that clients cannot write (a peer keeps its handshake values there).
  void SetReadOnly(std::uint32_t begin, std::uint32_t end);
  // A client's write: like Write, but bytes in the read-only range keep their value.
  void WriteFromClient(std::uint32_t offset, std::span<const std::byte> in);

 private:
  std::array<std::byte, Bytes> bytes_{};
  std::uint32_t read_only_begin_ = 0;
  std::uint32_t read_only_end_ = 0;
};

struct BatchOutcome {
  bool well_formed = false;  // the walk met an end marker inside the area
  std::uint32_t reads = 0;
  std::uint32_t writes = 0;
};

// Caller's thread only. Handles the records of the area in order up to the end marker: fills each
// read's data room from the space and applies each write to it. Stops at the first record that is
// of an unknown kind or would reach past the area; the records before it stay handled.
BatchOutcome HandleRecords(std::span<std::byte> area, OffsetSpace& space);

// Any thread. The answer a peer gives for a batch: 1 when it was well formed, 0 otherwise.
inline std::uint32_t AnswerFor(const BatchOutcome& outcome) { return outcome.well_formed ? 1 : 0; }

}  // namespace vestrano
