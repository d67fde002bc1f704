#include "applyform/application_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "applyform/application_form.h"
#include "harness/process.h"
#include "tests/applyform/form_test_support.h"
#include "tests/support/required.h"

namespace applyform {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::ScriptedConsole;
using testsupport::Visible;

// The message for a code at a check site, written out here rather than by the program.
std::string MessageFor(int code, std::size_t site) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code,
                CheckSites[site].segment, CheckSites[site].offset);
  return text;
}

// Keys that fill the form with empty answers and the given prefix (a key script fragment).
std::string FormKeys(const std::string& prefixKeys) {
  std::string keys;
  for (int i = 0; i < 30; ++i) keys += "Enter ";
  return keys + prefixKeys + " Enter";
}

struct MessageCase {
  int code;
  CheckSite site;
  const char* expected;
};

TEST(RuntimeErrorMessage, ThreeDigitsAndUpperCaseHex) {
  const MessageCase cases[] = {
      {5, {0x0A3C, 0x010E}, "Runtime error 005 at 0A3C:010E."},
      {101, {0x0000, 0x00FF}, "Runtime error 101 at 0000:00FF."},
      {3, {0xBEEF, 0x0C0D}, "Runtime error 003 at BEEF:0C0D."},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(RuntimeErrorMessage(c.code, c.site), c.expected) << "code " << c.code;
  }
}

TEST(CheckSites, EveryCheckHasItsOwnPlace) {
  std::set<std::pair<int, int>> seen;
  for (const CheckSite& site : CheckSites) seen.insert({site.segment, site.offset});
  EXPECT_EQ(seen.size(), CheckSites.size());
  EXPECT_EQ(CheckSites.size(), FileLines.size() + 2) << "create, one per line, close";
}

TEST(RuntimeErrorCode, SystemErrorsAsDosCodes) {
  const std::pair<int, int> cases[] = {
      {EACCES, 5},  {EPERM, 5},  {EISDIR, 5}, {EROFS, 5},    {ENOENT, 3},
      {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {ENOSPC, 101}, {EDQUOT, 101},
      {EFBIG, 101}, {EIO, 160},  {EBADF, 6},  {99999, 31},
  };
  for (const auto& [errnoValue, code] : cases) {
    EXPECT_EQ(RuntimeErrorCode(errnoValue), code) << std::strerror(errnoValue);
  }
}

TEST(ApplicationFileName, OnlyEverInTheCurrentDirectory) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", "-vnt!.app"},
      {"ZED", "ZED-vnt!.app"},
      {"/", std::nullopt},
      {"../", std::nullopt},
      {"a/b", std::nullopt},
      {std::string("\0K", 2), std::nullopt},
      {std::string("a\0", 2), std::nullopt},
      {"\x82\xB0\x7F", "\u00E9\u2591\u2302-vnt!.app"},
      {"\x01\x1B\x0A", "\u263A\u2190\u25D9-vnt!.app"},
  };
  for (const auto& [prefix, name] : cases) {
    EXPECT_EQ(ApplicationFileName(prefix), name) << Visible(prefix);
  }
}

// The addresses a sysop reads in a message are listed in the file's documentation, in
// check order.
TEST(CheckSites, DocumentedInOrder) {
  const std::string doc =
      ReadBytes(fs::path(TEST_SOURCE_DIR) / ".." / "docs" / "application-file.md");
  std::vector<CheckSite> listed;
  for (std::size_t at = 0; (at = doc.find("| `", at)) != std::string::npos; ++at) {
    unsigned segment, offset;
    if (std::sscanf(doc.c_str() + at, "| `%4X:%4X` |", &segment, &offset) == 2) {
      listed.push_back({static_cast<std::uint16_t>(segment), static_cast<std::uint16_t>(offset)});
    }
  }
  EXPECT_TRUE(std::equal(listed.begin(), listed.end(), CheckSites.begin(), CheckSites.end()))
      << listed.size() << " addresses listed";
}

// Failures that the file system gives root as well, through the model: the message at the
// cursor over the essay page, the same on standard output, the program ended with the code.
class FileFailure : public testsupport::InTempDirectory {
 protected:
  // Returns the exit code; out receives the message the halt carries for standard output.
  int RunForm(ScriptedConsole& scripted, std::string& out) {
    try {
      RunApplicationForm(scripted.console);
    } catch (const console::ProgramExit& exit) {
      out = exit.message;
      return exit.code;
    }
    return -1;
  }
};

TEST_F(FileFailure, DirectoryOfThatNameStopsAtTheCreate) {
  fs::create_directory("-vnt!.app");
  ScriptedConsole scripted(FormKeys(""));
  std::string out;
  EXPECT_EQ(RunForm(scripted, out), 5);
  const std::string message = MessageFor(5, CreateCheck);
  EXPECT_EQ(out, message + "\r\n");
  // Written where the prefix field left the cursor, then a line end.
  std::string shown;
  for (int column = 47; column < 47 + static_cast<int>(message.size()); ++column) {
    shown += static_cast<char>(scripted.console.Screen().Cell(column, 23).character);
  }
  EXPECT_EQ(shown, message);
  EXPECT_EQ(scripted.console.Cursor().column, 1);
  EXPECT_EQ(scripted.console.Cursor().row, 24);
  EXPECT_TRUE(fs::is_directory("-vnt!.app"));
}

TEST_F(FileFailure, FullDiskShowsAtTheFirstFullBuffer) {
  harness::MakeFullDevice("-vnt!.app");
  ScriptedConsole scripted(FormKeys(""));
  std::string out;
  EXPECT_EQ(RunForm(scripted, out), 101);
  // Lines 1 and 2 together pass the 128 bytes of the buffer.
  EXPECT_EQ(out, MessageFor(101, LineCheck(2)) + "\r\n");
}

TEST_F(FileFailure, RefusedPrefixesWriteNothing) {
  for (const char* prefixKeys : {"\"/\"", "\"../\"", "Left", "\"a\" Left", "\"a/\""}) {
    ScriptedConsole scripted(FormKeys(prefixKeys));
    std::string out;
    EXPECT_EQ(RunForm(scripted, out), CodeRefusedName) << prefixKeys;
    EXPECT_EQ(out, MessageFor(CodeRefusedName, CreateCheck) + "\r\n") << prefixKeys;
    EXPECT_TRUE(Entries().empty()) << prefixKeys;
    EXPECT_FALSE(fs::exists(Dir().parent_path() / "-vnt!.app")) << prefixKeys;
  }
  EXPECT_FALSE(fs::exists("/-vnt!.app"));
}

// ---------------------------------------------------------------------------------------
// The real program on the real file system.

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct RunSetup {
  bool unprivileged = false;            // as nobody when the test runs as root
  std::optional<rlim_t> fileSizeLimit;  // bytes
  bool removeDirectory = false;         // the current directory is gone when the program starts
};

RunSetup Unprivileged() {
  RunSetup setup;
  setup.unprivileged = true;
  return setup;
}
RunSetup WithoutDirectory() {
  RunSetup setup;
  setup.removeDirectory = true;
  return setup;
}
RunSetup WithFileSizeLimit(rlim_t bytes) {
  RunSetup setup;
  setup.fileSizeLimit = bytes;
  return setup;
}
constexpr uid_t NobodyId = 65534;

bool RunningAsRoot() {
  return ::geteuid() == 0;
}

// The build tree may lie where nobody cannot go (under /root, say): runs that drop root use a
// copy of the program in a directory of its own that anyone may enter.
std::string UnprivilegedCopy() {
  struct Copy {
    fs::path dir;
    ~Copy() {
      std::error_code ignored;
      if (!dir.empty()) fs::remove_all(dir, ignored);
    }
  };
  static const Copy copy = [] {
    std::string pattern = (fs::temp_directory_path() / "applyform-bin-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return Copy{};
    const fs::path dir = pattern;
    fs::copy_file(APPLYFORM_BINARY, dir / "applyform");
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    return Copy{dir};
  }();
  return copy.dir.empty() ? std::string(APPLYFORM_BINARY) : (copy.dir / "applyform").string();
}

std::string ProgramFor(const RunSetup& setup) {
  return setup.unprivileged && RunningAsRoot() ? UnprivilegedCopy() : APPLYFORM_BINARY;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Runs applyform --headless --keys KEYS in dir. Where the test runs as root and the case
// needs permissions to bind, the program runs as nobody (as `setpriv --reuid=65534
// --regid=65534 --clear-groups` would), so the failure is the system's own.
ProgramRun RunApplyform(const fs::path& dir, const std::string& keys, const RunSetup& setup) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
  const std::string program = ProgramFor(setup);  // before the fork: the copy is made once
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    ::close(STDIN_FILENO);
    ::open("/dev/null", O_RDONLY);
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    if (setup.removeDirectory && ::rmdir(dir.c_str()) != 0) ::_exit(121);
    if (setup.unprivileged && RunningAsRoot()) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0) {
        ::_exit(122);
      }
    }
    // The write faults' signals as a shell leaves them: the program must see to them itself.
    std::signal(SIGXFSZ, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    if (setup.fileSizeLimit) {
      const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
    }
    const std::string keysCopy = keys;
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--headless"),
                          const_cast<char*>("--keys"), const_cast<char*>(keysCopy.c_str()),
                          nullptr};
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ProgramRun run;
  run.out = ReadAll(outPipe[0]);  // the program writes little: one pipe cannot fill up
  run.err = ReadAll(errPipe[0]);
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = harness::ExitCodeOf(status);
  return run;
}

// Enter on the highlighted "Apply", then the form; the script ends after it (code 124).
std::string ProgramKeys(const std::string& prefixKeys) {
  return "Enter " + FormKeys(prefixKeys);
}

// A directory that nobody can use as its current directory, for runs that drop root.
class RealProgram : public testsupport::InTempDirectory {
 protected:
  void SetUp() override {
    testsupport::InTempDirectory::SetUp();
    fs::permissions(Dir(), fs::perms::all);
  }
  ProgramRun Run(const std::string& prefixKeys, const RunSetup& setup = {}) {
    return RunApplyform(Dir(), ProgramKeys(prefixKeys), setup);
  }
};

TEST_F(RealProgram, WritesTheFileAndGoesBackToTheMenu) {
  const ProgramRun run = Run("\"ab\"");
  EXPECT_EQ(run.exitCode, console::ExitScriptUsedUp) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Entries(), std::vector<std::string>{"ab-vnt!.app"});
  EXPECT_EQ(ReadBytes("ab-vnt!.app").size(), 853u);
}

// Each case: how the current directory is prepared, and what the create must give.
struct DeniedCase {
  const char* name;
  void (*prepare)(const fs::path& dir);
  int code;
  const char* cause;  // the standard error line after the run, in part
};

const DeniedCase DeniedCases[] = {
    {"ReadOnlyFile",
     [](const fs::path& dir) {
       testsupport::WriteBytes(dir / "-vnt!.app", "old application\r\n");
       fs::permissions(dir / "-vnt!.app",
                       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     5, "cannot create -vnt!.app: Permission denied"},
    {"DirectoryOfThatName", [](const fs::path& dir) { fs::create_directory(dir / "-vnt!.app"); }, 5,
     "cannot create -vnt!.app: Is a directory"},
    {"DirectoryNotWritable",
     [](const fs::path& dir) {
       fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
     },
     5, "cannot create -vnt!.app: Permission denied"},
    {"PipeThatNobodyReads",
     [](const fs::path& dir) {
       ::mkfifo((dir / "-vnt!.app").c_str(), 0666);
       fs::permissions(dir / "-vnt!.app", fs::perms::all);
     },
     152, "cannot create -vnt!.app: not a regular file (a named pipe that nobody reads)"},
};

class DeniedCreate : public RealProgram, public ::testing::WithParamInterface<DeniedCase> {};

TEST_P(DeniedCreate, StopsRightAfterTheCreate) {
  const DeniedCase& c = GetParam();
  c.prepare(Dir());
  const std::vector<std::string> before = Entries();
  const std::string oldContent =
      fs::is_regular_file(Dir() / "-vnt!.app") ? ReadBytes(Dir() / "-vnt!.app") : "";
  const ProgramRun run = Run("", Unprivileged());
  EXPECT_EQ(run.exitCode, c.code) << run.err;
  EXPECT_EQ(run.out, MessageFor(c.code, CreateCheck) + "\r\n");
  // The screen's message says what; one line on standard error says which file and why.
  EXPECT_EQ(run.err, std::string("applyform: ") + c.cause + "\n");
  EXPECT_EQ(Entries(), before);
  if (fs::is_regular_file(Dir() / "-vnt!.app")) {
    EXPECT_EQ(ReadBytes(Dir() / "-vnt!.app"), oldContent) << "the old file must stay as it was";
  }
}

INSTANTIATE_TEST_SUITE_P(Create, DeniedCreate, ::testing::ValuesIn(DeniedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealProgram, CurrentDirectoryGone) {
  const ProgramRun run = Run("", WithoutDirectory());
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_EQ(run.out, MessageFor(3, CreateCheck) + "\r\n");
  fs::create_directory(Dir());  // for the fixture to remove
}

TEST_F(RealProgram, AFullDeviceOfThatName) {
  harness::MakeFullDevice(Dir() / "-vnt!.app");
  const ProgramRun run = Run("");
  EXPECT_EQ(run.exitCode, 101) << run.err;
  EXPECT_EQ(run.out, MessageFor(101, LineCheck(2)) + "\r\n");
  EXPECT_EQ(run.err, "applyform: cannot write -vnt!.app: No space left on device\n");
}

// The file is a named pipe whose reader goes away while the program writes: the write fails
// with EPIPE (device write fault, 160) instead of the signal ending the program.
TEST_F(RealProgram, PipeWithoutAReader) {
  const fs::path fifo = Dir() / "-vnt!.app";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  // The pipe is filled first, so the program's first write waits until the reader has gone.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  while (::write(filler, "x", 1) > 0) {
  }
  ::close(filler);
  // A second reader's open returns once the program has opened the pipe for writing; then
  // both readers go.
  std::thread closer([&] {
    const int second = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (second >= 0) ::close(second);
    ::close(reader);
  });
  const ProgramRun run = Run("");
  closer.join();
  EXPECT_EQ(run.exitCode, 160) << run.err;
  EXPECT_EQ(run.out, MessageFor(160, LineCheck(2)) + "\r\n");
  EXPECT_EQ(run.err, "applyform: cannot write -vnt!.app: Broken pipe\n");
}

// A disk that fills while the lines are written: the largest file allowed stands for the
// room left. The failure shows at the check after the line whose bytes filled the buffer
// (128 bytes), or at the close that hands over the rest; the file keeps what reached it.
struct FullCase {
  rlim_t roomBytes;
  std::size_t site;
};

const FullCase FullCases[] = {
    {0, LineCheck(2)},     // nothing fits: the first buffer, full during line 2
    {100, LineCheck(2)},   // part of the first buffer
    {128, LineCheck(7)},   // the first buffer fits; the second fills during line 7
    {500, LineCheck(19)},  // the fourth buffer (bytes 384-511) fills during line 19
    {800, CloseCheck},     // all six full buffers fit; the last 85 bytes do not
};

class DiskFillsUp : public RealProgram, public ::testing::WithParamInterface<FullCase> {};

TEST_P(DiskFillsUp, ShortenedFileAndCode101) {
  const FullCase& c = GetParam();
  // The complete file, written with room to spare, to compare the shortened one with.
  ASSERT_EQ(Run("\"ok\"").exitCode, console::ExitScriptUsedUp);
  const std::string complete = ReadBytes(Dir() / "ok-vnt!.app");
  ASSERT_EQ(complete.size(), 853u);

  const ProgramRun run = Run("", WithFileSizeLimit(c.roomBytes));
  EXPECT_EQ(run.exitCode, 101) << run.err;
  EXPECT_EQ(run.out, MessageFor(101, c.site) + "\r\n");
  // Past the limit the write fails with EFBIG (SIGXFSZ is ignored), or takes only a part.
  EXPECT_TRUE(run.err == "applyform: cannot write -vnt!.app: File too large\n" ||
              run.err.starts_with("applyform: cannot write -vnt!.app: the file system took"))
      << run.err;
  EXPECT_EQ(Visible(ReadBytes(Dir() / "-vnt!.app")), Visible(complete.substr(0, c.roomBytes)));
}

INSTANTIATE_TEST_SUITE_P(Room, DiskFillsUp, ::testing::ValuesIn(FullCases), [](const auto& info) {
  return "Room" + std::to_string(info.param.roomBytes);
});

TEST_F(RealProgram, ExactlyEnoughRoom) {
  const ProgramRun run = Run("", WithFileSizeLimit(853));
  EXPECT_EQ(run.exitCode, console::ExitScriptUsedUp) << run.out << run.err;
  EXPECT_EQ(ReadBytes(Dir() / "-vnt!.app").size(), 853u);
}

// A real full file system: a small tmpfs whose every page is taken.
TEST_F(RealProgram, FullFileSystem) {
  const fs::path mountPoint = Dir() / "disk";
  fs::create_directory(mountPoint);
  // Mounting takes root; elsewhere the /dev/full and file-size cases cover code 101.
  const bool mounted = ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=4k,mode=0777") == 0;
  TESTSUPPORT_REQUIRE(mounted ? "" : std::string("a tmpfs mount (") + std::strerror(errno) + ")");
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount(at.c_str()); }
  } unmount{mountPoint};
  testsupport::WriteBytes(mountPoint / "filler", std::string(4096, 'f'));
  const ProgramRun run = RunApplyform(mountPoint, ProgramKeys(""), {});
  EXPECT_EQ(run.exitCode, 101) << run.err;
  EXPECT_EQ(run.out, MessageFor(101, LineCheck(2)) + "\r\n");
  EXPECT_TRUE(fs::exists(mountPoint / "-vnt!.app"));
  EXPECT_EQ(fs::file_size(mountPoint / "-vnt!.app"), 0u) << "the disk took nothing";
}

TEST_F(RealProgram, RefusedPrefixes) {
  for (const char* prefixKeys : {"\"/\"", "\"../\"", "Left", "\"a\" Left"}) {
    const ProgramRun run = Run(prefixKeys);
    EXPECT_EQ(run.exitCode, CodeRefusedName) << prefixKeys << run.err;
    EXPECT_EQ(run.out, MessageFor(CodeRefusedName, CreateCheck) + "\r\n") << prefixKeys;
    EXPECT_TRUE(run.err.starts_with("applyform: the prefix \"")) << run.err;
    EXPECT_TRUE(Entries().empty()) << prefixKeys;
  }
  EXPECT_FALSE(fs::exists(Dir().parent_path() / "-vnt!.app"));
  EXPECT_FALSE(fs::exists("/-vnt!.app"));
}

}  // namespace
}  // namespace applyform
