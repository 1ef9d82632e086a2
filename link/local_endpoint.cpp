// The platform-free part of the POSIX stand-in's naming: which area names a peer accepts and the
// registered message numbers.
#include "link/local_endpoint.h"

namespace vestrano {
namespace {

bool IsHexNumber(std::string_view text) {
  if (text.empty() || text.size() > 16 || text.front() == '0') return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

bool IsAreaName(std::string_view text) {
  constexpr std::string_view kPrefix = "FsasmLib:IPC:";
  if (text.size() > LinkMaxAreaName || !text.starts_with(kPrefix)) return false;
  const std::string_view numbers = text.substr(kPrefix.size());
  const std::size_t colon = numbers.find(':');
  return colon != std::string_view::npos && IsHexNumber(numbers.substr(0, colon)) &&
         IsHexNumber(numbers.substr(colon + 1));
}

std::uint32_t MessageNumberFor(std::string_view text) {
  // FNV-1a folded into 0xC000..0xFFFF, the range Win32 gives registered messages.
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return 0xC000 + hash % 0x4000;
}

}  // namespace vestrano
