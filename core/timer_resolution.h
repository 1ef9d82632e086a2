// ScopedTimerResolution: raises the system timer resolution to 1 ms while it lives.
// Windows rounds sleeps up to its timer period (15.6 ms by default) unless asked otherwise;
// POSIX sleeps are already fine-grained, so there it does nothing.
#pragma once

namespace vestrano {

class ScopedTimerResolution {
 public:
  ScopedTimerResolution();
  ~ScopedTimerResolution();
  ScopedTimerResolution(const ScopedTimerResolution&) = delete;
  ScopedTimerResolution& operator=(const ScopedTimerResolution&) = delete;

 private:
  [[maybe_unused]] bool raised_ = false;  // only Windows raises it
};

}  // namespace vestrano
