// The event log written with --trace: one "<ms> <event> <args>" line per event.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace comicshow {

// Milliseconds with three decimals for a time in samples.
std::string FormatSampleTimeMs(std::int64_t sample);

class Trace {
 public:
  // Writes into file, which it closes; Ok() tells whether it was opened (openErrno says why
  // not).
  Trace(std::FILE* file, int openErrno);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  bool Ok() const { return file_ != nullptr; }
  void Write(std::int64_t sample, std::string_view event, std::string_view arguments);
  // Closes the file; false when it, or any line before, could not be written.
  bool Close();
  // The error number of the first failure (of the open, a line or the close); 0 while none.
  int Error() const { return error_; }

 private:
  std::FILE* file_;
  int error_ = 0;
  std::int64_t lastSample_ = 0;
};

}  // namespace comicshow
