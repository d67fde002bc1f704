// The window as a module of its own, seen from the real programs: a run without a window
// maps none of the window's libraries, a window run does, and a module that is missing, is
// no shared object, or belongs to another program ends the run with one line and 1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/mapped_libraries.h"
#include "harness/process.h"
#include "harness/pty_session.h"
#include "harness/x_session.h"

namespace {

namespace fs = std::filesystem;

// SDL and what it brings in for a window and its sound.
const std::vector<std::string> WindowLibraries{"libSDL2",  "libX11",     "libxcb", "libasound",
                                               "libpulse", "libwayland", "libdbus"};

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text.empty() ? " (none)" : text;
}

class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern = (fs::temp_directory_path() / "module-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// applyform as a BBS door on one end of a socket pair, the test holding the other.
class DoorRun {
 public:
  explicit DoorRun(const fs::path& directory) {
    const harness::SocketChild child =
        harness::StartOnSocketPair({APPLYFORM_BINARY, "--door"}, directory.string());
    pid_ = child.pid;
    caller_ = child.callerFd;
  }
  ~DoorRun() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(caller_);
  }
  // Reads until the first screen has come (more than `bytes`; the door may ask the caller's
  // terminal first and wait for its answer) and the line has been quiet for a moment.
  std::size_t ReadFirstScreen(std::size_t bytes) {
    std::size_t received = 0;
    const std::int64_t deadline = harness::NowMs() + harness::DefaultTimeoutMs;
    while (harness::NowMs() < deadline) {
      pollfd in{caller_, POLLIN, 0};
      if (::poll(&in, 1, 300) <= 0) {
        if (received > bytes) break;
        continue;
      }
      char buffer[4096];
      const ssize_t count = ::read(caller_, buffer, sizeof buffer);
      if (count <= 0) break;
      received += static_cast<std::size_t>(count);
    }
    return received;
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int caller_ = -1;
};

TEST(WindowModule, RunsWithoutAWindowMapNoneOfTheWindowsLibraries) {
  TempDirectory directory;
  struct Run {
    const char* name;
    std::vector<std::string> mapped;
  };
  std::vector<Run> runs;
  {
    harness::PtyOptions options;
    options.workingDirectory = directory.Path().string();
    harness::PtySession terminal(APPLYFORM_BINARY, options);
    ASSERT_TRUE(terminal.WaitForQuiet(300)) << "applyform in a terminal never settled";
    ASSERT_FALSE(terminal.Exited()) << terminal.Output();
    runs.push_back({"applyform in a terminal", harness::MappedLibraries(terminal.ProgramPid())});
  }
  {
    DoorRun door(directory.Path());
    ASSERT_GT(door.ReadFirstScreen(1000), 1000u) << "the door sent no first screen";
    runs.push_back({"applyform --door", harness::MappedLibraries(door.Pid())});
  }
  const harness::RunMaps headless = harness::RunAndListMappedAtExit(
      {APPLYFORM_BINARY, "--headless", "--keys", "Right Enter Down Esc", "--screenshot", "a.png"},
      directory.Path().string());
  ASSERT_EQ(headless.exitCode, 124);  // the key script ran out, as it does here
  runs.push_back({"applyform --headless --screenshot", headless.libraries});
  const harness::RunMaps show = harness::RunAndListMappedAtExit(
      {COMICSHOW_BINARY, "--headless", "--record", "show", "--tones", "2"},
      directory.Path().string());
  ASSERT_EQ(show.exitCode, 0);
  runs.push_back({"comicshow --headless --record", show.libraries});

  for (const Run& run : runs) {
    // The standard C++ library is in every run: an empty list would mean nothing was read.
    EXPECT_FALSE(harness::LibrariesNamed(run.mapped, {"libstdc++"}).empty())
        << run.name << " maps:" << Listed(run.mapped);
    EXPECT_EQ(Listed(harness::LibrariesNamed(run.mapped, WindowLibraries)), " (none)") << run.name;
  }
}

TEST(WindowModule, AWindowRunLoadsTheModuleAndItsLibraries) {
  TempDirectory directory;
  harness::XServer server(1024, 768);
  ASSERT_TRUE(server.Running()) << server.Error();
  const struct {
    const char* program;
    const char* option;
    const char* title;
    const char* module;
  } cases[] = {
      {APPLYFORM_BINARY, "--window", "Vantornet application form", "applyform-window.so"},
      {COMICSHOW_BINARY, nullptr, "Vantornet comic show", "comicshow-window.so"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{c.program};
    if (c.option) argv.push_back(c.option);
    harness::XProgram program(argv, server.Name(), directory.Path().string());
    ASSERT_TRUE(server.WaitForWindow(c.title)) << "no " << c.title << " window appeared";
    const std::vector<std::string> mapped = harness::MappedLibraries(program.Pid());
    for (const char* wanted : {c.module, "libSDL2", "libX11"}) {
      EXPECT_FALSE(harness::LibrariesNamed(mapped, {wanted}).empty())
          << c.title << " in a window does not map " << wanted << ":" << Listed(mapped);
    }
  }
}

// Installed into a prefix of its own (as make install PREFIX=... does), each program opens its
// window through the module installed beside it.
TEST(WindowModule, InstalledIntoAPrefixEachProgramOpensItsWindow) {
  TempDirectory prefix;
  const std::string install = std::string(CMAKE_COMMAND) + " --install " + BUILD_DIRECTORY +
                              " --prefix " + prefix.Path().string() + " >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;
  harness::XServer server(1024, 768);
  ASSERT_TRUE(server.Running()) << server.Error();
  const struct {
    const char* program;
    const char* title;
  } programs[] = {{"applyform", "Vantornet application form"},
                  {"comicshow", "Vantornet comic show"}};
  for (const auto& [program, title] : programs) {
    const fs::path installed = prefix.Path() / "bin" / program;
    const fs::path module =
        installed.parent_path() / MODULE_DIR_FROM_PROGRAM / (std::string(program) + "-window.so");
    ASSERT_TRUE(fs::is_regular_file(module)) << module << " is not installed";
    std::vector<std::string> argv{installed.string()};
    if (std::string(program) == "applyform") argv.push_back("--window");
    harness::XProgram run(argv, server.Name(), prefix.Path().string());
    EXPECT_TRUE(server.WaitForWindow(title)) << "no " << program << " window appeared";
    const std::vector<std::string> mapped = harness::MappedLibraries(run.Pid());
    EXPECT_FALSE(harness::LibrariesNamed(mapped, {module.filename().string()}).empty())
        << program << " maps:" << Listed(mapped);
  }
}

struct Ended {
  int exitCode;
  std::string output;
};

Ended RunCommand(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  std::string output;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  return {harness::ExitCodeOf(::pclose(pipe)), output};
}

// A copy of the program in a tree of its own, so that its module is the one put there.
TEST(WindowModule, AMissingOrUnfitModuleEndsTheRunWithOneLineAndOne) {
  const struct {
    const char* program;
    const char* option;
    const char* module;
    const char* otherModule;  // a real module, but another program's
  } programs[] = {
      {APPLYFORM_BINARY, " --window", "applyform-window.so", "comicshow-window.so"},
      {COMICSHOW_BINARY, "", "comicshow-window.so", "applyform-window.so"},
  };
  const fs::path builtModules = fs::path(APPLYFORM_BINARY).parent_path() / MODULE_DIR_FROM_PROGRAM;
  for (const auto& p : programs) {
    const struct {
      const char* name;
      const char* says;
    } cases[] = {
        {"missing", "No such file or directory"},
        {"text", "invalid ELF header"},
        {"other", "belongs to another build"},
    };
    for (const auto& c : cases) {
      TempDirectory tree;
      const fs::path bin = tree.Path() / "bin";
      const fs::path modules = bin / MODULE_DIR_FROM_PROGRAM;
      fs::create_directories(bin);
      fs::create_directories(modules);
      fs::copy_file(p.program, bin / fs::path(p.program).filename());
      if (std::string(c.name) == "text") {
        std::ofstream text(modules / p.module);
        for (int line = 0; line < 64; ++line) text << "not a shared object\n";
      } else if (std::string(c.name) == "other") {
        fs::copy_file(builtModules / p.otherModule, modules / p.module);
      }
      const Ended ended = RunCommand("env DISPLAY=:0 " +
                                     (bin / fs::path(p.program).filename()).string() + p.option);
      const std::string label = std::string(p.module) + " " + c.name;
      EXPECT_EQ(ended.exitCode, 1) << label << "\n" << ended.output;
      EXPECT_EQ(std::count(ended.output.begin(), ended.output.end(), '\n'), 1) << label << "\n"
                                                                               << ended.output;
      EXPECT_NE(ended.output.find("cannot open a window ("), std::string::npos) << label << "\n"
                                                                                << ended.output;
      EXPECT_NE(ended.output.find(c.says), std::string::npos) << label << "\n" << ended.output;
      EXPECT_NE(ended.output.find(p.module), std::string::npos) << label << "\n" << ended.output;
    }
  }
}

}  // namespace
