// bench_start [--runs N] [--sessions N] [--door-sessions N] [--binary PATH]: what a session of
// applyform costs to start and to keep, beside the ncurses reference painting the same first screen
// on the same kind of pseudo-terminal:
// - exec to the last byte of the first screen, the two programs in turn, medians;
// - the proportional set size (Pss) of each of N idle terminal sessions of each program;
// - the Pss of N idle door sessions, each on a socket pair, in all.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/applyform/frames.h"
#include "harness/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A program on the master side of an 80x25 pseudo-terminal, or on one end of a socket pair.
struct Session {
  pid_t pid = -1;
  int fd = -1;
  std::size_t received = 0;
  Clock::time_point started;
  Clock::time_point lastByte;
};

std::vector<std::string> Environment() {
  std::vector<std::string> environment{"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  for (const char* name : {"PATH", "HOME"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

// Starts argv on a new pseudo-terminal (door: on a socket pair) in directory.
Session Start(std::vector<std::string> argv, const std::string& directory, bool door = false) {
  std::vector<std::string> environment = Environment();
  std::vector<char*> args = harness::ExecArray(argv);
  std::vector<char*> env = harness::ExecArray(environment);
  int ends[2];
  if (door) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::exit(1);
  } else {
    const winsize size{25, 80, 0, 0};
    if (::openpty(&ends[0], &ends[1], nullptr, nullptr, &size) != 0) std::exit(1);
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  }
  Session session;
  session.started = Clock::now();
  session.pid = ::fork();
  if (session.pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(120);
    if (!door) {
      ::setsid();
      ::ioctl(ends[1], TIOCSCTTY, 0);
    }
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(ends[1], 0);
    ::dup2(ends[1], 1);
    ::dup2(door ? devNull : ends[1], 2);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  session.fd = ends[0];
  return session;
}

void Stop(Session& session) {
  ::kill(session.pid, SIGKILL);
  ::waitpid(session.pid, nullptr, 0);
  ::close(session.fd);
}

// Reads what the sessions send until each has sent at least `bytes` (0: until each has
// been quiet for quietMs). False when one ends or the time runs out.
bool ReadUntil(std::vector<Session>& sessions, std::size_t bytes, int quietMs = 300) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  std::vector<pollfd> polls;
  for (;;) {
    polls.clear();
    for (const Session& session : sessions) {
      const bool done = bytes > 0 ? session.received >= bytes
                                  : session.received > 0 && Clock::now() - session.lastByte >
                                                                std::chrono::milliseconds(quietMs);
      polls.push_back({done ? -1 : session.fd, POLLIN, 0});
    }
    if (std::all_of(polls.begin(), polls.end(), [](const pollfd& p) { return p.fd < 0; })) {
      return true;
    }
    if (Clock::now() > deadline) return false;
    if (::poll(polls.data(), polls.size(), bytes > 0 ? 1000 : quietMs / 4) < 0) return false;
    for (std::size_t i = 0; i < polls.size(); ++i) {
      if (polls[i].fd < 0 || polls[i].revents == 0) continue;
      char buffer[16384];
      const ssize_t count = ::read(polls[i].fd, buffer, sizeof buffer);
      if (count <= 0) return false;
      sessions[i].received += static_cast<std::size_t>(count);
      sessions[i].lastByte = Clock::now();
    }
  }
}

// The size of the program's first screen in bytes: all it sends before it waits.
std::size_t FirstScreenBytes(const std::vector<std::string>& argv, const std::string& directory) {
  std::vector<Session> sessions{Start(argv, directory)};
  if (!ReadUntil(sessions, 0, 500)) {
    std::fprintf(stderr, "bench_start: %s showed no first screen\n", argv[0].c_str());
    std::exit(1);
  }
  Stop(sessions[0]);
  return sessions[0].received;
}

double ExecToFirstScreenMs(const std::vector<std::string>& argv, const std::string& directory,
                           std::size_t bytes) {
  std::vector<Session> sessions{Start(argv, directory)};
  if (!ReadUntil(sessions, bytes)) {
    std::fprintf(stderr, "bench_start: %s did not finish its first screen\n", argv[0].c_str());
    std::exit(1);
  }
  Stop(sessions[0]);
  return std::chrono::duration<double, std::milli>(sessions[0].lastByte - sessions[0].started)
      .count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Pss of the process in kB, from /proc/PID/smaps_rollup.
long PssKb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.starts_with("Pss:")) return std::strtol(line.c_str() + 4, nullptr, 10);
  }
  return 0;
}

long RssKb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.starts_with("Rss:")) return std::strtol(line.c_str() + 4, nullptr, 10);
  }
  return 0;
}

struct Memory {
  double pssKbPerSession = 0;
  double rssKbPerSession = 0;
  double pssMbInAll = 0;
};

// count idle sessions of argv at once, each once its first screen (bytes) is out.
Memory IdleSessions(const std::vector<std::string>& argv, const std::string& directory, int count,
                    std::size_t bytes, bool door) {
  std::vector<Session> sessions;
  for (int i = 0; i < count; ++i) sessions.push_back(Start(argv, directory, door));
  if (!ReadUntil(sessions, bytes)) {
    std::fprintf(stderr, "bench_start: not every session of %s showed its first screen\n",
                 argv[0].c_str());
    std::exit(1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  long pss = 0;
  long rss = 0;
  for (const Session& session : sessions) {
    pss += PssKb(session.pid);
    rss += RssKb(session.pid);
  }
  for (Session& session : sessions) Stop(session);
  return {static_cast<double>(pss) / count, static_cast<double>(rss) / count, pss / 1024.0};
}

// The ncurses reference's frames: the first screen alone, as applyform ends it in a headless
// run that is given no key.
std::string FirstScreenFrames(const fs::path& directory) {
  const std::string command = "cd '" + directory.string() + "' && " + APPLYFORM_BINARY +
                              " --headless --keys '' --screenshot first.bin >/dev/null 2>&1";
  (void)std::system(command.c_str());
  std::ifstream in(directory / "first.bin", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  bench::Frame frame{};
  if (bytes.size() != frame.screen.bytes.size()) {
    std::fprintf(stderr, "bench_start: no first screen from a headless run\n");
    std::exit(1);
  }
  std::copy(bytes.begin(), bytes.end(), frame.screen.bytes.begin());
  frame.cursor.shape = 0x2000;  // the menu shows no cursor
  const std::string path = (directory / "first.frames").string();
  bench::WriteFrames(path, {{frame}});
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 41;
  int sessions = 100;
  int doorSessions = 1000;
  std::string binary = APPLYFORM_BINARY;
  const option longOptions[] = {{"runs", required_argument, nullptr, 'r'},
                                {"sessions", required_argument, nullptr, 's'},
                                {"door-sessions", required_argument, nullptr, 'd'},
                                {"binary", required_argument, nullptr, 'b'},
                                {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
    if (c == 'r') {
      runs = std::max(1, std::atoi(optarg));
    } else if (c == 's') {
      sessions = std::max(1, std::atoi(optarg));
    } else if (c == 'd') {
      doorSessions = std::max(0, std::atoi(optarg));
    } else if (c == 'b') {
      binary = optarg;
    } else {
      std::fprintf(stderr,
                   "usage: bench_start [--runs N] [--sessions N] [--door-sessions N] "
                   "[--binary PATH]\n");
      return 2;
    }
  }
  // A descriptor per session on this side.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);

  const fs::path directory =
      fs::temp_directory_path() / ("bench_start_" + std::to_string(::getpid()));
  fs::create_directories(directory);
  const std::vector<std::string> ours{binary};
  const std::vector<std::string> reference{NCURSES_REFERENCE_BINARY, FirstScreenFrames(directory),
                                           "--start"};
  const std::size_t ourBytes = FirstScreenBytes(ours, directory.string());
  const std::size_t referenceBytes = FirstScreenBytes(reference, directory.string());

  // In turn, so that both see the same state of the machine.
  std::vector<double> ourMs, referenceMs;
  for (int i = 0; i < runs; ++i) {
    ourMs.push_back(ExecToFirstScreenMs(ours, directory.string(), ourBytes));
    referenceMs.push_back(ExecToFirstScreenMs(reference, directory.string(), referenceBytes));
  }
  const double our = Median(ourMs);
  const double theirs = Median(referenceMs);
  std::printf("exec to the last byte of the first screen, median of %d in turn:\n", runs);
  std::printf("  applyform %.2f ms (%zu bytes), ncurses %.2f ms (%zu bytes), ratio %.2f\n", our,
              ourBytes, theirs, referenceBytes, our / theirs);

  const Memory ourIdle = IdleSessions(ours, directory.string(), sessions, ourBytes, false);
  const Memory referenceIdle =
      IdleSessions(reference, directory.string(), sessions, referenceBytes, false);
  std::printf("%d idle terminal sessions of each, per session:\n", sessions);
  std::printf(
      "  applyform Pss %.0f kB (Rss %.0f kB), ncurses Pss %.0f kB (Rss %.0f kB), "
      "Pss ratio %.2f\n",
      ourIdle.pssKbPerSession, ourIdle.rssKbPerSession, referenceIdle.pssKbPerSession,
      referenceIdle.rssKbPerSession, ourIdle.pssKbPerSession / referenceIdle.pssKbPerSession);

  if (doorSessions > 0) {
    const std::vector<std::string> door{binary, "--door"};
    std::vector<Session> first{Start(door, directory.string(), true)};
    ReadUntil(first, 0, 500);
    Stop(first[0]);
    const Memory doors =
        IdleSessions(door, directory.string(), doorSessions, first[0].received, true);
    std::printf("%d idle door sessions on socket pairs: Pss %.1f MB in all, %.0f kB each\n",
                doorSessions, doors.pssMbInAll, doors.pssKbPerSession);
  }
  fs::remove_all(directory);
  return 0;
}
