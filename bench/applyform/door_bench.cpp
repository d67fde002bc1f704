// bench_door [--sessions N] [--idle-seconds N]: starts N doors (`applyform --door`), each in
// a directory of its own on a socket pair as a board would, and prints figures measured
// from the callers' side and from /proc: the bytes of the first screen and of one menu move,
// how soon every caller had the first screen, memory (Pss) per session and CPU while idle.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Session {
  pid_t pid = -1;
  int fd = -1;
  std::size_t received = 0;
};

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Session Start(const fs::path& directory) {
  fs::create_directories(directory);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    std::perror("bench_door: socketpair");
    std::exit(1);
  }
  Session session;
  session.pid = ::fork();
  if (session.pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(120);
    ::dup2(pair[1], 0);
    ::dup2(pair[1], 1);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 2);
    ::execl(APPLYFORM_BINARY, APPLYFORM_BINARY, "--door", nullptr);
    ::_exit(127);
  }
  ::close(pair[1]);
  session.fd = pair[0];
  return session;
}

// Reads what has arrived; false once the door has closed its end.
bool Drain(Session& session) {
  char bytes[65536];
  while (true) {
    const ssize_t count = ::recv(session.fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (count > 0) {
      session.received += static_cast<std::size_t>(count);
      continue;
    }
    return count < 0;
  }
}

// Reads until nothing has come for quietMs; the bytes that came.
std::size_t ReadUntilQuiet(Session& session, int quietMs) {
  const std::size_t before = session.received;
  pollfd in{session.fd, POLLIN, 0};
  while (::poll(&in, 1, quietMs) > 0 && Drain(session)) {
  }
  return session.received - before;
}

// utime + stime of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

long PssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int sessions = 100;
  int idleSeconds = 10;
  const option options[] = {{"sessions", required_argument, nullptr, 's'},
                            {"idle-seconds", required_argument, nullptr, 'i'},
                            {nullptr, 0, nullptr, 0}};
  for (int option; (option = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    if (option == 's') sessions = std::max(1, std::atoi(optarg));
    if (option == 'i') idleSeconds = std::max(1, std::atoi(optarg));
    if (option == '?') return 2;
  }
  // One descriptor per session here, and a few spare.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  const fs::path root = fs::temp_directory_path() / ("bench_door_" + std::to_string(::getpid()));

  // The first screen, alone: everything up to the first quiet half second.
  Session first = Start(root / "first");
  const std::size_t firstScreen = ReadUntilQuiet(first, 500);
  ::send(first.fd, "\x1b[C", 3, MSG_NOSIGNAL);
  const std::size_t move = ReadUntilQuiet(first, 400);
  ::kill(first.pid, SIGTERM);
  ::waitpid(first.pid, nullptr, 0);
  ::close(first.fd);
  std::printf("first screen: %zu bytes (%zu of them the picture, 3 the ESC [ c query)\n",
              firstScreen, firstScreen - 3);
  std::printf("one menu move (Right, 1 -> 2): %zu bytes\n", move);

  // Many at once.
  std::vector<Session> all;
  const std::int64_t startMs = NowMs();
  for (int i = 0; i < sessions; ++i) all.push_back(Start(root / std::to_string(i)));
  std::size_t shown = 0;
  std::int64_t allShownMs = -1;
  while (shown < all.size() && NowMs() - startMs < 60000) {
    shown = 0;
    for (Session& session : all) {
      Drain(session);
      if (session.received >= firstScreen) ++shown;
    }
    if (shown == all.size()) allShownMs = NowMs() - startMs;
    ::poll(nullptr, 0, 5);
  }
  std::printf("%d sessions started at once: every first screen after %lld ms\n", sessions,
              static_cast<long long>(allShownMs));
  ::poll(nullptr, 0, 1000);
  long pssKb = 0;
  for (const Session& session : all) pssKb += PssKb(session.pid);
  std::printf("memory: Pss %.2f MB per session (%.1f MB for all %d)\n",
              static_cast<double>(pssKb) / 1024 / sessions, static_cast<double>(pssKb) / 1024,
              sessions);
  long ticksBefore = 0;
  for (const Session& session : all) ticksBefore += CpuTicks(session.pid);
  ::poll(nullptr, 0, idleSeconds * 1000);
  long ticksAfter = 0;
  for (const Session& session : all) ticksAfter += CpuTicks(session.pid);
  std::printf("CPU of all %d sessions waiting at the menu for %d s: %.2f s\n", sessions,
              idleSeconds, static_cast<double>(ticksAfter - ticksBefore) / sysconf(_SC_CLK_TCK));
  for (Session& session : all) ::kill(session.pid, SIGTERM);
  for (Session& session : all) {
    ::waitpid(session.pid, nullptr, 0);
    ::close(session.fd);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
