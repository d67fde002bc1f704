// What the helpers that start programs for the tests share: the clock their time limits
// run on, how a child's end becomes an exit code, and argument lists for exec.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Milliseconds on the steady clock, for deadlines.
std::int64_t NowMs();

// A wait status as a shell reports it: the exit status, or 128 + N after signal N. Only
// arithmetic, so a forked child may use it before it execs or exits.
constexpr int ExitCodeOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// The strings as the null-terminated array exec takes; it points into strings, which must
// outlive it. Built before fork: the child may not allocate.
std::vector<char*> ExecArray(std::vector<std::string>& strings);

// Makes path a device like /dev/full (every write fails with ENOSPC): a full disk under a
// name of its own, which an output written beside its name and renamed over it cannot
// sidestep as it sidesteps a link. Throws std::runtime_error when it cannot (not root).
void MakeFullDevice(const std::string& path);

}  // namespace testsupport
