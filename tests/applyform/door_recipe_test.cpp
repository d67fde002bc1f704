// docs/door.md's recipes, as written there: the inetd line under Debian's inetutils-inetd,
// the socat line with a hundred callers at once, and the shipped systemd units (checked by
// systemd-analyze, their command run by systemd-socket-activate). Each caller's application
// lands in a directory of its own, byte for byte the headless run's. Only the port (one the
// system picks, on the loopback), the user, the installed paths and the spool folder are
// replaced.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "harness/process.h"
#include "tests/applyform/door_test_support.h"
#include "tests/applyform/form_test_support.h"
#include "tests/support/required.h"

namespace applyform {
namespace {

using namespace testsupport::door;
namespace fs = std::filesystem;

const fs::path SourceDir = fs::path(TEST_SOURCE_DIR).parent_path();
const fs::path Wrapper = SourceDir / "packaging" / "door" / "applyform-door";
constexpr std::string_view InstalledWrapper = "/usr/lib/applyform/applyform-door";

void ReplaceAll(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The one line of a file that starts with prefix.
std::string LineStartingWith(const fs::path& file, std::string_view prefix) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(prefix)) return line;
  }
  return {};
}

// A free port on the loopback, as the system picks one for a socket bound to port 0.
int FreePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A service manager started from a shell command line, with the built applyform first on
// PATH; ended with SIGTERM. Listening once a connection to the port is accepted.
class Server {
 public:
  Server(const std::string& command, int port, const fs::path& log) : port_(port) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const std::string path = fs::path(APPLYFORM_BINARY).parent_path().string() + ":" +
                               (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
      ::setenv("PATH", path.c_str(), 1);
      const int devNull = ::open("/dev/null", O_RDWR);
      const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(devNull, 0);
      ::dup2(logFd, 1);
      ::dup2(logFd, 2);
      ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), nullptr);
      ::_exit(127);
    }
  }
  ~Server() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGTERM);
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // True once the port takes connections (the probe connection is closed at once: the
  // door behind it sees a caller who hung up).
  bool Listening() {
    const std::int64_t deadline = NowMs() + TimeoutMs;
    while (NowMs() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      const int fd = ConnectTo(port_);
      if (fd >= 0) {
        ::close(fd);
        return true;
      }
      ::poll(nullptr, 0, 20);
    }
    return false;
  }

 private:
  int port_;
  pid_t pid_ = -1;
};

class DoorRecipe : public testsupport::InTempDirectory {
 protected:
  void SetUp() override {
    InTempDirectory::SetUp();
    fs::create_directories(Spool());
    ASSERT_EQ(HeadlessRun(Dir() / "headless", Script(), "screen.bin"), 0);
    menu_ = HeadlessScreen(Dir() / "menu", "");
    end_ = HeadlessScreen(Dir() / "end", Script());
  }
  fs::path Spool() const { return Dir() / "spool"; }
  static std::string Script() {
    return "Enter" + FormScript(testsupport::ExampleTyped) + " Left Enter";
  }
  // The whole form; Quit! only once the menu is back, since the program empties the
  // keyboard buffer after writing the file.
  static std::string FormKeys() { return "\r" + FormBytes(testsupport::ExampleTyped, true); }
  // The recipe's paths where the test has them.
  std::string Localized(std::string command) const {
    ReplaceAll(command, InstalledWrapper, Wrapper.string());
    ReplaceAll(command, "/var/spool/applyform", Spool().string());
    ReplaceAll(command, "/var/lib/applyform-door", Spool().string());
    return command;
  }
  // How many application files the callers' directories hold.
  std::size_t Applications() const {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(Spool())) {
      count += fs::exists(entry.path() / "ZED-vnt!.app") ? 1 : 0;
    }
    return count;
  }
  // Every caller's application, each in a call directory of its own.
  void ExpectApplications(std::size_t callers) const {
    const std::string want = ReadBytes(Dir() / "headless" / "ZED-vnt!.app");
    ASSERT_EQ(want.size(), 1067u);
    std::size_t found = 0;
    for (const auto& entry : fs::directory_iterator(Spool())) {
      if (!fs::exists(entry.path() / "ZED-vnt!.app")) continue;  // a probe connection's
      ++found;
      EXPECT_EQ(ReadBytes(entry.path() / "ZED-vnt!.app"), want) << entry.path();
      EXPECT_TRUE(entry.path().filename().string().starts_with("call.")) << entry.path();
    }
    EXPECT_EQ(found, callers);
  }
  // One caller through the whole application and Quit!.
  void OneCaller(int port) const {
    const int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    Caller caller(fd, true);
    ASSERT_TRUE(caller.WaitForScreen(menu_)) << caller.Mismatch(menu_);
    const std::size_t written = Applications();
    caller.Send(FormKeys());
    ASSERT_TRUE(caller.WaitUntil([&] {
      return Applications() > written && caller.Mismatch(menu_).empty();
    })) << caller.Mismatch(menu_);
    caller.Send("\x1b[D\r");
    EXPECT_TRUE(caller.WaitForClose());
    EXPECT_EQ(caller.Mismatch(end_), "");
  }
  console::TextScreen menu_{};
  console::TextScreen end_{};
};

TEST_F(DoorRecipe, InetdLine) {
  TESTSUPPORT_REQUIRE_PROGRAMS("inetutils-inetd");
  std::string line = LineStartingWith(SourceDir / "docs" / "door.md", "2323 stream tcp nowait ");
  ASSERT_NE(line, "") << "docs/door.md has no inetd line";
  const int port = FreePort();
  ReplaceAll(line, "2323 ", "127.0.0.1:" + std::to_string(port) + " ");
  ReplaceAll(line, " applyform /usr", std::string(" ") + ::getpwuid(::getuid())->pw_name + " /usr");
  line = Localized(line);
  WriteBytes(Dir() / "inetd.conf", line + "\n");
  Server inetd(
      "inetutils-inetd -d -p " + Quoted(Dir() / "inetd.pid") + " " + Quoted(Dir() / "inetd.conf"),
      port, Dir() / "inetd.log");
  ASSERT_TRUE(inetd.Listening()) << ReadBytes(Dir() / "inetd.log");
  OneCaller(port);
  ExpectApplications(1);
}

// The socat line with a hundred callers connecting at once: every first screen within 2 s
// (the listen queue holds them all), every application in a directory of its own.
TEST_F(DoorRecipe, SocatLineWithAHundredCallers) {
  TESTSUPPORT_REQUIRE_PROGRAMS("socat");
  std::string line = LineStartingWith(SourceDir / "docs" / "door.md", "socat TCP-LISTEN:2323,");
  ASSERT_NE(line, "") << "docs/door.md has no socat line";
  ASSERT_NE(line.find("backlog="), std::string::npos) << line;
  const int port = FreePort();
  ReplaceAll(line, "TCP-LISTEN:2323,", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,");
  Server socat(Localized(line), port, Dir() / "socat.log");
  ASSERT_TRUE(socat.Listening()) << ReadBytes(Dir() / "socat.log");

  constexpr int Callers = 100;
  std::vector<std::unique_ptr<Caller>> callers;
  const std::int64_t startMs = NowMs();
  for (int i = 0; i < Callers; ++i) {
    const int fd = ConnectTo(port);
    ASSERT_GE(fd, 0) << "caller " << i;
    callers.push_back(std::make_unique<Caller>(fd, true));
  }
  for (int i = 0; i < Callers; ++i) {
    Caller& caller = *callers[static_cast<std::size_t>(i)];
    const std::int64_t leftMs = std::max<std::int64_t>(startMs + 2000 - NowMs(), 1);
    EXPECT_TRUE(
        caller.WaitUntil([&] { return caller.Mismatch(menu_).empty(); }, static_cast<int>(leftMs)))
        << "caller " << i << " had no first screen within 2 s";
  }
  const std::int64_t allShownMs = NowMs() - startMs;
  EXPECT_LE(allShownMs, 2000);

  for (auto& caller : callers) caller->Send(FormKeys());
  const std::int64_t deadline = NowMs() + 30000;
  while (Applications() < static_cast<std::size_t>(Callers) && NowMs() < deadline) {
    for (auto& caller : callers) caller->WaitUntil([] { return true; }, 0);
    ::poll(nullptr, 0, 20);
  }
  ASSERT_EQ(Applications(), static_cast<std::size_t>(Callers));
  for (auto& caller : callers) {
    ASSERT_TRUE(caller->WaitUntil([&] { return caller->Mismatch(menu_).empty(); }));
    caller->Send("\x1b[D\r");
  }
  for (auto& caller : callers) {
    EXPECT_TRUE(caller->WaitForClose());
    EXPECT_EQ(caller->Mismatch(end_), "");
  }
  ExpectApplications(Callers);
}

// The shipped systemd units: systemd-analyze verifies them where the package puts them (the
// wrapper there too), and the service's own command line, run per connection by
// systemd-socket-activate as the socket unit's Accept=yes would, serves a caller.
TEST_F(DoorRecipe, SystemdUnits) {
  TESTSUPPORT_REQUIRE_PROGRAMS("systemd-analyze");
  TESTSUPPORT_REQUIRE_PROGRAMS("systemd-socket-activate");
  const fs::path units = SourceDir / "packaging" / "door";
  const fs::path socketUnit = units / "applyform-door.socket";
  const fs::path serviceUnit = units / "applyform-door@.service";
  EXPECT_EQ(LineStartingWith(socketUnit, "Accept="), "Accept=yes");
  EXPECT_EQ(LineStartingWith(socketUnit, "ListenStream="), "ListenStream=2323");
  EXPECT_EQ(LineStartingWith(serviceUnit, "StandardInput="), "StandardInput=socket");
  EXPECT_EQ(LineStartingWith(serviceUnit, "DynamicUser="), "DynamicUser=yes");

  // The package's layout under a root of its own, with the system's targets the units
  // order themselves against.
  const fs::path root = Dir() / "root";
  const fs::path system = root / "usr/lib/systemd/system";
  fs::create_directories(system);
  fs::create_directories(root / "usr/lib/applyform");
  fs::copy_file(Wrapper, root / "usr/lib/applyform/applyform-door");
  fs::copy_file(socketUnit, system / socketUnit.filename());
  fs::copy_file(serviceUnit, system / serviceUnit.filename());
  for (const auto& entry : fs::directory_iterator("/usr/lib/systemd/system")) {
    if (entry.path().extension() == ".target")
      fs::copy_file(entry.path(), system / entry.path().filename());
  }
  const std::string verify = "systemd-analyze verify --root=" + Quoted(root) + " " +
                             Quoted(system / socketUnit.filename()) + " " +
                             Quoted(system / "applyform-door@0.service") + " >" +
                             Quoted(Dir() / "verify.log") + " 2>&1";
  EXPECT_EQ(std::system(verify.c_str()), 0) << ReadBytes(Dir() / "verify.log");
  EXPECT_EQ(ReadBytes(Dir() / "verify.log"), "");

  std::string command = LineStartingWith(serviceUnit, "ExecStart=").substr(10);
  ASSERT_TRUE(command.starts_with(InstalledWrapper)) << command;
  const int port = FreePort();
  Server activate("systemd-socket-activate --accept --inetd -l 127.0.0.1:" + std::to_string(port) +
                      " " + Localized(command),
                  port, Dir() / "activate.log");
  ASSERT_TRUE(activate.Listening()) << ReadBytes(Dir() / "activate.log");
  OneCaller(port);
  ExpectApplications(1);
}

}  // namespace
}  // namespace applyform
