// Retrying a replace that another program refuses for a moment. Kept apart from the platform's
// file operations so that tests can stand in for the refusals. Main thread only.
#pragma once

#include <chrono>

namespace vestrano {

enum class ReplaceOutcome { Done, Busy, Failed };

// About a second in all: virus scanners, the search indexer, backup and sync tools open a file
// that has just changed for a moment, and a replace refused meanwhile would lose the session's
// settings. A program that holds the file for longer (another clock) still keeps it out.
inline constexpr int kReplaceAttempts = 20;
inline constexpr std::chrono::milliseconds kReplacePause{50};

// Runs `replace` until it is done or fails for good, or until `attempts` tries have all found the
// file busy; `pause(kReplacePause)` between tries. True when done.
template <class Replace, class Pause>
bool ReplaceRetryingWhileBusy(Replace&& replace, Pause&& pause, int attempts = kReplaceAttempts) {
  for (int attempt = 1;; ++attempt) {
    const ReplaceOutcome outcome = replace();
    if (outcome != ReplaceOutcome::Busy) return outcome == ReplaceOutcome::Done;
    if (attempt >= attempts) return false;
    pause(kReplacePause);
  }
}

}  // namespace vestrano
