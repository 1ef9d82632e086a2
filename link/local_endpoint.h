// The POSIX stand-in for the Win32 pieces of the link: a server "window" of a class is a local
// socket named after the class in the user's runtime directory, the shared area is POSIX shared
// memory under "/" + the area name, and a message carries the atom's text. Shared by the client
// transport (transport_posix.cpp) and the simulator peer (tools/simpeer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vestrano {

// One message on the socket: the message number (4 bytes, little-endian) then the area name.
// The answer is 4 bytes, little-endian.
inline constexpr std::size_t LinkMaxAreaName = 255;
inline constexpr std::size_t LinkMaxPacket = 4 + LinkMaxAreaName;

// Any thread. $XDG_RUNTIME_DIR when set, otherwise /tmp/vestrano-<uid> (created 0700 and checked
// to be this user's own directory). Empty when no safe directory can be had.
std::string RuntimeDirectory();
// Any thread. The socket path of the server window of this class; empty without a directory.
std::string ServerSocketPath(std::string_view window_class);
// Any thread. The shared-memory object name for an area name.
std::string AreaObjectName(std::string_view area_name);
// Any thread. Whether the text has the form "FsasmLib:IPC:<hex>:<hex>" (upper-case hex digits,
// no leading zero), the only names a peer opens.
bool IsAreaName(std::string_view text);
// Any thread. The number RegisterMessage gives for a text: the same in every process, never 0.
std::uint32_t MessageNumberFor(std::string_view text);

}  // namespace vestrano
