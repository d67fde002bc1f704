// Builds the speaker's wave tables on a thread of its own while a recorded show goes on, so
// that synthesising its sound at the end finds them ready: the show's drawing and the
// tables' sums then take their time side by side instead of one after the other.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace comicshow {

class WavetableWorker {
 public:
  WavetableWorker();
  // Builds what is still asked for, then ends the thread.
  ~WavetableWorker();
  WavetableWorker(const WavetableWorker&) = delete;
  WavetableWorker& operator=(const WavetableWorker&) = delete;

  // The table of a tone of this frequency will be needed.
  void Request(int frequencyHz);

 private:
  void Run();

  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<int> pending_;  // guarded by lock_
  bool ending_ = false;       // guarded by lock_
  bool idle_ = false;         // waiting for a request; guarded by lock_
  std::thread thread_;
};

}  // namespace comicshow
