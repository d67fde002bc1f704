// Work a recording does on a thread of its own while the show goes on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace comicshow {

// Jobs done one after another, in the order given, on one thread kept for them all. Where no
// thread can be had, a job runs at once on the caller's.
class BackgroundWork {
 public:
  BackgroundWork() = default;
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;
  // Finishes the jobs given, then ends the thread.
  ~BackgroundWork();

  // Starts the thread ahead of the first job, so that its start, and a scheduler that runs a
  // new thread first where its parent ran, cost the caller least.
  void Start();
  void Add(std::function<void()> job);
  // As Add, for a job that may wait a little: a thread that looks for jobs now and then, as it
  // does for a while after its last one, is left to find it at its next look instead of being
  // woken, which costs the caller a system call.
  void AddQuietly(std::function<void()> job);
  // True while a job waits or runs.
  bool Busy();
  // Waits until every job given has finished; rethrows what one threw.
  void Wait();
  // No more jobs may be given: the thread ends after the last, without being waited for here.
  void Close();
  // As Close, then Wait.
  void Finish();

 private:
  // How often an idle thread looks for jobs, and for how long after its last before it sleeps
  // until woken.
  static constexpr std::chrono::microseconds LookEvery{100};
  static constexpr int LooksBeforeSleeping = 40;

  void Push(std::function<void()> job, bool quietly);
  void Serve();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;  // the one running first
  std::exception_ptr thrown_;
  bool stopping_ = false;
  bool asleep_ = false;  // the thread waits to be woken, not looking now and then
  std::thread thread_;
};

}  // namespace comicshow
