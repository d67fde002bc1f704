#include "tests/support/process.h"

#include <chrono>

namespace testsupport {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::vector<char*> ExecArray(std::vector<std::string>& strings) {
  std::vector<char*> array;
  array.reserve(strings.size() + 1);
  for (std::string& entry : strings) array.push_back(entry.data());
  array.push_back(nullptr);
  return array;
}

}  // namespace testsupport
