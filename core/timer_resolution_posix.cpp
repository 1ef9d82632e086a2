// POSIX: nanosleep and condition waits are already precise to well under a millisecond.
#include "core/timer_resolution.h"

namespace vestrano {

ScopedTimerResolution::ScopedTimerResolution() = default;
ScopedTimerResolution::~ScopedTimerResolution() = default;

}  // namespace vestrano
