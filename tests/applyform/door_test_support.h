// The door as a caller meets it, for the tests: the caller's end of a connection read
// through the BBS reader into a terminal emulator, the door process on a socket pair, socat
// in front of it, and the same keys in a headless run to compare with.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/door/ansi_bbs_writer.h"
#include "console/text_screen.h"
#include "harness/process.h"
#include "harness/screen_compare.h"
#include "harness/virtual_terminal.h"
#include "tests/support/ansi_bbs_reader.h"
#include "tests/support/files.h"

namespace testsupport::door {

namespace fs = std::filesystem;
using harness::NowMs;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Limits only end a test that has already failed.
constexpr int TimeoutMs = 10000;

// The caller's end of a connection to a door: what arrives goes through the BBS reader into
// a terminal emulator.
// What the caller's terminal program is: one that does not answer ESC [ c and takes the
// control codes as controls (PuTTY, telnet in a terminal), or a CTerm BBS terminal that
// answers it and shows the PC's pictures of them (SyncTERM).
enum class Client { VtStyle, Cterm };

inline constexpr std::string_view CtermAnswer = "\x1b[=67;84;101;114;109;1;316c";

class Caller {
 public:
  Caller(int fd, bool telnet, Client client = Client::VtStyle)
      : fd_(fd), client_(client), reader_(telnet, client == Client::Cterm) {}
  ~Caller() { Close(); }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ASSERT_GT(sent, 0) << "the door stopped reading";
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Reads until the condition holds; false on timeout or when the door closed first. The
  // condition is looked at again at least every 20 ms, for conditions on files.
  bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = TimeoutMs) {
    const std::int64_t deadline = NowMs() + timeoutMs;
    while (!condition()) {
      const std::int64_t left = deadline - NowMs();
      if (left <= 0 || !Pump(static_cast<int>(std::min<std::int64_t>(left, 20)))) {
        return condition();
      }
    }
    return true;
  }
  bool WaitForScreen(const console::TextScreen& screen) {
    return WaitUntil([&] { return Mismatch(screen).empty(); });
  }
  // Reads until the door closes its end.
  bool WaitForClose() {
    const std::int64_t deadline = NowMs() + TimeoutMs;
    while (NowMs() < deadline) {
      if (!Pump(static_cast<int>(deadline - NowMs()))) return true;
    }
    return false;
  }

  std::string Mismatch(const console::TextScreen& screen) const {
    const auto& glyphs =
        client_ == Client::Cterm ? console::AnsiBbsGlyphs : console::PrintableGlyphs;
    return harness::ScreenMismatch(terminal_, harness::AsSentToCaller(screen, glyphs),
                                   harness::ExpectedColors::AnsiBold);
  }
  const harness::VirtualTerminal& Screen() const { return terminal_; }
  const std::string& Received() const { return received_; }
  int Fd() const { return fd_; }
  const testsupport::AnsiBbsReader& Reader() const { return reader_; }

 private:
  // False once the other end has closed.
  bool Pump(int timeoutMs) {
    pollfd in{fd_, POLLIN, 0};
    if (::poll(&in, 1, timeoutMs) <= 0) return true;
    char bytes[4096];
    const ssize_t count = ::read(fd_, bytes, sizeof bytes);
    if (count <= 0) return false;
    const std::string_view data(bytes, static_cast<std::size_t>(count));
    received_ += data;
    terminal_.Feed(reader_.Feed(data));
    if (client_ == Client::Cterm && !answered_ && received_.find("\x1b[c") != std::string::npos) {
      answered_ = true;
      Send(CtermAnswer);
    }
    return true;
  }

  int fd_;
  Client client_;
  bool answered_ = false;
  testsupport::AnsiBbsReader reader_;
  harness::VirtualTerminal terminal_{80, 25};
  std::string received_;
};

// The door process, started with one end of a socket pair as its descriptor `onFd` (0 and
// 1 for a board that passes standard input and output).
class DoorProcess {
 public:
  DoorProcess(const std::vector<std::string>& arguments, const fs::path& directory,
              bool telnet = false, int onFd = 0, Client client = Client::VtStyle,
              int doorSendBufferBytes = 0) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      throw std::runtime_error("socketpair");
    }
    // A small send buffer on the door's end: a caller who does not read blocks it soon.
    if (doorSendBufferBytes > 0) {
      ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &doorSendBufferBytes,
                   sizeof doorSendBufferBytes);
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(120);
      // Out of the way of the descriptors set up below, and kept open across exec.
      const int line = ::fcntl(pair[1], F_DUPFD, 100);
      const int devNull = ::open("/dev/null", O_RDWR);
      ::dup2(onFd == 0 ? line : devNull, 0);
      ::dup2(onFd == 0 ? line : devNull, 1);
      ::dup2(devNull, 2);
      if (onFd != 0) ::dup2(line, onFd);
      std::vector<char*> argv{const_cast<char*>(APPLYFORM_BINARY)};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(APPLYFORM_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(pair[1]);
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    caller_.emplace(pair[0], telnet, client);
  }
  ~DoorProcess() {
    if (!exitCode_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (pidFd_ >= 0) ::close(pidFd_);
  }

  Caller& Connection() { return *caller_; }

  // The exit code once the process has ended and been reaped; nothing on timeout.
  std::optional<int> WaitForExit(int timeoutMs = TimeoutMs) {
    if (exitCode_) return exitCode_;
    pollfd done{pidFd_, POLLIN, 0};
    if (::poll(&done, 1, timeoutMs) <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    exitCode_ = harness::ExitCodeOf(status);
    return exitCode_;
  }
  pid_t Pid() const { return pid_; }
  // No process of that id remains (reaped, not a zombie).
  bool Gone() const { return ::kill(pid_, 0) != 0 && errno == ESRCH; }

 private:
  pid_t pid_ = -1;
  int pidFd_ = -1;
  std::optional<Caller> caller_;
  std::optional<int> exitCode_;
};

inline std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// The same keys in a headless run, in a directory of its own; its screenshot (any of the
// formats) and its exit code.
inline int HeadlessRun(const fs::path& directory, std::string_view keys,
                       const std::string& screenshot) {
  fs::create_directories(directory);
  WriteBytes(directory / "keys", keys);
  const std::string command = "cd " + Quoted(directory) + " && " + APPLYFORM_BINARY +
                              " --headless --keys @keys --screenshot " + screenshot +
                              " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline console::TextScreen HeadlessScreen(const fs::path& directory, std::string_view keys) {
  HeadlessRun(directory, keys, "screen.bin");
  const std::string bytes = ReadBytes(directory / "screen.bin");
  console::TextScreen screen{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), screen.bytes.size()), screen.bytes.begin());
  return screen;
}

// Key bytes as a BBS terminal sends them.
constexpr std::string_view Right = "\x1b[C";
constexpr std::string_view Left = "\x1b[D";

// The form's 31 answers, each ended by Enter, as a key script and as bytes on the line
// (each Enter in another of the forms terminal programs send).
inline std::string FormScript(const std::array<std::string, 31>& answers) {
  std::string script;
  for (const std::string& answer : answers) {
    for (unsigned char c : answer) script += " code:" + std::to_string(c);
    script += " Enter";
  }
  return script;
}
inline std::string FormBytes(const std::array<std::string, 31>& answers, bool telnet) {
  static constexpr std::string_view Enters[] = {"\r", "\r\n", std::string_view("\r\0", 2), "\n"};
  std::string bytes;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    for (char c : answers[i]) {
      bytes += c;
      if (telnet && static_cast<unsigned char>(c) == 255) bytes += c;  // IAC doubled
    }
    bytes += Enters[i % 4];
  }
  return bytes;
}

// socat hands a TCP connection on 127.0.0.1 to a script that runs the door and keeps its
// exit code. Retries with another port should the chosen one be taken meanwhile.
class SocatDoor {
 public:
  SocatDoor(const fs::path& directory, const std::string& doorArguments) : directory_(directory) {
    WriteBytes(directory / "door.sh", "#!/bin/sh\ncd " + Quoted(directory) + "\n" +
                                          APPLYFORM_BINARY + " " + doorArguments +
                                          "\necho $? > rc\n");
    fs::permissions(directory / "door.sh", fs::perms::owner_all);
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) Start();
  }
  ~SocatDoor() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int Port() const { return port_; }
  // A connection to the door; -1 when there is none.
  int Connect() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port_);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  std::optional<std::string> ExitCode(int timeoutMs = TimeoutMs) {
    const std::int64_t deadline = NowMs() + timeoutMs;
    while (NowMs() < deadline) {
      const std::string rc = ReadBytes(directory_ / "rc");
      if (!rc.empty()) return rc;
      ::poll(nullptr, 0, 20);
    }
    return std::nullopt;
  }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  void Start() {
    // A free port: the system picks one for a socket bound to port 0.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(probe);

    const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    const std::string exec = "EXEC:" + (directory_ / "door.sh").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      const int devNull = ::open("/dev/null", O_RDWR);
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
      ::execlp("socat", "socat", listen.c_str(), exec.c_str(), nullptr);
      ::_exit(127);
    }
    // Listening once a probe connection would be accepted: check without connecting, by
    // watching for socat to end (a taken port) or the port to be bound.
    const std::int64_t deadline = NowMs() + TimeoutMs;
    while (NowMs() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      const int test = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in bindTo = Loopback(port);
      const bool taken = ::bind(test, reinterpret_cast<sockaddr*>(&bindTo), sizeof bindTo) != 0;
      ::close(test);
      if (taken) {
        port_ = port;
        return;
      }
      ::poll(nullptr, 0, 10);
    }
  }

  fs::path directory_;
  pid_t pid_ = -1;
  int port_ = 0;
};

inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}
}  // namespace testsupport::door
