// The walk through symbolic links to the settings file on POSIX: where a name leads, each link on
// the way (in place of a folder, or at the name itself) followed only where the owner rule allows
// it. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/file_descriptor_posix.h"

namespace vestrano {

// A path cut into its folder ("." for a bare name) and its last name.
struct FolderAndName {
  std::string folder;
  std::string name;
};

FolderAndName Split(std::string_view path);

// The folder `path`, seen from the open folder `at`, held open so that every later step names the
// same one. A folder the user may write and enter but not list still serves, through O_PATH (its
// flush is then skipped). `flags` may add O_NOFOLLOW.
FileDescriptor OpenFolder(int at, const std::string& path, int flags = 0);

// Where a name leads: the folder and name of the entry at the end of its links, which is not
// itself a link (or is not there). `through_link` when at least one link was followed.
struct LinkEnd {
  FileDescriptor folder;
  std::string name;
  bool through_link = false;
};

// Follows the links at `path`, in its folders and at its last name, one at a time, each only
// where it is the user's or the owner's of the folder that holds it (root: only root's). Nothing
// when a link is not to be followed, a folder cannot be opened, or the links go round.
std::optional<LinkEnd> FollowLinks(const char* path);

}  // namespace vestrano
