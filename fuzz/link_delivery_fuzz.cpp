// The link client's delivery walk against whatever another process leaves in the shared area.
// A healthy in-memory server completes the handshake; then the input chooses a batch (reads with
// and without destinations, destinations shorter or longer than their reads, writes) and how the
// server answers it: the server overwrites the area with the rest of the input, either from its
// start, or at a chosen place after handling the records properly, and answers 1.
//
// Every destination sits between guard bytes. Checked on every input: no byte outside a
// destination changes, a destination never receives more than its read's size, a failed exchange
// writes no destination, and the queue is empty afterwards. Sanitizers catch the rest.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "link/link_client.h"
#include "link/server_records.h"

namespace {

using vestrano::LinkResult;

constexpr std::byte kGuard{0xA5};
constexpr std::byte kUntouched{0x5A};
constexpr std::size_t kGuardBytes = 16;
constexpr std::size_t kMaxRequests = 12;
constexpr std::size_t kMaxDestination = 48;

// One process's worth of platform, in memory. The server side is the real record handling.
class FuzzTransport final : public vestrano::LinkTransport {
 public:
  FuzzTransport() {
    space_.SetWord32(vestrano::LinkVersionOffset, vestrano::LinkLowestVersion);
    space_.SetWord16(vestrano::LinkSimulatorOffset, 7);
    space_.SetWord16(vestrano::LinkMarkerOffset, vestrano::LinkServerMarker);
    space_.SetReadOnly(vestrano::LinkVersionOffset, vestrano::LinkMarkerOffset + 2);
    for (std::uint32_t i = 0; i < 0x100; ++i)
      space_.SetByte(0x9000 + i, static_cast<std::uint8_t>(i));
  }

  // What the server does with the next batches: nothing special while empty.
  bool handle_first = false;
  std::size_t overwrite_at = 0;
  std::span<const std::uint8_t> overwrite;

  vestrano::ServerWindowRef FindServerWindow(std::string_view window_class) override {
    return window_class == "UIPCMAIN" ? 1 : 0;
  }
  std::uint32_t RegisterMessage(std::string_view) override { return 0xC0DE; }
  std::uint32_t ProcessId() override { return 1; }
  std::uint16_t AddAtom(std::string_view) override { return 0xC001; }
  void DeleteAtom(std::uint16_t) override {}
  vestrano::AreaCreation CreateArea(std::string_view) override { return {1, false}; }
  std::byte* MapArea(vestrano::AreaMappingRef) override { return area_.data(); }
  void UnmapArea(std::byte*) override {}
  void CloseArea(vestrano::AreaMappingRef) override {}
  void Pause(std::uint32_t) override {}

  vestrano::SendOutcome SendToServer(vestrano::ServerWindowRef, std::uint32_t, std::uint16_t,
                                     std::uint32_t) override {
    if (overwrite.empty() || handle_first) {
      const vestrano::BatchOutcome outcome = vestrano::HandleRecords(area_, space_);
      if (overwrite.empty()) return {true, vestrano::AnswerFor(outcome), 0};
    }
    const std::size_t at = std::min(overwrite_at, area_.size());
    const std::size_t count = std::min(overwrite.size(), area_.size() - at);
    std::memcpy(area_.data() + at, overwrite.data(), count);
    return {true, 1, 0};
  }

 private:
  vestrano::OffsetSpace space_;
  std::array<std::byte, vestrano::LinkAreaBytes> area_{};
};

struct PlannedRead {
  std::uint32_t size = 0;
  std::size_t start = 0;  // in the arena; the destination's first byte
  std::size_t length = 0;
  bool has_destination = false;
};

class Input {
 public:
  explicit Input(std::span<const std::uint8_t> data) : data_(data) {}
  std::uint8_t Byte() {
    if (data_.empty()) return 0;
    const std::uint8_t b = data_.front();
    data_ = data_.subspan(1);
    return b;
  }
  std::span<const std::uint8_t> Rest() const { return data_; }

 private:
  std::span<const std::uint8_t> data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input({data, size});
  FuzzTransport transport;
  auto link = std::make_unique<vestrano::LinkConnection>(transport);
  LinkResult result{};
  if (!link->LinkOpen(0, result)) std::abort();  // the healthy handshake must pass

  const std::uint8_t mode = input.Byte();
  const std::size_t request_count = 1 + (mode & 0x0F) % kMaxRequests;
  transport.handle_first = (mode & 0x80) != 0;

  // Room for every destination with guards between them, laid out before anything is queued so
  // that the spans stay valid.
  std::vector<std::byte> arena(kGuardBytes + kMaxRequests * (kMaxDestination + kGuardBytes),
                               kGuard);
  std::size_t next_start = kGuardBytes;
  std::vector<PlannedRead> reads;
  for (std::size_t i = 0; i < request_count; ++i) {
    const std::uint8_t shape = input.Byte();
    const std::uint32_t request_size = input.Byte() % 40;
    if ((shape & 1) != 0) {
      const std::array<std::byte, 40> source{};
      if (!link->LinkWrite(0x9000 + (shape >> 2), std::span(source).first(request_size), result)) {
        std::abort();
      }
      continue;
    }
    const bool has_destination = (shape & 2) != 0;
    PlannedRead read{request_size, next_start,
                     has_destination ? input.Byte() % kMaxDestination : 0u, has_destination};
    std::fill_n(arena.begin() + static_cast<std::ptrdiff_t>(read.start), read.length, kUntouched);
    next_start += read.length + kGuardBytes;
    reads.push_back(read);
    const std::span<std::byte> destination = has_destination
                                                 ? std::span(arena).subspan(read.start, read.length)
                                                 : std::span<std::byte>();
    if (!link->LinkRead(0x9000 + (shape >> 2), request_size, destination, result)) std::abort();
  }
  const std::uint8_t at_high = input.Byte();
  transport.overwrite_at = (static_cast<std::size_t>(at_high) << 8 | input.Byte()) % 0x8000;
  transport.overwrite = input.Rest();
  if (transport.overwrite.empty()) {
    static constexpr std::uint8_t kZero[4] = {};
    transport.overwrite = kZero;  // always a hostile answer, never the healthy one
  }

  const bool delivered = link->LinkProcess(result);

  // Guards hold everywhere; a destination gets at most its read's size, and nothing at all
  // when the exchange failed.
  std::size_t position = 0;
  for (const PlannedRead& read : reads) {
    for (; position < read.start; ++position) {
      if (arena[position] != kGuard) std::abort();
    }
    const std::size_t writable = delivered ? std::min<std::size_t>(read.size, read.length) : 0;
    for (std::size_t i = writable; i < read.length; ++i) {
      if (arena[read.start + i] != kUntouched) std::abort();
    }
    position = read.start + read.length;
  }
  for (; position < arena.size(); ++position) {
    if (arena[position] != kGuard) std::abort();
  }
  // The queue is empty whatever happened; the link stays open.
  if (link->LinkProcess(result) || result != LinkResult::LinkNothingQueued) std::abort();
  return 0;
}
