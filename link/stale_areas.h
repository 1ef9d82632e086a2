// Clean-up of what a clock that ended with its link open left behind.
#pragma once

#include <cstddef>

namespace vestrano {

// Any thread; at start-up, before the link is first opened. Removes the shared areas named for a
// process that no longer runs ("FsasmLib:IPC:<process id>:<n>", created by this user), and
// returns how many went. Areas of running processes and every other object are left alone.
std::size_t RemoveStaleLinkAreas();

}  // namespace vestrano
