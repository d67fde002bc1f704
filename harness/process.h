// Starting programs for the tests: a shell command run to its end, and what the helpers that
// start programs share (the clock their time limits run on, how a child's end becomes an exit
// code, argument lists for exec).
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <string>
#include <vector>

namespace harness {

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

struct ProcessResult {
  int exitCode = -1;  // as ExitCodeOf gives it
  std::string standardOutput;
  std::string standardError;
};
// Runs `command` through the shell to its end, standard output and error captured apart.
ProcessResult RunCommand(const std::string& command);
// `text` quoted for the shell.
std::string Quote(const std::string& text);
// The shell's command line for program with these arguments, each quoted.
std::string ShellCommand(const std::string& program, const std::vector<std::string>& arguments);

// Makes path a device like /dev/full (every write fails with ENOSPC): a full disk under a
// name of its own, which an output written beside its name and renamed over it cannot
// sidestep as it sidesteps a link. Throws std::runtime_error when it cannot (not root).
void MakeFullDevice(const std::string& path);

// A program started with one end of a socket pair as its standard input and output, as a
// board hands a caller's connection to a door; its standard error goes to /dev/null.
struct SocketChild {
  int pid = -1;
  int callerFd = -1;  // the other end, held by the caller of StartOnSocketPair
};
// Starts argv (argv[0] a path) in directory (empty: this one). Throws std::runtime_error
// when the socket pair or the process cannot be had.
SocketChild StartOnSocketPair(std::vector<std::string> argv, const std::string& directory = {});

}  // namespace harness
