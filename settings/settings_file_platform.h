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

// What became of a save.
enum class SaveOutcome {
  Saved,        // the file holds the new text
  KeptUnread,   // not written: the file could not be read at start, so it still holds settings
  NotWritable,  // not written: read-only, not a regular file, not the user's to write, a link
                // to nothing or one not to be followed, or a folder that allows no new file
  InUse,        // not written: another program holds the file for writing
  Failed,       // the new text could not be written whole; the old file is as it was
};

// Puts a new file holding exactly `bytes` in the place of `path`, or creates it, and says how
// that went. Either way the old file's bytes survive every failure.
//
// A new file is made at `temporary_path` (beside it, always anew: whatever lies at that name is
// removed first and never opened), written, flushed to the disk, given the old file's owner,
// group and permission bits (on Windows its attributes and access list), and then takes the
// name in one step. The old file is written in place instead, where a new file could not be
// what the old one was: it has other names (hard links, POSIX), no temporary can be made beside
// it, the new file cannot have the old one's owner and group, or the rename stays refused. The
// in-place write first makes the file large enough, so that a full disk refuses before anything
// is overwritten, then writes from the start, cuts the file to the new length and flushes; on
// any failure it puts the old bytes back.
//
// Not replaced: a read-only file, one that is not a regular file, one the user may not write,
// one held by another writer (on Windows a rename refused because some program has it open is
// retried for about a second first). On POSIX a symbolic link at `path` is followed only when it
// is the user's or the folder owner's, in any folder (in a folder a group may write, any member
// could have planted it), and so is each further link it leads to; root follows only root's
// links (a user's link in a folder where it runs could lead it to any file). The save goes to the
// file at the end (the temporary beside it) and the links stay. A link to nothing is not
// followed: no file is created where it points.
SaveOutcome WriteNewFile(const char* path, const char* temporary_path, std::string_view bytes);

}  // namespace vestrano
