// An in-memory LinkTransport whose server handles batches with the real server-side record code
// and can be told to misbehave: no window, refused atoms or areas, sends that fail or hang,
// answers other than 1, wrong handshake values, records rewritten after handling.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "link/link_transport.h"
#include "link/server_records.h"

namespace vestrano::testing {

struct SeenRecord {
  std::uint32_t kind = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t destination = 0;  // reads only
  std::vector<std::byte> data;    // writes: the bytes carried
};
using SeenBatch = std::vector<SeenRecord>;

class FakeTransport : public LinkTransport {
 public:
  static constexpr std::uint32_t kErrorTimeout = 1460;

  FakeTransport();

  // What the system offers.
  std::set<std::string> windows = {"UIPCMAIN"};
  bool register_fails = false;
  bool atom_fails = false;
  bool create_fails = false;
  bool map_fails = false;
  std::uint32_t process_id = 0x1F4;

  // How the server behaves.
  OffsetSpace space;
  std::uint32_t answer = 1;
  int failing_sends = 0;                                  // so many next sends fail...
  std::uint32_t send_error = 0;                           // ...reporting this last error
  bool hang = false;                                      // every send times out
  std::function<void(std::span<std::byte> area)> tamper;  // runs after the server handled a batch

  // Puts healthy handshake values into the space (version, simulator id, marker).
  void SetHandshake(std::uint32_t version, std::uint16_t simulator, std::uint16_t marker);
  // Makes an object of this name exist already (filled with 0xAA, owned by someone else).
  void AddForeignArea(const std::string& name);
  bool ForeignAreaUntouched(const std::string& name) const;

  // What happened.
  std::vector<SeenBatch> batches;  // one per send the server handled
  std::vector<std::string> atom_names_added;
  std::vector<std::string> area_names_created;
  std::vector<std::uint32_t> pauses_ms;
  std::vector<std::string> releases;  // "atom", "unmap", "close" in the order they came
  int sends = 0;
  std::size_t AtomsHeld() const { return atoms_.size(); }
  std::size_t MappingsHeld() const { return mappings_.size(); }
  std::size_t ViewsHeld() const { return views_; }
  bool NothingHeld() const { return AtomsHeld() == 0 && MappingsHeld() == 0 && ViewsHeld() == 0; }

  ServerWindowRef FindServerWindow(std::string_view window_class) override;
  std::uint32_t RegisterMessage(std::string_view text) override;
  std::uint32_t ProcessId() override { return process_id; }
  std::uint16_t AddAtom(std::string_view name) override;
  void DeleteAtom(std::uint16_t atom) override;
  AreaCreation CreateArea(std::string_view name) override;
  std::byte* MapArea(AreaMappingRef mapping) override;
  void UnmapArea(std::byte* base) override;
  void CloseArea(AreaMappingRef mapping) override;
  SendOutcome SendToServer(ServerWindowRef window, std::uint32_t message, std::uint16_t atom,
                           std::uint32_t timeout_ms) override;
  void Pause(std::uint32_t duration_ms) override { pauses_ms.push_back(duration_ms); }

 private:
  using AreaBytes = std::array<std::byte, LinkAreaBytes>;
  struct Object {
    std::shared_ptr<AreaBytes> bytes;
    bool foreign = false;
  };
  std::byte* AreaForAtom(std::uint16_t atom);

  std::map<std::string, Object> objects_;           // named objects alive
  std::map<AreaMappingRef, std::string> mappings_;  // handles held by the client
  std::map<std::uint16_t, std::string> atoms_;
  std::size_t views_ = 0;
  AreaMappingRef next_mapping_ = 1;
  std::uint16_t next_atom_ = 0xC000;
};

// Decodes the records of an area up to the end marker, staying inside it.
SeenBatch DecodeBatch(std::span<const std::byte> area);

}  // namespace vestrano::testing
