// What the names of the settings file tell on Windows: whether the file has other names, and
// whether its name is a link to a file elsewhere. Main thread only.
#pragma once

#include <windows.h>

namespace vestrano {

// Whether the file has other names (hard links), which a rename would leave on the old text.
bool HasOtherNames(const char* path);

// Whether the name is a symbolic link (the file it leads to shared by several folders), in place
// of which a rename would put a plain file: by the name's `attributes` (as GetFileAttributesEx
// gives them, of the link itself), or because the file it leads to is not the entry of that name
// in its folder (a link Windows cannot tell as one: a Unix link under Wine).
bool NameIsLink(const char* path, DWORD attributes);

}  // namespace vestrano
