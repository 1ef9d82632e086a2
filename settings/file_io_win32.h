// The bytes of the settings file on Windows: an open file read whole or written at an offset, and
// the old file written in place so that its old bytes survive every failure. Main thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_file_platform.h"

namespace vestrano {

// ReadFile and WriteFile move at most a DWORD at a time.
inline constexpr DWORD kMaxChunkBytes = 1u << 30;

HANDLE OpenWith(const char* path, DWORD access, DWORD share, DWORD disposition);

// The whole contents of an open file, or nothing when it cannot be read.
std::optional<std::string> ReadAll(HANDLE file);

// Writes `bytes` at `offset` in one call (more only when the system takes part of it).
bool WriteAt(HANDLE file, std::string_view bytes, std::uint64_t offset);

// Opens the file at `path` (through a link, the file it leads to) keeping other writers out,
// reads it, and writes the text `text` makes of it over the file itself (see in_place_text.h);
// on any failure puts the old bytes back.
SaveOutcome ReadAndWriteInPlace(const char* path, const TextFromFile& text);

}  // namespace vestrano
