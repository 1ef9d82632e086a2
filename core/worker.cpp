#include "core/worker.h"

#include <atomic>
#include <cassert>
#include <system_error>

namespace vestrano {

// One started worker: its thread and the signals it shares with it.
struct Worker::Run {
  StopSignal stop;
  std::atomic<bool> finished{false};
  std::thread thread;
};

Worker::~Worker() { Stop(); }

bool Worker::Start(WorkerProcedure procedure) {
  assert(!Alive() && "Worker::Start on a slot whose worker still runs: test Alive() first");
  if (run_ && run_->thread.joinable()) {
    // A finished (or stop-requested) worker's thread is joined here before its slot is reused.
    run_->stop.Request();
    run_->thread.join();
  }
  auto run = std::make_shared<Run>();
  try {
    run->thread =
        std::thread([run_ptr = run.get(), &time = time_, procedure = std::move(procedure)] {
          WorkerContext context(time, run_ptr->stop);
          procedure(context);
          run_ptr->finished.store(true);
        });
  } catch (const std::system_error&) {
    run_.reset();
    return false;
  }
  run_ = std::move(run);
  return true;
}

bool Worker::Alive() const {
  return run_ && run_->thread.joinable() && !run_->finished.load() && !run_->stop.Requested();
}

void Worker::Stop() {
  if (!run_ || !run_->thread.joinable()) return;
  run_->stop.Request();
  run_->thread.join();
}

void Worker::RequestStop() {
  if (run_) run_->stop.Request();
}

}  // namespace vestrano
