// Work a recording does on a thread of its own while the show goes on.
#pragma once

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
  // True while a job waits or runs.
  bool Busy();
  // Waits until every job given has finished; rethrows what one threw.
  void Wait();
  // No more jobs may be given: the thread ends after the last, without being waited for here.
  void Close();
  // As Close, then Wait.
  void Finish();

 private:
  void Serve();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;  // the one running first
  std::exception_ptr thrown_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace comicshow
