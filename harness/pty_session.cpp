#include "harness/pty_session.h"

#include "harness/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace harness {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

PtySession::PtySession(const std::string& program, PtyOptions options)
    : terminal_(options.columns, options.rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) Fail("openpty");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  // Everything the child needs is built before fork: after it only async-signal-safe calls.
  std::vector<std::string> environment{"TERM=" + options.term};
  // The sanitizers' settings pass through, so that a sanitized build reports the same way in
  // the pseudo-terminal as outside it.
  for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  if (options.colorTerm && !options.colorTerm->empty()) {
    environment.push_back("COLORTERM=" + *options.colorTerm);
  }
  if (options.locale && !options.locale->empty())
    environment.push_back("LC_ALL=" + *options.locale);
  for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
  const std::vector<char*> envp = ExecArray(environment);
  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  const std::vector<char*> argv = ExecArray(arguments);
  const int childSlave = dup(slave_);  // without close-on-exec, for login_tty

  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    // This process stands in for the user's shell: it leads the terminal's session and
    // starts the program as a job of its own, in the foreground. So the program's process
    // group has a parent in the session, as under a real shell, and job-control stops
    // work (the kernel ignores them for an orphaned group).
    close(master_);
    if (login_tty(childSlave) != 0) _exit(126);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN}) {
      signal(signalNumber, SIG_DFL);
    }
    const pid_t program = fork();
    if (program < 0) _exit(126);
    if (program == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);  // a background group may not take the terminal otherwise
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
      if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
        _exit(126);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    setpgid(program, program);
    signal(SIGHUP, SIG_IGN);  // the program reports its own hang-up
    int status = 0;
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(ExitCodeOf(status));
  }
  close(childSlave);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exitCode_) {
    if (const pid_t program = ProgramPid(); program > 0) kill(-program, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
      Pump(10);  // the program reads slower than we write: let its output drain meanwhile
    } else {
      Fail("write to pseudo-terminal");
    }
  }
}

pid_t PtySession::ProgramPid() const {
  const pid_t group = tcgetpgrp(master_);
  return group > 0 && group != pid_ ? group : -1;
}

void PtySession::Signal(int signalNumber) {
  if (pid_ <= 0 || exitCode_) return;
  // Until the program has made itself the terminal's foreground job there is none to signal.
  const std::int64_t deadline = NowMs() + DefaultTimeoutMs;
  pid_t program;
  while ((program = ProgramPid()) < 0 && NowMs() < deadline) usleep(1000);
  if (program > 0) kill(program, signalNumber);
}

void PtySession::Resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  terminal_.Resize(columns, rows);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

void PtySession::Reap() {
  if (exitCode_ || pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  exitCode_ = ExitCodeOf(status);
}

void PtySession::Pump(int timeoutMs) {
  pollfd in{master_, POLLIN, 0};
  if (poll(&in, 1, timeoutMs) > 0 && (in.revents & POLLIN)) {
    char bytes[65536];
    ssize_t count;
    while ((count = read(master_, bytes, sizeof bytes)) > 0) {
      const std::string_view chunk(bytes, static_cast<std::size_t>(count));
      output_ += chunk;
      terminal_.Feed(chunk);
    }
  }
  const std::string replies = terminal_.TakeReplies();
  if (!replies.empty() && !exitCode_) Send(replies);
}

bool PtySession::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  while (true) {
    Pump(0);
    if (condition()) return true;
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    Reap();
    // Once the program has gone and its output is read, nothing more can change.
    if (exitCode_) {
      Pump(0);
      return condition();
    }
    Pump(static_cast<int>(std::min<std::int64_t>(left, 20)));
  }
}

bool PtySession::WaitForText(std::string_view text, int timeoutMs) {
  return WaitUntil([&] { return terminal_.Text().find(text) != std::string::npos; }, timeoutMs);
}

bool PtySession::WaitForQuiet(int quietMs, int timeoutMs) {
  std::size_t seen = output_.size();
  std::int64_t quietSince = NowMs();
  return WaitUntil(
      [&] {
        if (output_.size() != seen) {
          seen = output_.size();
          quietSince = NowMs();
        }
        return NowMs() - quietSince >= quietMs;
      },
      timeoutMs);
}

bool PtySession::WaitForExit(int timeoutMs) {
  return WaitUntil(
      [&] {
        Reap();
        return exitCode_.has_value();
      },
      timeoutMs);
}

termios PtySession::TerminalModes() const {
  termios modes{};
  if (tcgetattr(slave_, &modes) != 0) Fail("tcgetattr");
  return modes;
}

}  // namespace harness
