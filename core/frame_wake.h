// FrameWake: lets LinkPoller end the frame loop's pause early when it has just delivered a press,
// so the pass that takes the code runs at once instead of up to a whole pause later. Nothing
// else: a wake neither carries data nor makes the frame loop wait for the link.
#pragma once

#include <condition_variable>
#include <mutex>

#include "core/time_source.h"

namespace vestrano {

class FrameWake {
 public:
  // Any thread. Ends the sleep in progress, or the next one if none is: a wake given while the
  // frame loop is busy is kept, not lost. Wakes given before one sleep count as one.
  void Wake();

  // The frame loop's thread. Sleeps `duration` on the real steady clock, or until woken, with
  // 1 ms timer resolution. True when a wake ended it (or was waiting for it).
  bool SleepFor(Milliseconds duration);

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool woken_ = false;  // a wake not yet taken by a sleep
};

}  // namespace vestrano
