// Win32: timeBeginPeriod(1) for the duration of one sleep, paired with timeEndPeriod.
#include "app/timer_resolution.h"

#include <windows.h>
#include <timeapi.h>

namespace vestrano {

ScopedTimerResolution::ScopedTimerResolution() : raised_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

ScopedTimerResolution::~ScopedTimerResolution() {
  if (raised_) timeEndPeriod(1);
}

}  // namespace vestrano
