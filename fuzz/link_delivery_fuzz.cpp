// The link client's capacity test and delivery walk against whatever another process leaves in
// the shared area. An in-memory server accepted the handshake once; then each input queues one
// batch and chooses how the server answers it: the server handles the records properly or not,
// then overwrites the area with the rest of the input from a chosen place, and answers 1.
//
// A batch is either short (up to a dozen reads and writes of up to 40 bytes, destinations shorter
// or longer than their reads) or full: a pattern of tiny reads and writes repeated until the
// capacity test refuses one, then empty writes until it refuses those too, so that the queue
// holds thousands of records, as many as it can.
//
// Every destination sits between guard bytes. Checked on every input: each request is admitted
// exactly when the queued bytes, its size and 16 stay within the queue; no byte outside a
// destination changes; a destination never receives more than its read's size; a failed exchange
// writes no destination; an overwrite that spares the records and the end marker leaves a
// successful exchange that delivers exactly what the server read; the queue is empty afterwards
// and the link stays open. Sanitizers catch the rest.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "link/link_client.h"
#include "link/link_records.h"
#include "link/server_records.h"

namespace {

using vestrano::LinkResult;

constexpr std::byte kGuard{0xA5};
constexpr std::byte kUntouched{0x5A};

// The stretch of the simulator's data space the batches read and write.
constexpr std::uint32_t kWindowOffset = 0x9000;
constexpr std::size_t kWindowBytes = 0x100;

struct BatchShape {
  std::size_t max_requests;
  std::uint32_t max_size;         // request sizes are below this
  std::size_t max_destination;    // destination lengths are below this
  std::size_t guard_bytes;        // between destinations
  std::size_t max_pattern_steps;  // full batches: the pattern repeated
};
constexpr BatchShape kShort{12, 40, 48, 16, 0};
constexpr BatchShape kFull{vestrano::LinkMaxRequests, 4, 4, 2, 8};
constexpr std::uint8_t kFullBatchBit = 0x40;  // in an input's first byte

// One process's worth of platform, in memory. The server side is the real record handling.
class FuzzTransport final : public vestrano::LinkTransport {
 public:
  FuzzTransport() {
    space_.SetWord32(vestrano::LinkVersionOffset, vestrano::LinkLowestVersion);
    space_.SetWord16(vestrano::LinkSimulatorOffset, 7);
    space_.SetWord16(vestrano::LinkMarkerOffset, vestrano::LinkServerMarker);
    space_.SetReadOnly(vestrano::LinkVersionOffset, vestrano::LinkMarkerOffset + 2);
  }

  // What the server does with the next batch: handle it properly while overwrite is empty.
  bool handle_first = false;
  std::size_t overwrite_at = 0;
  std::span<const std::uint8_t> overwrite;

  // The same start for every input: the window holds its pattern, the area is zero.
  void Reset(std::span<const std::byte, kWindowBytes> window) {
    space_.Write(kWindowOffset, window);
    area_.fill(std::byte{0});
    handle_first = false;
    overwrite_at = 0;
    overwrite = {};
  }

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
  std::size_t healthy_at = 0;  // in Batch::healthy_delivery_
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

struct Step {
  std::uint8_t shape = 0;  // bit 0: write; bit 1: the read has a destination; bits 2-7: offset
  std::uint32_t size = 0;
  std::size_t destination_length = 0;
};

// Queues a batch and keeps what a healthy server would do with it. Its storage is kept from
// input to input, so that a full batch costs no allocation.
class Batch {
 public:
  explicit Batch(vestrano::LinkConnection& link)
      : link_(link),
        healthy_delivery_(
            std::max(kShort.max_requests * kShort.max_size, kFull.max_requests * kFull.max_size)) {}

  // `handled`: the server will read the data rooms from its space (else they come back zero).
  void Reset(const BatchShape& shape, bool handled,
             std::span<const std::byte, kWindowBytes> window) {
    shape_ = &shape;
    handled_ = handled;
    const std::size_t arena_bytes =
        shape.guard_bytes + shape.max_requests * (shape.max_destination + shape.guard_bytes);
    arena_.assign(arena_bytes, kGuard);
    expected_arena_.assign(arena_bytes, kGuard);
    next_start_ = shape.guard_bytes;
    reads_.clear();
    healthy_bytes_ = 0;
    queued_bytes_ = 0;
    std::copy(window.begin(), window.end(), model_.begin());
  }

  // Queues one request; checks that the capacity test decided as it should. False when refused.
  bool Queue(const Step& step) {
    const std::uint32_t offset = kWindowOffset + (step.shape >> 2);
    const bool is_write = (step.shape & 1) != 0;
    const bool fits =
        queued_bytes_ + step.size + vestrano::LinkCountedHeaderBytes <= vestrano::LinkQueueBytes;
    LinkResult result{};
    bool admitted = false;
    if (is_write) {
      static constexpr std::array<std::byte, kShort.max_size> kZeros{};
      admitted = link_.LinkWrite(offset, std::span(kZeros).first(step.size), result);
      if (admitted) std::fill_n(model_.begin() + (offset - kWindowOffset), step.size, std::byte{0});
    } else {
      admitted = QueueRead(offset, step, result);
    }
    if (admitted != fits) std::abort();
    if (result != (admitted ? LinkResult::LinkOk : LinkResult::LinkQueueFull)) std::abort();
    if (!admitted) return false;
    queued_bytes_ +=
        (is_write ? vestrano::LinkWriteHeaderBytes : vestrano::LinkReadHeaderBytes) + step.size;
    return true;
  }

  std::size_t QueuedBytes() const { return queued_bytes_; }

  // After the exchange. `healthy`: the server's overwrite spared the records and the end marker,
  // so the exchange must succeed and deliver exactly what the server read. Otherwise a
  // destination may receive anything, but only when the exchange succeeded and only within its
  // read's size.
  void Check(bool delivered, bool healthy) {
    if (healthy && !delivered) std::abort();
    for (const PlannedRead& read : reads_) {
      const std::size_t writable = delivered ? std::min<std::size_t>(read.size, read.length) : 0;
      const auto& source = healthy ? healthy_delivery_ : arena_;
      const std::size_t from = healthy ? read.healthy_at : read.start;
      std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from), writable,
                  expected_arena_.begin() + static_cast<std::ptrdiff_t>(read.start));
    }
    if (std::memcmp(arena_.data(), expected_arena_.data(), arena_.size()) != 0) std::abort();
  }

 private:
  bool QueueRead(std::uint32_t offset, const Step& step, LinkResult& result) {
    const bool has_destination = (step.shape & 2) != 0;
    const PlannedRead read{step.size, next_start_, has_destination ? step.destination_length : 0,
                           healthy_bytes_};
    const std::span<std::byte> destination =
        has_destination ? std::span(arena_).subspan(read.start, read.length)
                        : std::span<std::byte>();
    if (!link_.LinkRead(offset, step.size, destination, result)) return false;
    std::fill(destination.begin(), destination.end(), kUntouched);
    std::fill_n(expected_arena_.begin() + static_cast<std::ptrdiff_t>(read.start), read.length,
                kUntouched);
    const auto into = healthy_delivery_.begin() + static_cast<std::ptrdiff_t>(healthy_bytes_);
    if (handled_) {
      std::copy_n(model_.begin() + (offset - kWindowOffset), step.size, into);
    } else {
      std::fill_n(into, step.size, std::byte{0});
    }
    healthy_bytes_ += step.size;
    next_start_ += read.length + shape_->guard_bytes;
    reads_.push_back(read);
    return true;
  }

  vestrano::LinkConnection& link_;
  const BatchShape* shape_ = &kShort;
  bool handled_ = false;
  std::vector<std::byte> arena_;           // every destination, with guards between them
  std::vector<std::byte> expected_arena_;  // what the arena must hold after the exchange
  std::size_t next_start_ = 0;
  std::vector<PlannedRead> reads_;
  std::vector<std::byte> healthy_delivery_;  // each read's bytes from a healthy exchange
  std::size_t healthy_bytes_ = 0;
  std::size_t queued_bytes_ = 0;
  std::array<std::byte, kWindowBytes> model_{};  // the window as the server will see it, in order
};

// The transport and a link opened on it, kept from input to input: every input leaves the link
// open with an empty queue (checked), so each starts from the same state.
struct Harness {
  Harness() {
    for (std::size_t i = 0; i < kWindowBytes; ++i) window[i] = static_cast<std::byte>(i);
    LinkResult result{};
    if (!link.LinkOpen(0, result)) std::abort();  // the healthy handshake must pass
  }

  std::array<std::byte, kWindowBytes> window{};
  FuzzTransport transport;
  vestrano::LinkConnection link{transport};
  Batch batch{link};
};

Step ReadStep(Input& input, const BatchShape& shape) {
  Step step;
  step.shape = input.Byte();
  step.size = input.Byte() % shape.max_size;
  if ((step.shape & 3) == 2) step.destination_length = input.Byte() % shape.max_destination;
  return step;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

// A full batch costs about a hundred times a short one, and full inputs are a large share of the
// corpus, so left alone they would take nine tenths of the time. Most mutations of a full input
// therefore come out short: full batches still run about once in forty executions (far more
// than the table's faults need), and the rest of the time explores the server's answers.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  if (size > 0 && (data[0] & kFullBatchBit) != 0 && seed % 4 != 0) data[0] &= ~kFullBatchBit;
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  Input input({data, size});
  harness.transport.Reset(harness.window);

  // Mode: bit 7 the server handles the records before it overwrites; bit 6 a full batch; the low
  // bits the number of requests (short) or pattern steps (full).
  const std::uint8_t mode = input.Byte();
  const bool full = (mode & kFullBatchBit) != 0;
  const bool handled = (mode & 0x80) != 0;
  const BatchShape& shape = full ? kFull : kShort;
  Batch& batch = harness.batch;
  batch.Reset(shape, handled, harness.window);
  if (full) {
    std::array<Step, kFull.max_pattern_steps> pattern;
    const std::size_t steps = 1 + (mode & 0x07);
    for (std::size_t i = 0; i < steps; ++i) pattern[i] = ReadStep(input, shape);
    for (std::size_t i = 0; batch.Queue(pattern[i % steps]); ++i) {
    }
    while (batch.Queue(Step{0x01, 0, 0})) {  // empty writes to the last byte the test admits
    }
  } else {
    const std::size_t request_count = 1 + (mode & 0x0F) % kShort.max_requests;
    for (std::size_t i = 0; i < request_count; ++i) {
      if (!batch.Queue(ReadStep(input, shape))) std::abort();  // a short batch always fits
    }
  }

  harness.transport.handle_first = handled;
  const std::uint8_t at_high = input.Byte();
  harness.transport.overwrite_at = (static_cast<std::size_t>(at_high) << 8 | input.Byte()) % 0x8000;
  harness.transport.overwrite = input.Rest();
  if (harness.transport.overwrite.empty()) {
    static constexpr std::uint8_t kZero[4] = {};
    harness.transport.overwrite = kZero;  // the server always writes something into the area
  }
  const bool spares_batch =
      harness.transport.overwrite_at >= batch.QueuedBytes() + vestrano::LinkEndMarkerBytes;

  LinkResult result{};
  const bool delivered = harness.link.LinkProcess(result);
  batch.Check(delivered, spares_batch);

  // The queue is empty whatever happened; the link stays open.
  if (harness.link.LinkProcess(result) || result != LinkResult::LinkNothingQueued ||
      !harness.link.IsOpen()) {
    std::abort();
  }
  return 0;
}
