// The platform half of simpeer: serve the link until told to quit. simpeer_posix.cpp and
// simpeer_win32.cpp each provide it; simpeer_main.cpp reads the options and calls it.
#pragma once

#include "tools/simpeer/peer_state.h"

namespace vestrano {

// Main thread. Returns the process's exit code.
int RunPeer(const PeerOptions& options);

}  // namespace vestrano
