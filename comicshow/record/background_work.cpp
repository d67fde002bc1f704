#include "comicshow/record/background_work.h"

#include <pthread.h>
#include <sched.h>

#include <system_error>
#include <utility>

namespace comicshow {

namespace {

// Lets thread run on any processor the process may use but the caller's, where there is
// another. A scheduler that packs threads onto few processors, as some virtual machines' do,
// otherwise puts the jobs on the caller's processor, where they take the caller's time.
void KeepOffCallersProcessor(std::thread& thread) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  const int current = ::sched_getcpu();
  if (current < 0 || current >= CPU_SETSIZE || !CPU_ISSET(current, &allowed) ||
      CPU_COUNT(&allowed) < 2) {
    return;
  }
  CPU_CLR(current, &allowed);
  ::pthread_setaffinity_np(thread.native_handle(), sizeof allowed, &allowed);
}

}  // namespace

BackgroundWork::~BackgroundWork() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundWork::Start() {
  if (thread_.joinable() || stopping_) return;
  try {
    thread_ = std::thread(&BackgroundWork::Serve, this);
    KeepOffCallersProcessor(thread_);
  } catch (const std::system_error&) {
    // No thread (a limit on processes, say): the jobs are done as they are given.
  }
}

void BackgroundWork::Add(std::function<void()> job) {
  Start();
  if (!thread_.joinable()) {
    job();
    return;
  }
  {
    std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

bool BackgroundWork::Busy() {
  std::lock_guard guard(lock_);
  return !jobs_.empty();
}

void BackgroundWork::Wait() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [this] { return jobs_.empty(); });
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void BackgroundWork::Close() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
}

void BackgroundWork::Finish() {
  Close();
  // The thread ends by itself after the last job, while the caller goes on; the destructor's
  // join then seldom waits.
  Wait();
}

void BackgroundWork::Serve() {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return !jobs_.empty() || stopping_; });
    if (jobs_.empty()) return;
    // The job stays first in the queue while it runs, which is what tells Wait it has not
    // finished; Add only appends, so it stays where it is.
    std::function<void()>& job = jobs_.front();
    guard.unlock();
    try {
      job();
    } catch (...) {
      guard.lock();
      thrown_ = std::current_exception();
      guard.unlock();
    }
    guard.lock();
    jobs_.pop_front();
    changed_.notify_all();
  }
}

}  // namespace comicshow
