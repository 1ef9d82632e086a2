// Win32: a sleeping worker waits on its stop event with the remaining milliseconds (rounded up,
// so it never wakes before its deadline); a stop sets the event. The timer resolution is already
// at 1 ms while the steady time source lives.
#include <windows.h>

#include <algorithm>

#include "core/time_source.h"

namespace vestrano {

struct StopSignal::PlatformWake {
  HANDLE event = nullptr;  // manual reset: once set, every later wait returns at once
};

StopSignal::StopSignal() : wake_(std::make_unique<PlatformWake>()) {
  wake_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

StopSignal::~StopSignal() {
  if (wake_->event != nullptr) CloseHandle(wake_->event);
}

void StopSignal::WakeSteadySleeper() {
  if (wake_->event != nullptr) SetEvent(wake_->event);
}

bool StopSignal::SleepUntilSteady(TimePoint deadline) {
  const auto deadline_passed = [deadline] { return Clock::now() >= deadline; };
  if (wake_->event == nullptr) {
    // No event to be had: the condition variable does the same, one lock more per sleep.
    return WaitUntil(deadline, deadline_passed);
  }
  while (!Requested()) {
    const auto left = std::chrono::ceil<Milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    const DWORD wait_ms =
        static_cast<DWORD>(std::min<Milliseconds::rep>(left.count(), INFINITE - 1));
    if (WaitForSingleObject(wake_->event, wait_ms) == WAIT_FAILED) {
      return WaitUntil(deadline, deadline_passed);
    }
  }
  return Requested();
}

}  // namespace vestrano
