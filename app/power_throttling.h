// AskNotToBeThrottled: keeps the clock's pace while it is not the foreground window, which it
// never is (it sits beside the simulator). Windows 10 and 11 may run such a process's threads
// slowly on efficient cores and, on Windows 11, ignore its request for a 1 ms timer
// resolution, so that the sweep hand and the link's 1 ms exchanges would lag; the request made
// here opts the process out of both. POSIX systems have no such throttling: there it does
// nothing.
#pragma once

namespace vestrano {

enum class ThrottlingRequest {
  Taken,
  NotOffered,  // no such throttling here: POSIX, Windows before 8, Wine
  Refused,     // offered, but the request was not accepted
};

// Main thread, at start-up, before any worker starts. Whatever the answer, the clock runs.
ThrottlingRequest AskNotToBeThrottled();

}  // namespace vestrano
