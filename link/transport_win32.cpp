// The real transport: Win32 window lookup, registered messages, global atoms, paging-file backed
// named shared memory and SendMessageTimeoutA. Pairs with link_transport.h; correct in 32- and
// 64-bit builds (handles travel as uintptr_t, the reply cell is a DWORD_PTR, the atom a WPARAM).
#include <windows.h>

#include <string>

#include "link/link_transport.h"

namespace vestrano {
namespace {

class Win32Transport final : public LinkTransport {
 public:
  ServerWindowRef FindServerWindow(std::string_view window_class) override {
    const std::string text(window_class);
    return reinterpret_cast<ServerWindowRef>(
        FindWindowExA(nullptr, nullptr, text.c_str(), nullptr));
  }

  std::uint32_t RegisterMessage(std::string_view text) override {
    const std::string copy(text);
    return RegisterWindowMessageA(copy.c_str());
  }

  std::uint32_t ProcessId() override { return GetCurrentProcessId(); }

  std::uint16_t AddAtom(std::string_view name) override {
    const std::string copy(name);
    return GlobalAddAtomA(copy.c_str());
  }

  void DeleteAtom(std::uint16_t atom) override { GlobalDeleteAtom(atom); }

  AreaCreation CreateArea(std::string_view name) override {
    const std::string copy(name);
    const HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              static_cast<DWORD>(LinkAreaBytes), copy.c_str());
    // Read at once: the next system call may change it.
    const bool existed = mapping != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
    return {reinterpret_cast<AreaMappingRef>(mapping), existed};
  }

  std::byte* MapArea(AreaMappingRef mapping) override {
    return static_cast<std::byte*>(
        MapViewOfFile(reinterpret_cast<HANDLE>(mapping), FILE_MAP_WRITE, 0, 0, 0));
  }

  void UnmapArea(std::byte* base) override { UnmapViewOfFile(base); }

  void CloseArea(AreaMappingRef mapping) override {
    CloseHandle(reinterpret_cast<HANDLE>(mapping));
  }

  SendOutcome SendToServer(ServerWindowRef window, std::uint32_t message, std::uint16_t atom,
                           std::uint32_t timeout_ms) override {
    DWORD_PTR reply = 0;
    // So that a failure that sets no error of its own reports none, not an older one.
    SetLastError(0);
    const LRESULT handled =
        SendMessageTimeoutA(reinterpret_cast<HWND>(window), message, static_cast<WPARAM>(atom), 0,
                            SMTO_BLOCK, timeout_ms, &reply);
    if (handled == 0) return {false, 0, static_cast<std::uint32_t>(GetLastError())};
    return {true, static_cast<std::uint32_t>(reply), 0};
  }

  void Pause(std::uint32_t duration_ms) override { Sleep(duration_ms); }
};

}  // namespace

std::unique_ptr<LinkTransport> MakePlatformTransport() {
  return std::make_unique<Win32Transport>();
}

}  // namespace vestrano
