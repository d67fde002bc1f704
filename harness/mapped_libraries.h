// Which shared libraries a real program maps: read from /proc/PID/maps while it runs, or at
// its very end (stopped by ptrace as it exits, its memory still whole) for a run that does
// not wait for anyone.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace harness {

// The file names (no directory) of the shared objects the process maps, each once.
std::vector<std::string> MappedLibraries(pid_t pid);

// Those of names that start with one of prefixes ("libSDL2", "libX11").
std::vector<std::string> LibrariesNamed(const std::vector<std::string>& names,
                                        const std::vector<std::string>& prefixes);

struct RunMaps {
  std::vector<std::string> libraries;  // as it exited
  int exitCode = -1;                   // 128 + N after signal N; -1 if it could not be traced
};

// Runs argv in directory with its standard input, output and error on /dev/null, and lists
// what it maps when it exits.
RunMaps RunAndListMappedAtExit(std::vector<std::string> argv, const std::string& directory);

}  // namespace harness
