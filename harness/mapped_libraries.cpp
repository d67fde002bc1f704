#include "harness/mapped_libraries.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string_view>

#include "harness/process.h"

namespace harness {

std::vector<std::string> MappedLibraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> names;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if (name.find(".so") != std::string::npos) names.insert(name);
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> LibrariesNamed(const std::vector<std::string>& names,
                                        const std::vector<std::string>& prefixes) {
  std::vector<std::string> found;
  for (const std::string& name : names) {
    for (const std::string& prefix : prefixes) {
      if (name.starts_with(prefix)) found.push_back(name);
    }
  }
  return found;
}

RunMaps RunAndListMappedAtExit(std::vector<std::string> argv, const std::string& directory) {
  RunMaps result;
  std::vector<char*> args = ExecArray(argv);
  // LeakSanitizer stops the program's threads through ptrace at its end, which a traced
  // program cannot allow: a sanitized build is leak-checked in the other tests' runs.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("ASAN_OPTIONS=")) environment.emplace_back(*entry);
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  environment.push_back("ASAN_OPTIONS=" + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
  std::vector<char*> env = ExecArray(environment);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(120);
    const int devNull = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(devNull, fd);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  if (pid < 0) return result;
  int status = 0;
  // The first stop is the exec; from there on only the exit is stopped at.
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return result;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  while (::waitpid(pid, &status, 0) == pid) {
    if (!WIFSTOPPED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      result.libraries = MappedLibraries(pid);
      ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
      continue;
    }
    // Any other stop is a signal for the program: passed on.
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(WSTOPSIG(status)));
  }
  result.exitCode = ExitCodeOf(status);
  return result;
}

}  // namespace harness
