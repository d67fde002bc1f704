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
  // Opens `path` for writing; Ok() tells whether that worked.
  explicit Trace(const std::string& path);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  bool Ok() const { return file_ != nullptr; }
  void Write(std::int64_t sample, std::string_view event, std::string_view arguments);

 private:
  std::FILE* file_;
  std::int64_t lastSample_ = 0;
};

}  // namespace comicshow
