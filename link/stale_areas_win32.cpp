// Windows removes a shared area with its last handle, so a clock that ended with its link open
// leaves no area behind; its global atom is the leak, and that one is avoided by closing the
// link at shutdown. Atoms of other processes are never deleted here: nothing tells whose they are.
#include "link/stale_areas.h"

namespace vestrano {

std::size_t RemoveStaleLinkAreas() { return 0; }

}  // namespace vestrano
