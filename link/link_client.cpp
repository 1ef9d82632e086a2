// The FSUIPC client protocol over a LinkTransport. See link_client.h for what is trusted and what
// is not; everything that touches the shared area goes through positions this side computed.
#include "link/link_client.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace vestrano {
namespace {

// LinkOpen tries the primary class first and the fallback when that finds no window. Which one
// matched later chooses between the two bad-version results.
constexpr std::string_view kPrimaryClass = "UIPCMAIN";
constexpr std::string_view kFallbackClass = "FS98MAIN";
// The name format in LinkOpen spells out this same text on its own, so changing the constant
// leaves atom and area names as they are.
constexpr std::string_view kMessageText = "FsasmLib:IPC";

}  // namespace

// LinkOpen raises the counter before using it, so the first name carries name_counter + 1. The
// transport must outlive the connection, because the destructor still releases through it.
LinkConnection::LinkConnection(LinkTransport& transport, std::uint64_t name_counter)
    : transport_(transport), name_counter_(name_counter) {}

LinkConnection::~LinkConnection() { LinkClose(); }

// Leaves the connection as it is: after a refused request or a failed exchange the link stays
// open.
bool LinkConnection::Fail(LinkResult code, LinkResult& result) {
  result = code;
  return false;
}

// The code is taken by value, so RunHandshake can pass `result` as both arguments.
bool LinkConnection::FailAndClose(LinkResult code, LinkResult& result) {
  LinkClose();
  return Fail(code, result);
}

void LinkConnection::PutWord(std::size_t position, std::uint32_t value) {
  StoreWord32(std::span(area_, LinkAreaBytes), position, value);
}

std::uint32_t LinkConnection::GetWord(std::size_t position) const {
  return LoadWord32(std::span(area_, LinkAreaBytes), position);
}

// Acquires window, message, atom, area and view in that order, then runs the handshake through the
// ordinary queue. From the atom on, each failure goes through LinkClose, which releases whatever
// had been acquired by then.
bool LinkConnection::LinkOpen(std::uint32_t requested_simulator, LinkResult& result) {
  if (IsOpen()) return Fail(LinkResult::LinkAlreadyOpen, result);
  // RunHandshake stops as soon as both cells are nonzero; values left from an earlier opening
  // would end it before anything was sent.
  version_cell_ = 0;
  simulator_cell_ = 0;

  found_under_fs98_ = false;
  server_window_ = transport_.FindServerWindow(kPrimaryClass);
  if (server_window_ == 0) {
    server_window_ = transport_.FindServerWindow(kFallbackClass);
    found_under_fs98_ = true;
  }
  if (server_window_ == 0) return Fail(LinkResult::LinkNoServer, result);

  message_ = transport_.RegisterMessage(kMessageText);
  if (message_ == 0) {
    server_window_ = 0;
    return Fail(LinkResult::LinkNoMessage, result);
  }

  // A 64-bit counter: the names of this process never come round again.
  ++name_counter_;
  // The longest name is 13 characters of prefix, 8 hex digits, a colon and 16 hex digits: 38, so
  // nothing is cut off. Process 0x1A2B with counter 1 gives "FsasmLib:IPC:1A2B:1".
  char name[64];
  const int length = std::snprintf(name, sizeof name, "FsasmLib:IPC:%X:%" PRIX64,
                                   static_cast<unsigned>(transport_.ProcessId()), name_counter_);
  const std::string_view name_text(name, static_cast<std::size_t>(length));

  // Atom and area share one name; SendBatch passes the atom with each message.
  atom_ = transport_.AddAtom(name_text);
  if (atom_ == 0) return FailAndClose(LinkResult::LinkNoAtom, result);

  const AreaCreation creation = transport_.CreateArea(name_text);
  // Stored before the test so that LinkClose also closes an area refused because it already
  // existed.
  mapping_ = creation.mapping;
  if (mapping_ == 0 || creation.already_existed) {
    return FailAndClose(LinkResult::LinkNoArea, result);
  }
  area_ = transport_.MapArea(mapping_);
  if (area_ == nullptr) return FailAndClose(LinkResult::LinkNoView, result);
  // LinkClose does not empty the queue, so requests left from an earlier link are dropped here,
  // before the handshake queues its own.
  next_position_ = 0;
  queued_count_ = 0;

  if (!RunHandshake(result)) return false;

  // RunHandshake also returns true when its passes run out with a cell still zero, so the verdict
  // on the server falls here. The upper half of the simulator cell must hold the server's marker.
  const bool accepted =
      version_cell_ >= LinkLowestVersion && (simulator_cell_ >> 16) == LinkServerMarker;
  if (!accepted) {
    return FailAndClose(
        found_under_fs98_ ? LinkResult::LinkBadVersionFs98 : LinkResult::LinkBadVersionUipc,
        result);
  }
  // Keeps the simulator number alone, for the comparison below; a request of 0 accepts whichever
  // simulator answers.
  simulator_cell_ &= 0xFFFF;
  if (requested_simulator != 0 && requested_simulator != simulator_cell_) {
    return FailAndClose(LinkResult::LinkWrongSimulator, result);
  }
  result = LinkResult::LinkOk;
  return true;
}

bool LinkConnection::RunHandshake(LinkResult& result) {
  std::array<std::byte, 4> version{};
  std::array<std::byte, 4> simulator{};
  std::array<std::byte, 2> marker{};
  StoreWord16(marker, 0, LinkClientMarker);
  for (int pass = 1; pass <= LinkHandshakePasses; ++pass) {
    if (version_cell_ != 0 && simulator_cell_ != 0) break;
    // The chain stops at the first failure, leaving its code in `result`. The marker is written on
    // the first pass; later passes just read again.
    if (!LinkRead(LinkVersionOffset, 4, version, result) ||
        !LinkRead(LinkSimulatorOffset, 4, simulator, result) ||
        (pass == 1 && !LinkWrite(LinkMarkerOffset, marker, result)) || !LinkProcess(result)) {
      return FailAndClose(result, result);
    }
    // Delivery goes to these locals only after a successful exchange.
    version_cell_ = LoadWord32(version, 0);
    simulator_cell_ = LoadWord32(simulator, 0);
    transport_.Pause(LinkPauseMs);
  }
  return true;
}

// Reads and writes are charged the same 16 header bytes, and an exact fit is admitted: at position
// 100, a request of 40 needs a queue of at least 156.
bool LinkConnection::Fits(std::size_t size) const {
  // next_position_ never exceeds LinkQueueBytes, so this cannot wrap for any 32-bit size.
  return static_cast<std::uint64_t>(next_position_) + size + LinkCountedHeaderBytes <=
         LinkQueueBytes;
}

// Only queues: the destination is filled by a later LinkProcess, so its memory must stay valid
// until then.
bool LinkConnection::LinkRead(std::uint32_t offset, std::uint32_t size,
                              std::span<std::byte> destination, LinkResult& result) {
  if (!IsOpen()) return Fail(LinkResult::LinkNotOpen, result);
  if (!Fits(size)) return Fail(LinkResult::LinkQueueFull, result);
  const bool has_destination = destination.data() != nullptr;
  QueuedRequest& request = queued_[queued_count_];
  // This private copy is what the returned headers are compared with and what delivery goes by,
  // since the server can change the area.
  request = QueuedRequest{RequestRead,
                          static_cast<std::uint32_t>(next_position_),
                          offset,
                          size,
                          has_destination ? destination.data() : nullptr,
                          has_destination ? destination.size() : 0};
  ++queued_count_;
  PutWord(next_position_ + RecordKindAt, RequestRead);
  PutWord(next_position_ + RecordOffsetAt, offset);
  PutWord(next_position_ + RecordSizeAt, size);
  // The count is already raised, so the first request writes 1, and 0 is left to mean no
  // destination. The caller's address stays out of the area.
  PutWord(next_position_ + ReadDestinationAt,
          has_destination ? static_cast<std::uint32_t>(queued_count_) : 0);
  // Room the server leaves unfilled is delivered as zeros, not as bytes of an earlier batch.
  std::memset(area_ + next_position_ + LinkReadHeaderBytes, 0, size);
  next_position_ += LinkReadHeaderBytes + size;
  result = LinkResult::LinkOk;
  return true;
}

// The source is copied at once, so the caller may reuse it on return.
bool LinkConnection::LinkWrite(std::uint32_t offset, std::span<const std::byte> source,
                               LinkResult& result) {
  if (!IsOpen()) return Fail(LinkResult::LinkNotOpen, result);
  if (!Fits(source.size())) return Fail(LinkResult::LinkQueueFull, result);
  const auto size = static_cast<std::uint32_t>(source.size());
  queued_[queued_count_] = QueuedRequest{
      RequestWrite, static_cast<std::uint32_t>(next_position_), offset, size, nullptr, 0};
  ++queued_count_;
  PutWord(next_position_ + RecordKindAt, RequestWrite);
  PutWord(next_position_ + RecordOffsetAt, offset);
  PutWord(next_position_ + RecordSizeAt, size);
  // An empty span may have a null pointer, which memcpy does not allow even for zero bytes.
  if (size != 0) std::memcpy(area_ + next_position_ + LinkWriteHeaderBytes, source.data(), size);
  next_position_ += LinkWriteHeaderBytes + size;
  result = LinkResult::LinkOk;
  return true;
}

// Repeats until the message gets through, whatever the reply says; after the last try the caller
// gets that try's error.
SendOutcome LinkConnection::SendBatch() {
  SendOutcome outcome;
  for (int send = 1; send <= LinkSendTries; ++send) {
    outcome = transport_.SendToServer(server_window_, message_, atom_, LinkSendTimeoutMs);
    if (outcome.ok) return outcome;
    transport_.Pause(LinkPauseMs);
  }
  return outcome;
}

bool LinkConnection::LinkProcess(LinkResult& result) {
  if (!IsOpen()) return Fail(LinkResult::LinkNotOpen, result);
  if (next_position_ == 0) return Fail(LinkResult::LinkNothingQueued, result);
  // A zero kind after the last record marks the end of the batch.
  PutWord(next_position_, 0);
  // Emptied before sending, so every failure below still leaves an empty queue. The records
  // themselves stay in place for the check and the delivery.
  next_position_ = 0;
  const std::size_t batch_count = queued_count_;
  queued_count_ = 0;

  const SendOutcome outcome = SendBatch();
  if (!outcome.ok) {
    return Fail(outcome.last_error != 0 ? LinkResult::LinkSendError : LinkResult::LinkSendFailed,
                result);
  }
  if (outcome.reply != 1) return Fail(LinkResult::LinkBadReply, result);

  std::size_t delivered = batch_count;
  // All headers are checked before the first byte is delivered, so a broken batch leaves every
  // destination untouched.
  if (!BatchCameBackIntact(delivered)) return Fail(LinkResult::LinkBadReply, result);
  Deliver(delivered);
  result = LinkResult::LinkOk;
  return true;
}

// Checks the headers the server gave back against what was queued, record by record. A zero kind
// ends the walk; any other unknown kind is cleared and ends it too, and the records before it are
// still delivered. A record whose kind, offset, size or destination field differs from what was
// queued means the server broke the exchange: nothing is delivered. `delivered` receives the
// number of records the walk covered.
bool LinkConnection::BatchCameBackIntact(std::size_t& delivered) const {
  for (std::size_t i = 0; i < delivered; ++i) {
    const QueuedRequest& request = queued_[i];
    const std::uint32_t kind = GetWord(request.position + RecordKindAt);
    if (kind == 0) {
      // If the second of three records has kind zero, this gives 1 and just the first is
      // delivered.
      delivered = i;
      return true;
    }
    if (kind != RequestRead && kind != RequestWrite) {
      StoreWord32(std::span(area_, LinkAreaBytes), request.position + RecordKindAt, 0);
      delivered = i;
      return true;
    }
    const std::uint32_t expected_reference =
        request.destination != nullptr ? static_cast<std::uint32_t>(i + 1) : 0;
    // Write records have no destination field, so it is compared for reads alone.
    const bool intact = kind == request.kind &&
                        GetWord(request.position + RecordOffsetAt) == request.offset &&
                        GetWord(request.position + RecordSizeAt) == request.size &&
                        (kind == RequestWrite ||
                         GetWord(request.position + ReadDestinationAt) == expected_reference);
    if (!intact) return false;
  }
  return true;
}

void LinkConnection::Deliver(std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i) {
    const QueuedRequest& request = queued_[i];
    if (request.kind != RequestRead || request.destination == nullptr) continue;
    // A read of 8 fills a 4-byte destination with its first 4 bytes, and leaves the last 4 of a
    // 12-byte one unchanged.
    const std::size_t bytes = std::min<std::size_t>(request.size, request.destination_size);
    if (bytes != 0) {
      std::memcpy(request.destination, area_ + request.position + LinkReadHeaderBytes, bytes);
    }
  }
}

// Each handle is tested and then cleared, so this works after a partial opening and when called
// twice. The view is unmapped before its mapping is closed.
void LinkConnection::LinkClose() {
  server_window_ = 0;
  message_ = 0;
  if (atom_ != 0) {
    transport_.DeleteAtom(atom_);
    atom_ = 0;
  }
  if (area_ != nullptr) {
    transport_.UnmapArea(area_);
    area_ = nullptr;
  }
  if (mapping_ != 0) {
    transport_.CloseArea(mapping_);
    mapping_ = 0;
  }
}

}  // namespace vestrano
