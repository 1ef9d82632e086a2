// The calls by which a save changes files, seen by a test: this test program stands in for them
// (passing each on to the kernel), and runs a hook first that may end the process or make the
// call fail. For tests that look at a save between two of its calls, or at one that fails where
// no real file system can be made to fail.
#pragma once

#include <atomic>

namespace vestrano {

enum class FileCall {
  Create,        // openat with O_CREAT
  Remove,        // unlinkat
  Write,         // pwrite
  Cut,           // ftruncate
  Flush,         // fsync
  Rename,        // renameat
  Chown,         // fchown
  Chmod,         // fchmod
  SetAttribute,  // fsetxattr, fremovexattr
  ReadLink,      // readlinkat
};

// Runs before each of these calls while set: 0 lets the call go on; an errno value makes it fail
// with that error without reaching the kernel. Null outside the tests that set it.
using FileCallHook = int (*)(FileCall call, int fd);
extern std::atomic<FileCallHook> before_file_call;

}  // namespace vestrano
