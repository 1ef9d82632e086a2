// Linux: a sleeping worker waits on its stop word itself with an absolute deadline on the
// monotonic clock (the steady clock's), so a sleep is one system call and a stop one wake-up.
// A condition variable would cost a second call per sleep, to hand back its mutex.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <type_traits>

#include "core/time_source.h"

namespace vestrano {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the stop word must be a plain 32-bit word for the kernel to wait on");

timespec ToMonotonic(TimePoint deadline) {
  const auto since_epoch = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  return {static_cast<time_t>(seconds.count()),
          static_cast<long>(std::chrono::nanoseconds(since_epoch - seconds).count())};
}

std::uint32_t* WordOf(std::atomic<std::uint32_t>& word) {
  return reinterpret_cast<std::uint32_t*>(&word);
}

}  // namespace

struct StopSignal::PlatformWake {};

StopSignal::StopSignal() = default;
StopSignal::~StopSignal() = default;

void StopSignal::WakeSteadySleeper() {
  syscall(SYS_futex, WordOf(requested_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

bool StopSignal::SleepUntilSteady(TimePoint deadline) {
  static_assert(std::is_same_v<Clock, std::chrono::steady_clock>);
  const timespec until = ToMonotonic(deadline);
  while (!Requested()) {
    // Sleeps only while the word is still 0; a Request in between makes it return at once.
    if (syscall(SYS_futex, WordOf(requested_), FUTEX_WAIT_BITSET_PRIVATE, 0, &until, nullptr,
                FUTEX_BITSET_MATCH_ANY) != 0 &&
        errno == ETIMEDOUT) {
      break;
    }
    // Woken, interrupted or the word changed: test again.
  }
  return Requested();
}

}  // namespace vestrano
