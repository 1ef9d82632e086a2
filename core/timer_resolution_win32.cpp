// Win32: timeBeginPeriod(1) for the duration of one sleep, paired with timeEndPeriod.
#include "core/timer_resolution.h"

// timeapi.h needs the types of windows.h, so their order is kept.
// clang-format off
#include <windows.h>
#include <timeapi.h>
// clang-format on

namespace vestrano {

ScopedTimerResolution::ScopedTimerResolution() : raised_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

ScopedTimerResolution::~ScopedTimerResolution() {
  if (raised_) timeEndPeriod(1);
}

}  // namespace vestrano
