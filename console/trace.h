// Event trace (--trace): one line per console event, stamped with the console clock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace console {

class Trace {
 public:
  virtual ~Trace() = default;
  virtual void Event(std::int64_t ms, std::string_view event) = 0;
};

class FileTrace final : public Trace {
 public:
  explicit FileTrace(std::FILE* file) : file_(file) {}
  void Event(std::int64_t ms, std::string_view event) override;
  // The error number of the first line that could not be written; 0 while none.
  int Error() const { return error_; }

 private:
  std::FILE* file_;
  int error_ = 0;
};

}  // namespace console
