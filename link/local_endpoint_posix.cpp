// Names and places of the POSIX stand-in's socket and shared memory.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "link/local_endpoint.h"

namespace vestrano {
namespace {

// A directory of ours that nobody else can enter: not a link, owned by us, mode 0700.
bool IsPrivateDirectory(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 0077) == 0;
}

}  // namespace

std::string RuntimeDirectory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && runtime[0] == '/') {
    return runtime;
  }
  const std::string fallback = "/tmp/vestrano-" + std::to_string(geteuid());
  if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateDirectory(fallback) ? fallback : std::string();
}

std::string ServerSocketPath(std::string_view window_class) {
  const std::string directory = RuntimeDirectory();
  if (directory.empty()) return {};
  return directory + "/" + std::string(window_class) + ".sock";
}

std::string AreaObjectName(std::string_view area_name) { return "/" + std::string(area_name); }

}  // namespace vestrano
