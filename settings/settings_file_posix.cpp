// POSIX file operations for the settings file: open(2), flock(2), pread(2)/pwrite(2).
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

FileDescriptor OpenExisting(const char* path, int access, int lock) {
  return Checked(FileDescriptor(open(path, access | kOpenFlags)), access != O_RDONLY, lock);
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

void WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

std::unique_ptr<HeldFile> OpenExistingFile(const char* path) {
  struct Attempt {
    int access;
    int lock;
  };
  constexpr std::array<Attempt, 3> kAttempts{
      {{O_RDWR, LOCK_EX}, {O_RDONLY, LOCK_SH}, {O_RDONLY, kNoLock}}};
  for (const Attempt& attempt : kAttempts) {
    if (FileDescriptor fd = OpenExisting(path, attempt.access, attempt.lock)) {
      return std::make_unique<PosixHeldFile>(std::move(fd));
    }
  }
  return nullptr;
}

void WriteNewFile(const char* path, std::string_view bytes) {
  // A new file is made with O_EXCL; an existing one is opened without O_TRUNC, so that it is
  // emptied only after every check has passed.
  FileDescriptor fd(open(path, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, kNewFileMode));
  if (fd) {
    fd = Checked(std::move(fd), false, LOCK_EX);
  } else if (errno == EEXIST) {
    fd = OpenExisting(path, O_WRONLY, LOCK_EX);
  }
  if (!fd || ftruncate(fd.get(), 0) != 0) return;
  WriteAll(fd.get(), bytes);
}

}  // namespace vestrano
