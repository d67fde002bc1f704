#include "comicshow/headless/wavetable_worker.h"

#include "comicshow/machine/speaker.h"

namespace comicshow {

WavetableWorker::WavetableWorker() : thread_([this] { Run(); }) {}

WavetableWorker::~WavetableWorker() {
  {
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void WavetableWorker::Request(int frequencyHz) {
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    pending_.push_back(frequencyHz);
    // A busy worker takes what came meanwhile when it is done: no call to wake it.
    wake = idle_;
  }
  if (wake) wake_.notify_one();
}

void WavetableWorker::Run() {
  std::unique_lock guard(lock_);
  for (;;) {
    idle_ = true;
    wake_.wait(guard, [this] { return ending_ || !pending_.empty(); });
    idle_ = false;
    if (pending_.empty()) return;
    std::vector<int> batch;
    batch.swap(pending_);
    guard.unlock();
    // Tables already built cost nothing here; the store has a lock of its own.
    PrepareWavetables(batch);
    guard.lock();
  }
}

}  // namespace comicshow
