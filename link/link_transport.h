// The narrow platform seam under the simulator link client: the handful of system operations the
// client needs (server window, registered message, atom, named shared area, one message send,
// the pause between tries). Win32 (transport_win32.cpp), a POSIX stand-in (transport_posix.cpp)
// and an in-memory fake for tests implement it. The client calls it from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "link/link_records.h"

namespace vestrano {

// Opaque references to platform objects; 0 means none.
using ServerWindowRef = std::uintptr_t;
using AreaMappingRef = std::uintptr_t;

struct AreaCreation {
  AreaMappingRef mapping = 0;    // 0 when creation failed
  bool already_existed = false;  // an object of that name was there before (never joined)
};

struct SendOutcome {
  bool ok = false;               // the server handled the message in time
  std::uint32_t reply = 0;       // the server's answer, meaningful when ok
  std::uint32_t last_error = 0;  // the system's error code after a failed send (0 = none given)
};

class LinkTransport {
 public:
  virtual ~LinkTransport() = default;

  // Link client's thread only. A top-level server window of this class, or 0.
  virtual ServerWindowRef FindServerWindow(std::string_view window_class) = 0;
  // Link client's thread only. The message number for this text, the same in every process; 0 on
  // failure.
  virtual std::uint32_t RegisterMessage(std::string_view text) = 0;
  // Any thread. This process's id.
  virtual std::uint32_t ProcessId() = 0;
  // Link client's thread only. A non-zero global atom carrying the name, or 0.
  virtual std::uint16_t AddAtom(std::string_view name) = 0;
  // Link client's thread only.
  virtual void DeleteAtom(std::uint16_t atom) = 0;
  // Link client's thread only. Creates a new named area of LinkAreaBytes, read-write.
  virtual AreaCreation CreateArea(std::string_view name) = 0;
  // Link client's thread only. The writable base of the whole area, or nullptr.
  virtual std::byte* MapArea(AreaMappingRef mapping) = 0;
  // Link client's thread only.
  virtual void UnmapArea(std::byte* base) = 0;
  // Link client's thread only.
  virtual void CloseArea(AreaMappingRef mapping) = 0;
  // Link client's thread only. Sends the message with the atom as first parameter and waits at
  // most timeout_ms for the server to handle it.
  virtual SendOutcome SendToServer(ServerWindowRef window, std::uint32_t message,
                                   std::uint16_t atom, std::uint32_t timeout_ms) = 0;
  // Link client's thread only. The pause between sends and between handshake exchanges.
  virtual void Pause(std::uint32_t duration_ms) = 0;
};

// Any thread. The transport of the platform this program was built for.
std::unique_ptr<LinkTransport> MakePlatformTransport();

}  // namespace vestrano
