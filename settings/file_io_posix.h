// The bytes of an open settings file on POSIX: read whole, written at an offset, and written in
// place so that the old bytes survive every failure. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_file_platform.h"

namespace vestrano {

// The whole contents of an open file, or nothing when it cannot be read.
std::optional<std::string> ReadAll(int fd);

// Writes `bytes` at `offset` in one call (more only when the system takes part of it).
bool WriteAt(int fd, std::string_view bytes, std::uint64_t offset);

// Writes the new text `bytes` over the open file itself, whose contents are `old` (see
// in_place_text.h), and flushes it; on any failure puts the old bytes back.
SaveOutcome WriteInPlace(int fd, std::string_view old, std::string_view bytes);

}  // namespace vestrano
