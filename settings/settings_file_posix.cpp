// POSIX file operations for the settings file: open(2), flock(2), and a new file flushed with
// fsync(2) and put in place of the old one with rename(2) in one step (the bytes of an open file
// are read and written in file_io_posix.cpp).
//
// Windows share modes map onto flock: holding write access "shared with readers only" is an
// exclusive lock, reading "shared with readers" is a shared lock, and the last resort takes none.
// Programs that lock the file see the same conflicts as on Windows; plain readers are never kept
// out. A file without any write permission bit counts as read-only even for a privileged user
// (root may write it regardless of the bits), as the read-only attribute does on Windows.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/file_descriptor_posix.h"
#include "settings/file_io_posix.h"
#include "settings/link_walk_posix.h"
#include "settings/save_plan.h"
#include "settings/settings_file_platform.h"

namespace vestrano {
namespace {

constexpr int kNoLock = 0;
// O_NONBLOCK keeps a FIFO named like the settings file from stalling the open; it has no effect
// on the regular files that are accepted.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kNewFileMode = 0666;  // less the umask

// Checks an open descriptor: a regular file, not read-only when write access is wanted, and
// `lock` (LOCK_EX, LOCK_SH or kNoLock) taken without waiting. Closes it when a check fails.
FileDescriptor Checked(FileDescriptor fd, bool wants_write, int lock) {
  struct stat status {};
  if (!fd || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  if (wants_write && (status.st_mode & kAnyWriteBit) == 0) return {};
  if (lock != kNoLock && flock(fd.get(), lock | LOCK_NB) != 0) return {};
  return fd;
}

// pread moves at most this many bytes at a time (and a count above SSIZE_MAX is not portable).
constexpr std::size_t kMaxChunkBytes = std::size_t{1} << 30;

class PosixHeldFile final : public HeldFile {
 public:
  explicit PosixHeldFile(FileDescriptor fd) : fd_(std::move(fd)) {}

  std::optional<std::uint64_t> SizeBytes() override {
    struct stat status {};
    if (fstat(fd_.get(), &status) != 0 || status.st_size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
  }

  std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return std::nullopt;
    }
    const std::size_t wanted = std::min(buffer.size(), kMaxChunkBytes);
    for (;;) {
      const ssize_t got = pread(fd_.get(), buffer.data(), wanted, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::nullopt;
      return static_cast<std::size_t>(got);
    }
  }

 private:
  FileDescriptor fd_;
};

// Ignores one signal for its lifetime, then restores what was there. A file-size limit below the
// text's size sends SIGXFSZ, whose default action would end the clock as it closes; ignored, the
// write fails with EFBIG and the old file stays.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signal_number) : signal_number_(signal_number) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = sigaction(signal_number_, &ignore, &previous_) == 0;
  }
  ~IgnoredSignal() {
    if (restore_) sigaction(signal_number_, &previous_, nullptr);
  }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int signal_number_;
  struct sigaction previous_ {};
  bool restore_ = false;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a save writes: the folder (held open, so that every step names the same folder) and the
// settings file's name in it. When the settings file is a symbolic link that may be followed
// (one file shared by several folders), both are its target's, so that the save reaches the
// shared file and the link stays. The old file, opened for reading and writing (to prove it may
// be replaced, to keep other writers out with its lock, to be read, and to be written in place),
// unless there is none.
struct SavePlace {
  FileDescriptor folder;
  std::string name;
  std::string temporary;
  FileDescriptor old_file;
  std::optional<std::string> old_text;  // its contents, read once it is locked
};

constexpr int kOldFileAccess = O_RDWR | kOpenFlags;

// Finds the place of a save and opens the old file. The links at the settings file's name are
// followed (see FollowLinks); the file at their end is opened with O_NOFOLLOW, so that a link put
// there since it was looked at is not followed. Readable stands for "there" until it is read.
OldFileFact FindSavePlace(const char* path, const char* temporary_path, SavePlace& place) {
  place.temporary = Split(temporary_path).name;
  std::optional<LinkEnd> end = FollowLinks(path);
  if (!end) return OldFileFact::NotWritable;
  place.folder = std::move(end->folder);
  place.name = std::move(end->name);
  place.old_file =
      FileDescriptor(openat(place.folder.get(), place.name.c_str(), kOldFileAccess | O_NOFOLLOW));
  if (place.old_file) return OldFileFact::Readable;
  if (errno != ENOENT) return OldFileFact::NotWritable;
  return end->through_link ? OldFileFact::AbsentBehindLink : OldFileFact::Absent;
}

// Whether `name` in `folder` still names the file open as `fd`. A lock taken on a file that
// another save has just renamed over, or away, guards nothing.
bool StillNamedBy(int fd, int folder, const char* name) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(opened, named);
}

// The old file may be replaced: a regular file with a write permission bit, locked against
// other writers, still at its name; and read.
OldFileFact CheckAndReadOldFile(SavePlace& place) {
  struct stat status {};
  const int fd = place.old_file.get();
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & kAnyWriteBit) == 0)
    return OldFileFact::NotWritable;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? OldFileFact::InUse : OldFileFact::NotWritable;
  }
  if (!StillNamedBy(fd, place.folder.get(), place.name.c_str())) return OldFileFact::InUse;
  // Read under the lock that is held until the new file has taken its place.
  place.old_text = ReadAll(fd);
  return place.old_text ? OldFileFact::Readable : OldFileFact::Unreadable;
}

// O_EXCL with O_CREAT creates a new file or fails, and never follows a link at the name. What
// lies at the temporary's name (left by an interrupted save, or planted) is removed first, never
// opened or reused: another user's file, a link, a lock someone holds on it, or its old
// permission bits cannot reach the new file. Nothing when the name cannot be cleared (a folder
// holds it, or another user's file in a folder open to everyone) or no file can be created.
// A file that is to take the old one's permission bits is made open to its owner only: made as
// the umask says, it could let in a reader the old file keeps out until those bits are set, and
// a descriptor opened meanwhile reads whatever is written after.
FileDescriptor MakeTemporary(const SavePlace& place) {
  if (unlinkat(place.folder.get(), place.temporary.c_str(), 0) != 0 && errno != ENOENT) return {};
  const mode_t mode = place.old_file ? S_IRUSR | S_IWUSR : kNewFileMode;
  return FileDescriptor(openat(place.folder.get(), place.temporary.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, mode));
}

constexpr char kAccessListName[] = "system.posix_acl_access";

// Gives the new file the old one's access list (POSIX ACL), or none when the old one has none
// (the folder's default list may have given it one). Beside a list the permission bits' group
// part is the list's mask: without the list the file's group would get the mask's rights and the
// users it names would lose theirs. False when the list cannot be copied.
bool TakeAccessList(int fd, int old_fd) {
  const ssize_t size = fgetxattr(old_fd, kAccessListName, nullptr, 0);
  if (size < 0) {
    if (errno != ENODATA && errno != ENOTSUP) return false;
    return fremovexattr(fd, kAccessListName) == 0 || errno == ENODATA || errno == ENOTSUP;
  }
  std::vector<char> list(static_cast<std::size_t>(size));
  return fgetxattr(old_fd, kAccessListName, list.data(), list.size()) == size &&
         fsetxattr(fd, kAccessListName, list.data(), list.size(), 0) == 0;
}

// Gives the new file the old one's owner, group, access list and permission bits (the umask
// decides for a first file). False when it cannot have them: a group-writable file of another
// user saved by a member of its group must not become the saver's, nor a file saved under sudo
// root's.
bool TakeOwnerAndMode(int fd, const FileDescriptor& old_file) {
  if (!old_file) return true;
  struct stat old {};
  struct stat made {};
  if (fstat(old_file.get(), &old) != 0 || fstat(fd, &made) != 0) return false;
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  return TakeAccessList(fd, old_file.get()) &&
         fchmod(fd, old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) == 0;
}

bool HasOtherNames(const FileDescriptor& file) {
  struct stat status {};
  return file && fstat(file.get(), &status) == 0 && status.st_nlink > 1;
}

// Flushes the folder, which makes a rename in it last. A folder opened only as a place (O_PATH)
// cannot be flushed, nor can one on a file system without flushes for folders (EINVAL): the
// rename then lasts as the system keeps it. Any other failure is the disk's.
bool FlushFolder(int folder) {
#ifdef O_PATH
  const int flags = fcntl(folder, F_GETFL);
  if (flags != -1 && (flags & O_PATH) != 0) return true;
#endif
  return fsync(folder) == 0 || errno == EINVAL;
}

StepFact Fact(bool done) { return done ? StepFact::Done : StepFact::Failed; }

// A new file on its way to the old one's place.
struct NewFile {
  const SavePlace& place;
  std::string_view bytes;
  FileDescriptor temporary;

  // Takes the first step not yet tried, and records how it went.
  void TakeNextStep(SaveFacts& facts) {
    const int folder = place.folder.get();
    if (facts.temporary == StepFact::NotTried) {
      temporary = MakeTemporary(place);
      facts.temporary = Fact(static_cast<bool>(temporary));
    } else if (facts.owner_and_mode == StepFact::NotTried) {
      facts.owner_and_mode = Fact(TakeOwnerAndMode(temporary.get(), place.old_file));
    } else if (facts.written == StepFact::NotTried) {
      // Without the fsync a power cut could leave the new name on an empty file.
      facts.written = Fact(WriteAt(temporary.get(), bytes, 0) && fsync(temporary.get()) == 0);
    } else if (facts.renamed == StepFact::NotTried) {
      facts.renamed =
          Fact(StillNamedBy(temporary.get(), folder, place.temporary.c_str()) &&
               renameat(folder, place.temporary.c_str(), folder, place.name.c_str()) == 0);
    } else {
      facts.folder_flushed = Fact(FlushFolder(folder));
    }
  }

  // Removes the temporary, unless it has taken the file's name, or another save has put its own
  // in its place since.
  void RemoveTemporary() const {
    const int folder = place.folder.get();
    if (temporary && StillNamedBy(temporary.get(), folder, place.temporary.c_str())) {
      unlinkat(folder, place.temporary.c_str(), 0);
    }
  }
};

// Carries out the save's plan (save_plan.h) step by step.
SaveOutcome Save(const SavePlace& place, SaveFacts facts, std::string_view bytes) {
  NewFile new_file{place, bytes, {}};
  for (;;) {
    const SavePlan plan = PlanSave(facts);
    if (plan.action == SaveAction::NextStep) {
      new_file.TakeNextStep(facts);
      continue;
    }
    new_file.RemoveTemporary();
    if (plan.action == SaveAction::WriteInPlace) {
      return WriteInPlace(place.old_file.get(), *place.old_text, bytes);
    }
    return plan.outcome;
  }
}

}  // namespace

ExistingFile OpenExistingFile(const char* path) {
  struct Attempt {
    int access;
    int lock;
  };
  constexpr std::array<Attempt, 3> kAttempts{
      {{O_RDWR, LOCK_EX}, {O_RDONLY, LOCK_SH}, {O_RDONLY, kNoLock}}};
  // A link the save would not follow is not read either: its target is not the user's file.
  const std::optional<LinkEnd> end = FollowLinks(path);
  if (!end) return {nullptr, false};
  for (const Attempt& attempt : kAttempts) {
    FileDescriptor fd(
        openat(end->folder.get(), end->name.c_str(), attempt.access | kOpenFlags | O_NOFOLLOW));
    // A link to nothing (a share not mounted yet) is a file that could not be read: its target
    // may turn up while the clock runs, and must not be replaced by the defaults.
    if (!fd && errno == ENOENT) return {nullptr, !end->through_link};
    fd = Checked(std::move(fd), attempt.access != O_RDONLY, attempt.lock);
    if (fd) return {std::make_unique<PosixHeldFile>(std::move(fd)), false};
  }
  return {nullptr, false};
}

SaveOutcome WriteNewFile(const char* path, const char* temporary_path, const TextFromFile& text) {
  const IgnoredSignal file_size_limit(SIGXFSZ);
  SavePlace place;
  SaveFacts facts;
  facts.old_file = FindSavePlace(path, temporary_path, place);
  if (facts.old_file == OldFileFact::Readable) facts.old_file = CheckAndReadOldFile(place);
  facts.other_names = HasOtherNames(place.old_file);
  const SavePlan first = PlanSave(facts);
  if (first.action == SaveAction::Stop) return first.outcome;
  // The old file's lock is held until the new file has taken its place.
  return Save(place, facts, text(place.old_text));
}

}  // namespace vestrano
