/*
 * Walks a client's batch of records in place and carries each one out against a flat byte store.
 * HandleRecords checks a header against what is left of the area, then passes its data room to
 * Read or WriteFromClient, so the bytes read land inside the request itself. The byte and word
 * accessors go through the bulk Read and Write and inherit their clipping at the end of the space.
 * Only WriteFromClient honours the read-only range; Write and the setters pass over it.
 */
#include "link/server_records.h"

#include <algorithm>
#include <cstring>

#include "link/link_records.h"

namespace vestrano {

void OffsetSpace::Read(std::uint32_t offset, std::span<std::byte> out) const {
  // Zeroed first, so whatever lies past the end reads as 0: four bytes at 0xFFFE give two stored
  // bytes and two zeros.
  std::fill(out.begin(), out.end(), std::byte{0});
  if (offset >= Bytes) return;
  const std::size_t count = std::min<std::size_t>(out.size(), Bytes - offset);
  std::memcpy(out.data(), bytes_.data() + offset, count);
}

void OffsetSpace::Write(std::uint32_t offset, std::span<const std::byte> in) {
  if (offset >= Bytes) return;
  const std::size_t count = std::min<std::size_t>(in.size(), Bytes - offset);
  if (count != 0) std::memcpy(bytes_.data() + offset, in.data(), count);
}

void OffsetSpace::SetReadOnly(std::uint32_t begin, std::uint32_t end) {
  read_only_begin_ = begin;
  read_only_end_ = end;
}

void OffsetSpace::WriteFromClient(std::uint32_t offset, std::span<const std::byte> in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Summed in 64 bits: in 32, offset 0xFFFFFFFF plus 1 would wrap to 0 and write at the start of
    // the space.
    const std::uint64_t at = static_cast<std::uint64_t>(offset) + i;
    if (at >= Bytes) return;
    if (at >= read_only_begin_ && at < read_only_end_) continue;
    bytes_[at] = in[i];
  }
}

std::uint8_t OffsetSpace::Byte(std::uint32_t offset) const {
  std::array<std::byte, 1> b;
  Read(offset, b);
  return std::to_integer<std::uint8_t>(b[0]);
}

std::uint16_t OffsetSpace::Word16(std::uint32_t offset) const {
  std::array<std::byte, 2> b;
  Read(offset, b);
  return LoadWord16(b, 0);
}

std::uint32_t OffsetSpace::Word32(std::uint32_t offset) const {
  std::array<std::byte, 4> b;
  Read(offset, b);
  return LoadWord32(b, 0);
}

void OffsetSpace::SetByte(std::uint32_t offset, std::uint8_t value) {
  const std::array<std::byte, 1> b = {std::byte{value}};
  Write(offset, b);
}

void OffsetSpace::SetWord16(std::uint32_t offset, std::uint16_t value) {
  std::array<std::byte, 2> b;
  StoreWord16(b, 0, value);
  Write(offset, b);
}

void OffsetSpace::SetWord32(std::uint32_t offset, std::uint32_t value) {
  std::array<std::byte, 4> b;
  StoreWord32(b, 0, value);
  Write(offset, b);
}

BatchOutcome HandleRecords(std::span<std::byte> area, OffsetSpace& space) {
  BatchOutcome outcome;
  const std::size_t end = area.size();
  std::size_t position = 0;
  // The first test keeps the unsigned subtraction from wrapping when the area is smaller than an
  // end marker.
  while (end >= LinkEndMarkerBytes && position <= end - LinkEndMarkerBytes) {
    const std::uint32_t kind = LoadWord32(area, position + RecordKindAt);
    if (kind == 0) {
      outcome.well_formed = true;
      return outcome;
    }
    const std::size_t header = kind == RequestRead ? LinkReadHeaderBytes : LinkWriteHeaderBytes;
    if ((kind != RequestRead && kind != RequestWrite) || end - position < header) return outcome;
    const std::uint32_t offset = LoadWord32(area, position + RecordOffsetAt);
    const std::uint32_t size = LoadWord32(area, position + RecordSizeAt);
    // Compared by subtraction, as adding a huge size to position could wrap where size_t has 32
    // bits.
    if (end - position - header < size) return outcome;
    const auto data = area.subspan(position + header, size);
    if (kind == RequestRead) {
      space.Read(offset, data);
      ++outcome.reads;
    } else {
      space.WriteFromClient(offset, data);
      ++outcome.writes;
    }
    position += header + size;
  }
  return outcome;
}

}  // namespace vestrano
