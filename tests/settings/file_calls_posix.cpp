// Stands in for the calls of file_calls_posix.h: a definition in the test program is found
// before the C library's, here and in the code under test. Each passes the call on with
// syscall(2), so that it reaches the kernel as the library would pass it.
#include "tests/settings/file_calls_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>

namespace vestrano {

std::atomic<FileCallHook> before_file_call{nullptr};

namespace {

// The hook's verdict: true when the call is to fail (errno set).
bool Refused(FileCall call, int fd) {
  const FileCallHook hook = before_file_call.load();
  if (hook == nullptr) return false;
  const int error = hook(call, fd);
  if (error == 0) return false;
  errno = error;
  return true;
}

}  // namespace
}  // namespace vestrano

using vestrano::FileCall;
using vestrano::Refused;

extern "C" {

int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  // O_TMPFILE holds O_DIRECTORY's bit too: a folder opened is no file made.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
    if (Refused(FileCall::Create, folder)) return -1;
  }
  return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}

int unlinkat(int folder, const char* path, int flags) {
  if (Refused(FileCall::Remove, folder)) return -1;
  return static_cast<int>(syscall(SYS_unlinkat, folder, path, flags));
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  if (Refused(FileCall::Write, fd)) return -1;
  return static_cast<ssize_t>(syscall(SYS_pwrite64, fd, bytes, count, offset));
}

int ftruncate(int fd, off_t length) {
  if (Refused(FileCall::Cut, fd)) return -1;
  return static_cast<int>(syscall(SYS_ftruncate, fd, length));
}

int fsync(int fd) {
  if (Refused(FileCall::Flush, fd)) return -1;
  return static_cast<int>(syscall(SYS_fsync, fd));
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  if (Refused(FileCall::Rename, from_folder)) return -1;
  return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, 0));
}

int fchown(int fd, uid_t owner, gid_t group) {
  if (Refused(FileCall::Chown, fd)) return -1;
  return static_cast<int>(syscall(SYS_fchown, fd, owner, group));
}

int fchmod(int fd, mode_t mode) {
  if (Refused(FileCall::Chmod, fd)) return -1;
  return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (Refused(FileCall::SetAttribute, fd)) return -1;
  return static_cast<int>(syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

ssize_t readlinkat(int folder, const char* path, char* text, size_t size) {
  if (Refused(FileCall::ReadLink, folder)) return -1;
  return static_cast<ssize_t>(syscall(SYS_readlinkat, folder, path, text, size));
}

int fremovexattr(int fd, const char* name) {
  if (Refused(FileCall::SetAttribute, fd)) return -1;
  return static_cast<int>(syscall(SYS_fremovexattr, fd, name));
}

}  // extern "C"
