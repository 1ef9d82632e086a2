// An in-memory LinkTransport whose server handles each batch with the real server-side record
// code at once, or (answer_only) just answers 1 and leaves the area as the client wrote it: the
// client's own cost, with no process or socket in the way.
#pragma once

#include <array>

#include "link/link_client.h"
#include "link/server_records.h"

namespace vestrano::bench {

class MemoryServer final : public LinkTransport {
 public:
  bool answer_only = false;

  MemoryServer() {
    space_.SetWord32(LinkVersionOffset, LinkLowestVersion);
    space_.SetWord16(LinkSimulatorOffset, 1);
    space_.SetWord16(LinkMarkerOffset, LinkServerMarker);
  }
  ServerWindowRef FindServerWindow(std::string_view window_class) override {
    return window_class == "UIPCMAIN" ? 1 : 0;
  }
  std::uint32_t RegisterMessage(std::string_view) override { return 0xC0DE; }
  std::uint32_t ProcessId() override { return 1; }
  std::uint16_t AddAtom(std::string_view) override { return 0xC001; }
  void DeleteAtom(std::uint16_t) override {}
  AreaCreation CreateArea(std::string_view) override { return {1, false}; }
  std::byte* MapArea(AreaMappingRef) override { return area_.data(); }
  void UnmapArea(std::byte*) override {}
  void CloseArea(AreaMappingRef) override {}
  void Pause(std::uint32_t) override {}
  SendOutcome SendToServer(ServerWindowRef, std::uint32_t, std::uint16_t, std::uint32_t) override {
    if (answer_only) return {true, 1, 0};
    return {true, AnswerFor(HandleRecords(area_, space_)), 0};
  }

 private:
  OffsetSpace space_;
  std::array<std::byte, LinkAreaBytes> area_{};
};

}  // namespace vestrano::bench
