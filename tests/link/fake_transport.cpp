/*
 * Plays the operating system and the server for a link client, all in one process. Creating an
 * area allocates zeroed bytes under a name, and mapping it hands out a pointer to those same
 * bytes, so what the client writes there is what the server side reads. A send leads from the atom
 * to its name, from the name to the area, and then runs the records against `space`. Handles,
 * views and atoms are tracked until given back, so that a test can ask whether anything is still
 * held.
 */
#include "tests/link/fake_transport.h"

#include <algorithm>

#include "link/link_records.h"

namespace vestrano::testing {
namespace {

constexpr std::uint32_t kMessageNumber = 0xC123;

}  // namespace

SeenBatch DecodeBatch(std::span<const std::byte> area) {
  SeenBatch batch;
  std::size_t at = 0;
  while (at + LinkEndMarkerBytes <= area.size()) {
    SeenRecord record;
    record.kind = LoadWord32(area, at + RecordKindAt);
    if (record.kind != RequestRead && record.kind != RequestWrite) break;
    const std::size_t header =
        record.kind == RequestRead ? LinkReadHeaderBytes : LinkWriteHeaderBytes;
    if (at + header > area.size()) break;
    record.offset = LoadWord32(area, at + RecordOffsetAt);
    record.size = LoadWord32(area, at + RecordSizeAt);
    // Compared by subtraction: the check above ensures that the header fits, so the right side
    // cannot go below zero, and a size such as 0xFFFFFFFF cannot wrap round and pass.
    if (record.size > area.size() - at - header) break;
    if (record.kind == RequestRead) {
      record.destination = LoadWord32(area, at + ReadDestinationAt);
    } else {
      const auto data = area.subspan(at + header, record.size);
      record.data.assign(data.begin(), data.end());
    }
    batch.push_back(std::move(record));
    at += header + batch.back().size;
  }
  return batch;
}

FakeTransport::FakeTransport() {
  SetHandshake(0x19980005, 7, 0xFADE);
  // The server keeps its identity: the client's 2002 at 0x330A is not stored.
  space.SetReadOnly(0x3304, 0x330C);
}

void FakeTransport::SetHandshake(std::uint32_t version, std::uint16_t simulator,
                                 std::uint16_t marker) {
  space.SetWord32(0x3304, version);
  space.SetWord16(0x3308, simulator);
  space.SetWord16(0x330A, marker);
}

void FakeTransport::AddForeignArea(const std::string& name) {
  auto bytes = std::make_shared<AreaBytes>();
  bytes->fill(std::byte{0xAA});
  objects_[name] = Object{bytes, true};
}

bool FakeTransport::ForeignAreaUntouched(const std::string& name) const {
  const auto it = objects_.find(name);
  return it != objects_.end() && std::all_of(it->second.bytes->begin(), it->second.bytes->end(),
                                             [](std::byte b) { return b == std::byte{0xAA}; });
}

ServerWindowRef FakeTransport::FindServerWindow(std::string_view window_class) {
  if (!windows.contains(std::string(window_class))) return 0;
  return window_class == "UIPCMAIN" ? 1 : 2;
}

std::uint32_t FakeTransport::RegisterMessage(std::string_view text) {
  return register_fails || text != "FsasmLib:IPC" ? 0 : kMessageNumber;
}

std::uint16_t FakeTransport::AddAtom(std::string_view name) {
  if (atom_fails) return 0;
  atom_names_added.emplace_back(name);
  atoms_[next_atom_] = std::string(name);
  return next_atom_++;
}

void FakeTransport::DeleteAtom(std::uint16_t atom) {
  releases.push_back("atom");
  atoms_.erase(atom);
}

// A name that exists already still yields a handle, with `existed` set, so the caller has a
// mapping to close even when it refuses the area.
AreaCreation FakeTransport::CreateArea(std::string_view name) {
  if (create_fails) return {};
  const std::string text(name);
  area_names_created.push_back(text);
  const bool existed = objects_.contains(text);
  if (!existed) objects_[text] = Object{std::make_shared<AreaBytes>(), false};
  const AreaMappingRef handle = next_mapping_++;
  mappings_[handle] = text;
  return {handle, existed};
}

std::byte* FakeTransport::MapArea(AreaMappingRef mapping) {
  const auto it = mappings_.find(mapping);
  if (map_fails || it == mappings_.end()) return nullptr;
  ++views_;
  return objects_.at(it->second).bytes->data();
}

void FakeTransport::UnmapArea(std::byte*) {
  releases.push_back("unmap");
  --views_;
}

void FakeTransport::CloseArea(AreaMappingRef mapping) {
  releases.push_back("close");
  const auto it = mappings_.find(mapping);
  if (it == mappings_.end()) return;
  const std::string name = it->second;
  mappings_.erase(it);
  const bool still_held = std::any_of(mappings_.begin(), mappings_.end(),
                                      [&](const auto& entry) { return entry.second == name; });
  // The bytes go with the last handle on the name, whether or not a view is still counted; a
  // foreign object outlives them all.
  if (!still_held && !objects_.at(name).foreign) objects_.erase(name);
}

std::byte* FakeTransport::AreaForAtom(std::uint16_t atom) {
  const auto atom_it = atoms_.find(atom);
  if (atom_it == atoms_.end()) return nullptr;
  const auto object = objects_.find(atom_it->second);
  return object == objects_.end() ? nullptr : object->second.bytes->data();
}

// Counts each attempt, failed ones too. `hang` comes before `failing_sends` and leaves that count
// alone. A wrong window, message or atom is delivered but answered 0.
SendOutcome FakeTransport::SendToServer(ServerWindowRef window, std::uint32_t message,
                                        std::uint16_t atom, std::uint32_t) {
  ++sends;
  if (hang) return {false, 0, kErrorTimeout};
  if (failing_sends > 0) {
    --failing_sends;
    return {false, 0, send_error};
  }
  std::byte* base = AreaForAtom(atom);
  if (window == 0 || message != kMessageNumber || base == nullptr) return {true, 0, 0};
  const std::span<std::byte> area(base, LinkAreaBytes);
  // Decoded before the records are handled and tampered with, so `batches` shows what the client
  // sent.
  batches.push_back(DecodeBatch(area));
  HandleRecords(area, space);
  if (tamper) tamper(area);
  return {true, answer, 0};
}

}  // namespace vestrano::testing
