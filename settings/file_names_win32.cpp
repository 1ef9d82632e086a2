// The names of the settings file on Windows: GetFileInformationByHandle for its links, and
// GetFinalPathNameByHandle for where its name leads.
#include "settings/file_names_win32.h"

#include <optional>
#include <string>
#include <string_view>

#include "settings/file_handle_win32.h"

namespace vestrano {
namespace {

// The name the system gives the file or folder `path` leads to, every link on the way followed;
// nothing when it cannot tell.
std::optional<std::string> FinalPath(const std::string& path) {
  const FileHandle file(CreateFileA(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  std::string name(MAX_PATH, '\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleA(file.get(), name.data(), static_cast<DWORD>(name.size()), 0);
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(length + 1);  // too small: `length` is what it needs, with the NUL
  }
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

// Whether the name `path` is a link to a file elsewhere: the file it leads to is not the entry
// of that name in its folder. Also a link Windows cannot tell as one (a Unix link under Wine,
// which looks like the file itself). False when it cannot be told.
bool ReachedThroughLink(const char* path) {
  const std::string_view whole(path);
  const std::size_t separator = whole.find_last_of("\\/");
  const std::string folder =
      separator == std::string_view::npos ? "." : std::string(whole.substr(0, separator + 1));
  const std::string_view name =
      separator == std::string_view::npos ? whole : whole.substr(separator + 1);
  const std::optional<std::string> file_name = FinalPath(path);
  std::optional<std::string> folder_name = FinalPath(folder);
  if (!file_name || !folder_name) return false;
  if (!folder_name->ends_with('\\')) *folder_name += '\\';
  return !SameNameIgnoringCase(*file_name, *folder_name + std::string(name));
}

}  // namespace

bool HasOtherNames(const char* path) {
  const FileHandle file(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  return file && GetFileInformationByHandle(file.get(), &info) && info.nNumberOfLinks > 1;
}

bool NameIsLink(const char* path, DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || ReachedThroughLink(path);
}

}  // namespace vestrano
