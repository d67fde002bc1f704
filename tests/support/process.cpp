/*
 * Supplies the monotonic time, the exec argument array and the always-full device node that the
 * test helpers for processes use.
 */
#include "tests/support/process.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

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

void MakeFullDevice(const std::string& path) {
  struct stat full {};
  // st_rdev carries the device number of /dev/full, so the new node reaches the same driver; the
  // S_ISCHR test first rules out an ordinary file at that name.
  if (::stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode) ||
      ::mknod(path.c_str(), S_IFCHR | 0666, full.st_rdev) != 0) {
    throw std::runtime_error("cannot make a full device at " + path + ": " + std::strerror(errno));
  }
}

}  // namespace testsupport
