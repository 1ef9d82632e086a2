// AskNotToBeThrottled: keeps the clock's pace while it is not the foreground window, which it
// never is (it sits beside the simulator). Windows 10 and 11 may run such a process's threads
// slowly on efficient cores and, on Windows 11, ignore its request for a 1 ms timer
// resolution, so that the sweep hand and the link's paced exchanges would lag; the request made
// here opts the process out of both. POSIX systems have no such throttling: there it does
// nothing.
#pragma once

#include <functional>

namespace vestrano {

enum class ThrottlingRequest {
  Taken,
  // The system refused the timer-resolution opt-out (Windows 10 knows no such throttling and
  // refuses a request that names it) and took the execution-speed one alone.
  ExecutionSpeedOnly,
  NotOffered,  // no such throttling here: POSIX, Windows before 8, Wine
  Refused,     // offered, but the request was not accepted
};

// The kinds of throttling a request opts out of, as bits.
enum ThrottlingOptOut : unsigned {
  OptOutExecutionSpeed = 1,
  OptOutTimerResolution = 2,
};

// One request to the system to opt out of the throttling named by `opt_outs`: Taken,
// NotOffered or Refused.
using ThrottlingCall = std::function<ThrottlingRequest(unsigned opt_outs)>;

// Main thread, at start-up, before any worker starts. Whatever the answer, the clock runs.
ThrottlingRequest AskNotToBeThrottled();

// AskNotToBeThrottled through `call` in place of the system's own.
ThrottlingRequest AskNotToBeThrottled(const ThrottlingCall& call);

}  // namespace vestrano
