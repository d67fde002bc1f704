#include "console/trace.h"

namespace console {

void FileTrace::Event(std::int64_t ms, std::string_view event) {
  std::fprintf(file_, "%lld %.*s\n", static_cast<long long>(ms), static_cast<int>(event.size()),
               event.data());
}

}  // namespace console
