/*
 * Starts child programs and gathers what they leave behind. RunCommand goes through the shell,
 * with its output sent to temporary files that are read back and removed, while StartOnSocketPair
 * forks and execs directly and returns with the child still running. Quote underlies each command
 * line built here, and ExecArray the argument list for exec.
 */
#include "harness/process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace harness {

namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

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
  // The new node takes its device number from the real /dev/full, so the kernel's same driver
  // answers for it.
  if (::stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode) ||
      ::mknod(path.c_str(), S_IFCHR | 0666, full.st_rdev) != 0) {
    throw std::runtime_error("cannot make a full device at " + path + ": " + std::strerror(errno));
  }
}

ProcessResult RunCommand(const std::string& command) {
  static int counter = 0;
  // The process id keeps concurrent processes apart and the counter keeps calls within one process
  // apart.
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      ("vantornet-command-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  const std::string outPath = base.string() + ".out";
  const std::string errPath = base.string() + ".err";
  // The parentheses make the redirections cover the whole command: in "a; b" they would otherwise
  // apply to b alone.
  const int status =
      std::system(("(" + command + ") >" + Quote(outPath) + " 2>" + Quote(errPath)).c_str());
  ProcessResult result;
  result.exitCode = ExitCodeOf(status);
  result.standardOutput = ReadWhole(outPath);
  result.standardError = ReadWhole(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
  // escaped quote and reopens: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ShellCommand(const std::string& program, const std::vector<std::string>& arguments) {
  std::string command = Quote(program);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  return command;
}

SocketChild StartOnSocketPair(std::vector<std::string> argv, const std::string& directory) {
  int pair[2];
  // Close-on-exec drops both original descriptors in the child; the dup2 copies on 0 and 1 don't
  // inherit the flag and survive.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
  }
  const std::vector<char*> args = ExecArray(argv);
  const pid_t pid = ::fork();
  if (pid < 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(pair[0]);
    ::close(pair[1]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(error));
  }
  if (pid == 0) {
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(120);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(pair[1], 0);
    ::dup2(pair[1], 1);
    ::dup2(devNull, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pair[1]);
  // The caller takes over both: closing the descriptor and waiting for the pid.
  return SocketChild{pid, pair[0]};
}

}  // namespace harness
