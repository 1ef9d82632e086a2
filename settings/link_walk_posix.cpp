// The walk through symbolic links to the settings file on POSIX, with openat(2), fstatat(2) and
// readlinkat(2) from folders held open.
#include "settings/link_walk_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace vestrano {

FolderAndName Split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  return {std::string(path.substr(0, std::max<std::size_t>(slash, 1))),
          std::string(path.substr(slash + 1))};
}

// The folder `path`, seen from the open folder `at`, held open so that every later step names the
// same one. A folder the user may write and enter but not list still serves, through O_PATH (its
// flush is then skipped). `flags` may add O_NOFOLLOW.
FileDescriptor OpenFolder(int at, const std::string& path, int flags) {
  FileDescriptor folder(openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags));
#ifdef O_PATH
  if (!folder) {
    folder = FileDescriptor(openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | flags));
  }
#endif
  return folder;
}

namespace {

// Whether the link `link` in the folder `folder` may be followed: only when it is this user's or
// the folder owner's, the owners the kernel trusts in folders open to everyone (as /tmp). The
// rule holds in every folder, whatever the machine's fs.protected_symlinks says: in a folder a
// group may write (a team's folder) any member may plant a link, and a link of theirs would
// make the save replace a file of this user's wherever it points. Root (the clock run once under
// sudo in a user's folder) follows only root's links: a user's link would lead it to any file.
bool MayFollowLink(const struct stat& link, const struct stat& folder) {
  const uid_t user = geteuid();
  return link.st_uid == user || (user != 0 && link.st_uid == folder.st_uid);
}

// The text of the link `name` in `folder`, or nothing.
std::optional<std::string> LinkText(int folder, const std::string& name) {
  std::array<char, 4096> text;
  const ssize_t size = readlinkat(folder, name.c_str(), text.data(), text.size());
  if (size <= 0 || static_cast<std::size_t>(size) == text.size()) return std::nullopt;
  return std::string(text.data(), static_cast<std::size_t>(size));
}

constexpr int kMostLinks = 40;  // as the kernel allows in one path

// Whether the entry `name` in `folder`, a link, may be followed (MayFollowLink, and no more than
// kMostLinks in all, counted in `links`); its text when it may. `link` is what was seen at the
// name.
std::optional<std::string> FollowableLinkText(int folder, const std::string& name,
                                              const struct stat& link, int& links) {
  struct stat holder {};
  if (++links > kMostLinks || fstat(folder, &holder) != 0) return std::nullopt;
#ifdef O_PATH
  // The link itself held open: its owner and its text are read from the one link, which another
  // member of a group can no longer swap for a link of theirs between the two.
  (void)link;
  const FileDescriptor held(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat seen {};
  if (!held || fstat(held.get(), &seen) != 0 || !S_ISLNK(seen.st_mode) ||
      !MayFollowLink(seen, holder)) {
    return std::nullopt;
  }
  return LinkText(held.get(), "");
#else
  if (!MayFollowLink(link, holder)) return std::nullopt;
  return LinkText(folder, name);
#endif
}

// Opens the folder `path` seen from the open folder `at` (AT_FDCWD for the working directory),
// one name at a time: a name that is a link is followed only where MayFollowLink allows it in
// the folder that holds it, its text walked the same way from there. A folder on the way that
// another member of a group has replaced by a link of theirs must not decide where the save
// goes, any more than a link at the file's own name. Nothing when a link is not to be followed,
// a folder cannot be opened, or the links go round.
FileDescriptor WalkToFolder(int at, std::string_view path, int& links) {
  FileDescriptor folder = OpenFolder(at, path.starts_with('/') ? "/" : ".");
  while (folder && !path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string name(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    struct stat entry {};
    if (name != ".." && fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(entry.st_mode)) {
      const std::optional<std::string> text = FollowableLinkText(folder.get(), name, entry, links);
      folder = text ? WalkToFolder(folder.get(), *text, links) : FileDescriptor();
    } else {
      // O_NOFOLLOW: a link put there since it was looked at is not followed.
      folder = OpenFolder(folder.get(), name, O_NOFOLLOW);
    }
  }
  return folder;
}

}  // namespace

// Follows the links at `path`, in its folders and at its last name, one at a time, each only
// where MayFollowLink allows it in the folder that holds it: a link of the user's may lead to
// another user's link in a folder a group may write, and that one must not decide which file is
// written. Nothing when a link is not to be followed, a folder cannot be opened, or the links go
// round.
std::optional<LinkEnd> FollowLinks(const char* path) {
  int links = 0;
  const FolderAndName start = Split(path);
  LinkEnd end{WalkToFolder(AT_FDCWD, start.folder, links), start.name};
  while (end.folder) {
    struct stat entry {};
    if (fstatat(end.folder.get(), end.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return end;
      return std::nullopt;
    }
    if (!S_ISLNK(entry.st_mode)) return end;
    const std::optional<std::string> text =
        FollowableLinkText(end.folder.get(), end.name, entry, links);
    if (!text) return std::nullopt;
    const FolderAndName next = Split(*text);
    end.folder = WalkToFolder(end.folder.get(), next.folder, links);
    end.name = next.name;
    end.through_link = true;
  }
  return std::nullopt;
}

}  // namespace vestrano
