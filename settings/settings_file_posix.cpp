// POSIX file operations for the settings file: open(2), flock(2), pread(2)/pwrite(2), and
// fsync(2) with rename(2) to put a new file in place of the old one in one step.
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
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "settings/settings_file_platform.h"

namespace vestrano {
namespace {

// Owns one file descriptor.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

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

// True when every byte was written.
bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Whether `path` still names the file open as `fd`. A lock taken on a file that another save has
// just renamed over, or away, guards nothing.
bool StillNamedBy(int fd, const char* path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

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

// Where a save writes: the settings file and its temporary beside it. When the settings file is
// a symbolic link (one file shared by several folders), both are taken from the link's target, so
// that the save reaches the shared file and the link stays.
struct SavePaths {
  std::string file;
  std::string temporary;
};

std::string_view LastName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Nothing when `path` is a link whose target cannot be found (dangling, a loop): a save does not
// create a file at a place a link points to, and does not replace the link.
std::optional<SavePaths> ResolveSavePaths(const char* path, const char* temporary_path) {
  struct stat status {};
  if (lstat(path, &status) != 0 || !S_ISLNK(status.st_mode)) {
    return SavePaths{path, temporary_path};
  }
  const std::unique_ptr<char, decltype(&std::free)> target(realpath(path, nullptr), std::free);
  if (!target) return std::nullopt;
  const std::string_view whole(target.get());
  const std::string_view directory = whole.substr(0, whole.size() - LastName(whole).size());
  return SavePaths{std::string(whole),
                   std::string(directory) + std::string(LastName(temporary_path))};
}

// The file a save replaces, opened for writing only to prove it may be replaced, or to be written
// in place: a regular file with a write permission bit, locked against other writers. `absent`
// when there is none.
struct FileToReplace {
  FileDescriptor fd;
  bool absent = false;
};

FileToReplace OpenFileToReplace(const char* path) {
  FileDescriptor fd(open(path, O_WRONLY | kOpenFlags));
  if (!fd) return {FileDescriptor(), errno == ENOENT};
  fd = Checked(std::move(fd), true, LOCK_EX);
  if (fd && !StillNamedBy(fd.get(), path)) return {};
  return {std::move(fd), false};
}

// The temporary file, locked so that two clocks saving at the same moment never write into the
// same one; `in_use` when another save holds it.
struct TemporaryFile {
  FileDescriptor fd;
  bool in_use = false;
};

// O_EXCL with O_CREAT creates a new file or fails, and never follows a link at the name: a link
// planted there cannot turn the save into a write to another file.
FileDescriptor CreateExclusive(const char* path) {
  return FileDescriptor(
      open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, kNewFileMode));
}

// What an earlier, interrupted save left at the temporary's name may be reused only when it is a
// regular file of this user's with no other name, that no save holds. O_NOFOLLOW: a link there is
// not opened, whatever it points to.
TemporaryFile ReuseLeftTemporary(const char* path) {
  FileDescriptor fd(open(path, O_RDWR | O_NOFOLLOW | kOpenFlags));
  struct stat status {};
  if (!fd || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return {FileDescriptor(), errno == EWOULDBLOCK};
  if (status.st_nlink != 1 || status.st_uid != geteuid() || !StillNamedBy(fd.get(), path))
    return {};
  return {std::move(fd), false};
}

TemporaryFile OpenTemporaryFile(const char* path) {
  FileDescriptor fd = CreateExclusive(path);
  if (!fd && errno == EEXIST) {
    TemporaryFile left = ReuseLeftTemporary(path);
    if (left.fd || left.in_use) return left;
    // Another user's, one this user cannot open, a link, or no regular file: it is removed, where
    // the folder allows, and a new one is made.
    if (unlink(path) != 0) return {};
    fd = CreateExclusive(path);
  }
  if (!fd || flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !StillNamedBy(fd.get(), path)) return {};
  return {std::move(fd), false};
}

// Gives the temporary file the old file's owner and group where this process may (a privileged
// one may; for others changing the owner fails, and the group succeeds only for a group they
// belong to), then its permission bits: a save under sudo must not hand the user's file to root.
// False when the permission bits cannot be set.
bool TakeOwnerAndMode(int fd, const FileDescriptor& old_file) {
  struct stat status {};
  if (!old_file) return true;  // a new file: the umask decides
  if (fstat(old_file.get(), &status) != 0) return false;
  if (fchown(fd, status.st_uid, status.st_gid) != 0) {
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), status.st_gid);
  }
  return fchmod(fd, status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) == 0;
}

// Gives the temporary file exactly `bytes` (emptying what an interrupted save left) and makes
// them durable before it takes the old file's name: without the fsync a power cut could leave
// the new name on an empty file.
bool FillAndFlush(int fd, std::string_view bytes) {
  return ftruncate(fd, 0) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
}

// Writes the new text over the old file itself, flushed. Used only where no new file can take
// the old one's place: the folder lets this user write the file but not create files, or the
// file has other names (hard links) that a rename would leave on the old text. The trade-off: a
// failure or a power cut in the middle of this write leaves the file cut short, where the
// rename leaves either the old or the new file whole; the file keeps its owner, mode and links.
void WriteInPlace(int fd, std::string_view bytes) {
  if (ftruncate(fd, 0) == 0 && WriteAll(fd, bytes)) fsync(fd);
}

bool HasOtherNames(const FileDescriptor& file) {
  struct stat status {};
  return file && fstat(file.get(), &status) == 0 && status.st_nlink > 1;
}

// Makes a rename in the directory holding `path` durable.
void FlushDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(slash, 1));
  const FileDescriptor fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) fsync(fd.get());
}

}  // namespace

ExistingFile OpenExistingFile(const char* path) {
  struct Attempt {
    int access;
    int lock;
  };
  constexpr std::array<Attempt, 3> kAttempts{
      {{O_RDWR, LOCK_EX}, {O_RDONLY, LOCK_SH}, {O_RDONLY, kNoLock}}};
  for (const Attempt& attempt : kAttempts) {
    FileDescriptor fd(open(path, attempt.access | kOpenFlags));
    if (!fd && errno == ENOENT) return {nullptr, true};
    fd = Checked(std::move(fd), attempt.access != O_RDONLY, attempt.lock);
    if (fd) return {std::make_unique<PosixHeldFile>(std::move(fd)), false};
  }
  return {nullptr, false};
}

void WriteNewFile(const char* path, const char* temporary_path, std::string_view bytes) {
  const IgnoredSignal file_size_limit(SIGXFSZ);
  const std::optional<SavePaths> paths = ResolveSavePaths(path, temporary_path);
  if (!paths) return;
  // The old file's lock is held until the new file has taken its place.
  const FileToReplace old_file = OpenFileToReplace(paths->file.c_str());
  if (!old_file.fd && !old_file.absent) return;
  if (HasOtherNames(old_file.fd)) {
    WriteInPlace(old_file.fd.get(), bytes);
    return;
  }
  const TemporaryFile temporary = OpenTemporaryFile(paths->temporary.c_str());
  if (temporary.in_use) return;  // another save is writing it
  if (!temporary.fd) {
    if (old_file.fd) WriteInPlace(old_file.fd.get(), bytes);
    return;
  }
  if (!TakeOwnerAndMode(temporary.fd.get(), old_file.fd) ||
      !FillAndFlush(temporary.fd.get(), bytes)) {
    unlink(paths->temporary.c_str());  // still the locked one: StillNamedBy checked it
    return;
  }
  if (rename(paths->temporary.c_str(), paths->file.c_str()) != 0) {
    unlink(paths->temporary.c_str());
    if (old_file.fd) WriteInPlace(old_file.fd.get(), bytes);
    return;
  }
  FlushDirectoryOf(paths->file);
}

}  // namespace vestrano
