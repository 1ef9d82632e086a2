// Worker operations: start, alive, stop and sleep for the program's concurrent activities.
//
// A worker is a procedure that runs on its own thread and loops until it is stopped from outside
// (a few also return by themselves). Stopping is cooperative: Stop() wakes the worker out of its
// sleep at once and joins it, so a worker is only ever stopped at a sleep point and can never be
// left holding a lock; after Stop() returns it makes no further change. No thread is ever killed.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "core/time_source.h"

namespace vestrano {

// What a running worker sees of its own thread. Worker thread only.
class WorkerContext {
 public:
  WorkerContext(TimeSource& time, StopSignal& stop) : time_(time), stop_(stop) {}

  TimePoint Now() const { return time_.Now(); }
  bool StopRequested() const { return stop_.Requested(); }

  // Sleep points. Both return false as soon as a stop is requested (also mid-sleep); the worker
  // must then return without touching shared state again.
  bool SleepFor(Milliseconds duration) { return time_.SleepUntil(time_.Now() + duration, stop_); }
  bool SleepUntil(TimePoint deadline) { return time_.SleepUntil(deadline, stop_); }

 private:
  TimeSource& time_;
  StopSignal& stop_;
};

using WorkerProcedure = std::function<void(WorkerContext&)>;

// A worker slot: empty until started, keeps its handle after the worker ends.
// Start, Alive and Stop are for the owning thread (the main thread in the program).
class Worker {
 public:
  explicit Worker(TimeSource& time) : time_(time) {}
  ~Worker();  // stops a worker that is still running
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Begins `procedure` at once on a new thread. If the thread cannot be created the slot is left
  // empty and false is returned.
  // Contract: callers test Alive() first and start only a slot that is not alive, so that no
  // worker runs twice. A breach is a fault of the caller: debug builds stop on it (an assertion,
  // so tests catch it); release builds stop the running worker and wait for it to leave before the
  // new one begins, so that the slot still never holds two.
  bool Start(WorkerProcedure procedure);

  // True while the worker has been started and has neither returned nor been stopped.
  bool Alive() const;

  // Wakes the worker from its sleep, waits for it to leave, and empties nothing: the slot keeps
  // its (now dead) handle. Does nothing for an empty or finished slot.
  void Stop();

  // Asks the worker to stop without waiting for it (for process exit, where a worker blocked in
  // a link exchange must not hold the process up).
  void RequestStop();

 private:
  struct Run;
  TimeSource& time_;
  std::shared_ptr<Run> run_;
};

}  // namespace vestrano
