// The client side of the FSUIPC inter-process interface: one LinkConnection per process, opened
// with a handshake, then batches of read and write requests carried to the server in one message
// exchange each. Platform-free: every system call goes through a LinkTransport.
//
// The shared area belongs to another process too, so nothing read back from it is trusted: each
// queued request is also remembered here (kind, place, size, and for a read where its bytes go),
// and the delivery walk writes only to those remembered destinations, only their own length.
// The 4-byte destination field of a read record holds the record's 1-based place in its batch
// when the read has a destination, 0 when it has none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/link_records.h"
#include "link/link_transport.h"

namespace vestrano {

enum class LinkResult : std::int32_t {
  LinkOk = 0,
  LinkAlreadyOpen = 1,
  LinkNoServer = 2,
  LinkNoMessage = 3,
  LinkNoAtom = 4,
  LinkNoArea = 5,
  LinkNoView = 6,
  LinkBadVersionUipc = 7,
  LinkWrongSimulator = 8,
  LinkNotOpen = 9,
  LinkNothingQueued = 10,
  LinkSendFailed = 11,
  LinkSendError = 12,
  LinkBadReply = 13,
  LinkBadVersionFs98 = 14,
  LinkQueueFull = 15,
};

inline constexpr std::uint32_t LinkVersionOffset = 0x3304;
inline constexpr std::uint32_t LinkSimulatorOffset = 0x3308;
inline constexpr std::uint32_t LinkMarkerOffset = 0x330A;
inline constexpr std::uint32_t LinkLowestVersion = 0x19980005;
inline constexpr std::uint16_t LinkServerMarker = 0xFADE;
inline constexpr std::uint16_t LinkClientMarker = 2002;
inline constexpr std::uint32_t LinkSendTimeoutMs = 2000;
inline constexpr std::uint32_t LinkPauseMs = 100;
inline constexpr int LinkSendTries = 9;
inline constexpr int LinkHandshakePasses = 5;

class LinkConnection {
 public:
  // One thread at a time. The transport must outlive the connection. The name counter starts at
  // name_counter (0 in the program; tests start it elsewhere). It is 64 bits wide so that no area
  // name of this process ever comes round again.
  explicit LinkConnection(LinkTransport& transport, std::uint64_t name_counter = 0);
  // One thread at a time. Releases what an open link holds.
  ~LinkConnection();
  LinkConnection(const LinkConnection&) = delete;
  LinkConnection& operator=(const LinkConnection&) = delete;

  // One thread at a time (callers hold LinkMutex). Finds the server, sets up a fresh shared
  // area and runs the handshake; requested_simulator 0 accepts any simulator.
  bool LinkOpen(std::uint32_t requested_simulator, LinkResult& result);
  // One thread at a time. Queues a read of size bytes at offset. The bytes go to destination
  // (an empty span: dropped) at the next successful LinkProcess; a destination shorter than size
  // receives only its own length. It must stay valid until then.
  bool LinkRead(std::uint32_t offset, std::uint32_t size, std::span<std::byte> destination,
                LinkResult& result);
  // One thread at a time. Queues a write of the source bytes at offset; they are copied now.
  bool LinkWrite(std::uint32_t offset, std::span<const std::byte> source, LinkResult& result);
  // One thread at a time. Sends the queued batch and, when the server answered 1 and gave every
  // record back as queued, delivers the reads. The queue is empty afterwards in every case.
  bool LinkProcess(LinkResult& result);
  // One thread at a time. Releases the atom, the area and the mapping; the name counter stays.
  void LinkClose();

  // One thread at a time. Whether the area is present (the link counts as open).
  bool IsOpen() const { return area_ != nullptr; }
  // One thread at a time. The simulator identifier of the last accepted handshake.
  std::uint32_t SimulatorId() const { return simulator_cell_; }
  // One thread at a time. The name counter (the number in the last area name formed).
  std::uint64_t NameCounter() const { return name_counter_; }

 private:
  struct QueuedRequest {
    std::uint32_t kind;
    std::uint32_t position;  // byte position of the record in the area
    std::uint32_t offset;
    std::uint32_t size;
    std::byte* destination;  // reads only; nullptr for none
    std::size_t destination_size;
  };

  bool Fail(LinkResult code, LinkResult& result);
  bool FailAndClose(LinkResult code, LinkResult& result);
  bool Fits(std::size_t size) const;
  bool RunHandshake(LinkResult& result);
  SendOutcome SendBatch();
  bool BatchCameBackIntact(std::size_t& delivered) const;
  void Deliver(std::size_t count) const;
  void PutWord(std::size_t position, std::uint32_t value);
  std::uint32_t GetWord(std::size_t position) const;

  LinkTransport& transport_;
  ServerWindowRef server_window_ = 0;
  bool found_under_fs98_ = false;
  std::uint32_t message_ = 0;
  std::uint16_t atom_ = 0;
  AreaMappingRef mapping_ = 0;
  std::byte* area_ = nullptr;
  std::size_t next_position_ = 0;
  std::uint64_t name_counter_;
  std::uint32_t version_cell_ = 0;
  std::uint32_t simulator_cell_ = 0;
  std::size_t queued_count_ = 0;
  // One entry per request of the batch; the capacity test admits no more than LinkMaxRequests.
  std::array<QueuedRequest, LinkMaxRequests> queued_{};
};

}  // namespace vestrano
