#include "link/server_records.h"

#include <algorithm>
#include <cstring>

namespace vestrano {
namespace {

constexpr std::size_t kReadHeaderBytes = 16;
constexpr std::size_t kWriteHeaderBytes = 12;

std::uint32_t LoadWord(std::span<const std::byte> area, std::size_t position) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= std::to_integer<std::uint32_t>(area[position + i]) << (8 * i);
  }
  return value;
}

}  // namespace

void OffsetSpace::Read(std::uint32_t offset, std::span<std::byte> out) const {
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
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[0]) |
                                    std::to_integer<unsigned>(b[1]) << 8);
}

std::uint32_t OffsetSpace::Word32(std::uint32_t offset) const {
  std::array<std::byte, 4> b;
  Read(offset, b);
  return LoadWord(b, 0);
}

void OffsetSpace::SetByte(std::uint32_t offset, std::uint8_t value) {
  const std::array<std::byte, 1> b = {std::byte{value}};
  Write(offset, b);
}

void OffsetSpace::SetWord16(std::uint32_t offset, std::uint16_t value) {
  const std::array<std::byte, 2> b = {static_cast<std::byte>(value),
                                      static_cast<std::byte>(value >> 8)};
  Write(offset, b);
}

void OffsetSpace::SetWord32(std::uint32_t offset, std::uint32_t value) {
  std::array<std::byte, 4> b;
  for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<std::byte>(value >> (8 * i));
  Write(offset, b);
}

BatchOutcome HandleRecords(std::span<std::byte> area, OffsetSpace& space) {
  BatchOutcome outcome;
  const std::size_t end = area.size();
  std::size_t position = 0;
  while (end >= 4 && position <= end - 4) {
    const std::uint32_t kind = LoadWord(area, position);
    if (kind == 0) {
      outcome.well_formed = true;
      return outcome;
    }
    const std::size_t header = kind == 1 ? kReadHeaderBytes : kWriteHeaderBytes;
    if ((kind != 1 && kind != 2) || end - position < header) return outcome;
    const std::uint32_t offset = LoadWord(area, position + 4);
    const std::uint32_t size = LoadWord(area, position + 8);
    if (end - position - header < size) return outcome;
    const auto data = area.subspan(position + header, size);
    if (kind == 1) {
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
