// The platform's file operations for the settings file, behind one narrow seam:
// settings_file_posix.cpp and settings_file_win32.cpp implement it. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace vestrano {

// An existing file held open from start-up to exit. While it is held with write access, other
// writers are kept out (Windows: share mode; POSIX: an exclusive flock that writers which lock
// honour); readers may still read it. Closing it releases that.
class HeldFile {
 public:
  virtual ~HeldFile() = default;

  // The file's size in bytes now, or nothing when it cannot be told.
  virtual std::optional<std::uint64_t> SizeBytes() = 0;
  // Reads up to buffer.size() bytes from `offset` on: the number read (0 at the end of the file),
  // or nothing when reading fails.
  virtual std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) = 0;
};

// What opening an existing file found: the file held open, or nothing, and then whether that
// is because there is no file (rather than one that exists but cannot be opened: no permission,
// held by another program, not a regular file, a drive that does not answer).
struct ExistingFile {
  std::unique_ptr<HeldFile> held;
  bool absent = false;
};

// Opens an existing file, never creating it, with the first of three accesses that succeeds:
// read and write shared with readers only; read shared with readers; read shared with readers
// and writers. Nothing when all three fail.
ExistingFile OpenExistingFile(const char* path);

// Puts a new file holding exactly `bytes` in the place of `path`, or creates it. The old file
// stays whole until the new text has been written completely to `temporary_path` (a name in the
// same directory) and flushed to the disk; then the new file takes its name in one step, with
// the old one's permission bits, owner and group where the process may set them (on Windows its
// attributes and security). If anything fails on the way, the old file is left exactly as it was
// and the temporary file is removed. What an earlier save left at the temporary's name is reused
// when it is the user's own regular file, and otherwise removed, where the folder allows; a link
// planted there is never followed. When `path` is a symbolic link, the save goes to its target
// (the temporary beside the target) and the link stays. The old file is written in place
// instead, flushed, when no temporary can be made beside it (the folder lets the user write the
// file but not create files) or, on POSIX, when it has other names (hard links) that a rename
// would leave behind. The old file is not replaced when it is read-only, not a regular file, or
// held by another writer; on Windows, also while another clock holds it open: a rename refused
// because some program has it open is retried for about a second first. Silent: the outcome is
// not reported.
void WriteNewFile(const char* path, const char* temporary_path, std::string_view bytes);

}  // namespace vestrano
