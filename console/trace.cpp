/*
 * Writes each event as one line through stdio; only the first failed write's errno is kept, or EIO
 * without one.
 */
#include "console/trace.h"

#include <cerrno>

namespace console {

void FileTrace::Event(std::int64_t ms, std::string_view event) {
  const int written = std::fprintf(file_, "%lld %.*s\n", static_cast<long long>(ms),
                                   static_cast<int>(event.size()), event.data());
  if (written < 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
}

}  // namespace console
