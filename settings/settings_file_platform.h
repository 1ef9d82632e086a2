// The platform's file operations for the settings file, behind one narrow seam:
// settings_file_posix.cpp and settings_file_win32.cpp implement it. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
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
  KeptUnread,   // not written: the file could not be read (at start, or at the save), so it
                // still holds settings the clock does not know
  NotWritable,  // not written: read-only, not a regular file, not the user's to write, a link
                // to nothing or one not to be followed, or a folder that allows no new file
  InUse,        // not written: another program holds the file for writing
  Failed,       // the new text could not be written whole, so the old file is as it was; or
                // the new file took its place but could not be made to stay there (a flush of
                // the folder failed): after a crash the name may hold either text, each whole
};

// The text a save writes, made from the settings file as it is at that moment: its whole
// contents, or nothing when there is no file.
using TextFromFile = std::function<std::string(std::optional<std::string_view> file_now)>;

// Reads the file at `path` as it is now (the file at the end of its links), then puts a new
// file holding exactly the text `text` makes of it in its place, or creates it, and says how
// that went. Either way the old file's bytes survive every failure, and a process ended before
// any system call of the save leaves a file in which every key the clock reads has its old or its
// new value. A file that exists but cannot be read is not written.
//
// A new file is made at `temporary_path` (beside it, always anew: whatever lies at that name is
// removed first and never opened), written, flushed to the disk, given the old file's owner,
// group and permission bits (on Windows its attributes and access list), and then takes the
// name in one step; the folder is flushed after (its failure is a failed save). The old file is
// written in place instead, where a new file could not be what the old one was: it has other
// names (hard links) or is reached through a symbolic link (Windows), no temporary can be made
// beside it, the new file cannot have the old one's owner and group, or the rename stays refused.
// The in-place write first makes the file large enough by adding line breaks at its end (which
// the reader skips), so that a full disk refuses before anything is overwritten; then writes the
// new text from the start in one call, followed by line breaks over whatever is left of the old
// text; then cuts the file to the new length and flushes (in_place_text.h). On any failure it
// puts the old bytes back.
//
// Not replaced: a read-only file, one that is not a regular file, one the user may not write,
// one held by another writer (on Windows a rename refused because some program has it open is
// retried for about a second first). On POSIX every symbolic link on the way, at `path` or in
// place of a folder of it or of a link's text, is followed only when it is the user's or the
// owner's of the folder that holds it, in any folder (in a folder a group may write, any member
// could have planted it); root follows only root's links (a user's link in a folder where it
// runs could lead it to any file). The save goes to the file at the end (the temporary beside
// it) and the links stay. A link to nothing is not followed: no file is created where it points.
SaveOutcome WriteNewFile(const char* path, const char* temporary_path, const TextFromFile& text);

}  // namespace vestrano
