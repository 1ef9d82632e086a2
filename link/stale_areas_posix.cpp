// POSIX shared memory outlives its creator until it is removed by name, so each run of a clock
// that ended with its link open would leave one 32 KiB area behind. Linux lists the objects in
// /dev/shm; where there is no such listing nothing is swept.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/local_endpoint.h"
#include "link/stale_areas.h"

namespace vestrano {
namespace {

constexpr const char* kSharedMemoryDirectory = "/dev/shm";
constexpr std::string_view kAreaPrefix = "FsasmLib:IPC:";

// The process id an area name carries, when it is one a process can have. Never 0 or negative:
// kill() would take those for a process group or for every process.
std::optional<pid_t> CreatorId(std::string_view name) {
  if (!IsAreaName(name)) return std::nullopt;
  const std::string_view numbers = name.substr(kAreaPrefix.size());
  const std::string_view digits = numbers.substr(0, numbers.find(':'));
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end != digits.data() + digits.size() || value == 0 ||
      value > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) {
    return std::nullopt;
  }
  return static_cast<pid_t>(value);
}

bool CreatedByThisUser(int directory, const char* name) {
  struct stat info {};
  return fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
         info.st_uid == geteuid();
}

bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::size_t RemoveStaleLinkAreas() {
  DIR* directory = opendir(kSharedMemoryDirectory);
  if (directory == nullptr) return 0;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(directory)) {
    const std::optional<pid_t> creator = CreatorId(entry->d_name);
    if (creator && CreatedByThisUser(dirfd(directory), entry->d_name) && ProcessGone(*creator)) {
      stale.push_back(AreaObjectName(entry->d_name));
    }
  }
  closedir(directory);
  std::size_t removed = 0;
  for (const std::string& object_name : stale) {
    if (shm_unlink(object_name.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace vestrano
