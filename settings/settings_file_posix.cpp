// POSIX file operations for the settings file: open(2), flock(2), pread(2)/pwrite(2), and
// fsync(2) with rename(2) to put a new file in place of the old one in one step.
//
// Windows share modes map onto flock: holding write access "shared with readers only" is an
// exclusive lock, reading "shared with readers" is a shared lock, and the last resort takes none.
// Programs that lock the file see the same conflicts as on Windows; plain readers are never kept
// out. A file without any write permission bit counts as read-only even for a privileged user
// (root may write it regardless of the bits), as the read-only attribute does on Windows.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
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

// The file a save replaces, opened for writing only to prove it may be replaced: a regular file
// with a write permission bit, locked against other writers. `absent` when there is none.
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

// The temporary file, new or left by an interrupted save, locked so that two clocks saving at
// the same moment never write into the same one.
FileDescriptor OpenTemporaryFile(const char* path) {
  FileDescriptor fd =
      Checked(FileDescriptor(open(path, O_RDWR | O_CREAT | O_NOFOLLOW | kOpenFlags, kNewFileMode)),
              false, LOCK_EX);
  if (fd && !StillNamedBy(fd.get(), path)) return {};
  return fd;
}

// The permission bits a new file takes over from the file it replaces.
std::optional<mode_t> PermissionsOf(const FileDescriptor& old_file) {
  struct stat status {};
  if (!old_file || fstat(old_file.get(), &status) != 0) return std::nullopt;
  return status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
}

// Gives the temporary file exactly `bytes` and makes them durable before it takes the old
// file's name: without the fsync a power cut could leave the new name on an empty file.
bool FillAndFlush(int fd, std::string_view bytes, std::optional<mode_t> permissions) {
  if (ftruncate(fd, 0) != 0) return false;  // what an interrupted save left
  if (permissions && fchmod(fd, *permissions) != 0) return false;
  return WriteAll(fd, bytes) && fsync(fd) == 0;
}

// Makes a rename in the directory holding `path` durable.
void FlushDirectoryOf(const char* path) {
  const std::string_view whole(path);
  const std::size_t slash = whole.rfind('/');
  const std::string directory = slash == std::string_view::npos
                                    ? "."
                                    : std::string(whole.substr(0, std::max<std::size_t>(slash, 1)));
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
  // The old file's lock is held until the new file has taken its place.
  const FileToReplace old_file = OpenFileToReplace(path);
  if (!old_file.fd && !old_file.absent) return;
  const FileDescriptor temporary = OpenTemporaryFile(temporary_path);
  if (!temporary) return;  // another save is writing it
  if (!FillAndFlush(temporary.get(), bytes, PermissionsOf(old_file.fd)) ||
      rename(temporary_path, path) != 0) {
    unlink(temporary_path);  // still the locked one: StillNamedBy checked it
    return;
  }
  FlushDirectoryOf(path);
}

}  // namespace vestrano
