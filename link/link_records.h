// The request records as they lie in the shared area, for both sides of an exchange (the client,
// the server-side record handling, simpeer and the tests): kinds, header sizes, the queue's
// capacity and the little-endian words every field is written in. Records follow one another
// from byte 0 with no padding, so a word may start at any byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vestrano {

// Size of every shared area the client creates.
inline constexpr std::size_t LinkAreaBytes = 32768;
// Requests fill at most this many bytes of the area; the rest is slack for the end marker.
inline constexpr std::size_t LinkQueueBytes = 32512;
// The end marker: a zero word where the next record's kind would stand.
inline constexpr std::size_t LinkEndMarkerBytes = 4;

inline constexpr std::uint32_t RequestRead = 1;
inline constexpr std::uint32_t RequestWrite = 2;

// Header fields, as byte positions inside a record. A read's header is followed by its data room,
// a write's by the bytes it carries.
inline constexpr std::size_t RecordKindAt = 0;
inline constexpr std::size_t RecordOffsetAt = 4;
inline constexpr std::size_t RecordSizeAt = 8;
inline constexpr std::size_t ReadDestinationAt = 12;  // reads only
inline constexpr std::size_t LinkReadHeaderBytes = 16;
inline constexpr std::size_t LinkWriteHeaderBytes = 12;

// The capacity test counts this many header bytes for every request, read or write: a request of
// size S is admitted while the bytes queued before it + S + LinkCountedHeaderBytes stay within
// LinkQueueBytes.
inline constexpr std::size_t LinkCountedHeaderBytes = 16;

// The most requests one batch can hold. Every admitted request starts at most
// LinkQueueBytes - LinkCountedHeaderBytes bytes into the area, and the requests before it take at
// least the smallest record each (an empty write), so a batch of empty writes is the longest.
inline constexpr std::size_t LinkSmallestRecordBytes =
    std::min(LinkReadHeaderBytes, LinkWriteHeaderBytes);
inline constexpr std::size_t LinkMaxRequests =
    (LinkQueueBytes - LinkCountedHeaderBytes) / LinkSmallestRecordBytes + 1;

static_assert((LinkMaxRequests - 1) * LinkSmallestRecordBytes + LinkCountedHeaderBytes <=
                  LinkQueueBytes,
              "the last of LinkMaxRequests smallest records is admitted");
static_assert(LinkMaxRequests * LinkSmallestRecordBytes + LinkCountedHeaderBytes > LinkQueueBytes,
              "no batch holds more than LinkMaxRequests records");
static_assert(LinkCountedHeaderBytes >= LinkReadHeaderBytes &&
                  LinkCountedHeaderBytes >= LinkWriteHeaderBytes,
              "every admitted record ends within LinkQueueBytes");
static_assert(LinkQueueBytes + LinkEndMarkerBytes <= LinkAreaBytes,
              "the end marker behind a full queue lies inside the area");

// The word helpers copy the word out or in with one memcpy, so that a record field costs one
// bounds-checked access wherever it lies, and build the value byte by byte, so that they read
// and write little-endian on any host.

// Any thread. The 32-bit little-endian word whose first byte is bytes[at]; the four bytes must lie
// inside `bytes`.
inline std::uint32_t LoadWord32(std::span<const std::byte> bytes, std::size_t at) {
  std::array<std::byte, 4> word;
  std::memcpy(word.data(), bytes.subspan(at, word.size()).data(), word.size());
  return std::to_integer<std::uint32_t>(word[0]) | std::to_integer<std::uint32_t>(word[1]) << 8 |
         std::to_integer<std::uint32_t>(word[2]) << 16 |
         std::to_integer<std::uint32_t>(word[3]) << 24;
}

// Any thread. The 16-bit little-endian word whose first byte is bytes[at].
inline std::uint16_t LoadWord16(std::span<const std::byte> bytes, std::size_t at) {
  std::array<std::byte, 2> word;
  std::memcpy(word.data(), bytes.subspan(at, word.size()).data(), word.size());
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(word[0]) |
                                    std::to_integer<unsigned>(word[1]) << 8);
}

// Any thread. Writes `value` as a 32-bit little-endian word from bytes[at] on.
inline void StoreWord32(std::span<std::byte> bytes, std::size_t at, std::uint32_t value) {
  const std::array<std::byte, 4> word = {
      static_cast<std::byte>(value), static_cast<std::byte>(value >> 8),
      static_cast<std::byte>(value >> 16), static_cast<std::byte>(value >> 24)};
  std::memcpy(bytes.subspan(at, word.size()).data(), word.data(), word.size());
}

// Any thread. Writes `value` as a 16-bit little-endian word from bytes[at] on.
inline void StoreWord16(std::span<std::byte> bytes, std::size_t at, std::uint16_t value) {
  const std::array<std::byte, 2> word = {static_cast<std::byte>(value),
                                         static_cast<std::byte>(value >> 8)};
  std::memcpy(bytes.subspan(at, word.size()).data(), word.data(), word.size());
}

}  // namespace vestrano
