// Ctrl-Z under an interactive shell with job control, read through a terminal emulator:
// applyform started straight from the shell, under `sh -c` and under make stops as a whole
// job, the shell's prompt comes back, and `fg` brings the picture back whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "harness/pty_session.h"
#include "harness/screen_compare.h"

namespace {

namespace fs = std::filesystem;

class JobControl : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("job_control_" + std::to_string(::getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // The menu as a headless run shows it.
  console::TextScreen Menu() {
    const fs::path shot = directory_ / "menu.bin";
    const std::string command = std::string(APPLYFORM_BINARY) + " --headless --keys '' " +
                                "--screenshot " + shot.string() + " </dev/null >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 124);
    std::ifstream in(shot, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    console::TextScreen screen;
    EXPECT_EQ(bytes.size(), screen.bytes.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), screen.bytes.size()), screen.bytes.begin());
    return screen;
  }

  fs::path directory_;
};

TEST_F(JobControl, CtrlZStopsTheWholeJobAndFgRedraws) {
  const std::string program = APPLYFORM_BINARY;
  std::ofstream(directory_ / "run.mk") << "run:\n\t" << program << "\n";
  struct Case {
    const char* name;
    std::string command;
  };
  const std::vector<Case> cases{
      {"straight from the shell", program},
      {"under sh -c", "sh -c '" + program + "'"},
      {"under make", "make -s -f " + (directory_ / "run.mk").string() + " run"},
  };
  const console::TextScreen menu = Menu();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    harness::PtyOptions options;
    options.arguments = {"--norc", "--noprofile", "-i"};
    options.environment = {{"PS1", "READY> "}};
    options.workingDirectory = directory_.string();
    harness::PtySession session("/bin/bash", options);
    ASSERT_TRUE(session.WaitForText("READY>")) << session.Screen().Text();
    session.Send(test.command + "\r");
    auto showsMenu = [&] {
      return session.WaitUntil([&] {
        return harness::ScreenMismatch(session.Screen(), menu, harness::ExpectedColors::Cube256)
            .empty();
      });
    };
    ASSERT_TRUE(showsMenu()) << session.Screen().Text();
    session.Send("\x1a");  // Ctrl-Z
    // The shell has the terminal again: its job report, then a fresh prompt.
    ASSERT_TRUE(session.WaitForText("Stopped")) << session.Screen().Text();
    ASSERT_TRUE(session.WaitUntil([&] {
      const auto& screen = session.Screen();
      return screen.RowText(screen.CursorRow()) == "READY>";
    })) << session.Screen().Text();
    session.Send("fg\r");
    EXPECT_TRUE(showsMenu()) << session.Screen().Text();
    session.Send("\x03");  // Ctrl-C ends applyform; the shell's prompt comes back
    ASSERT_TRUE(session.WaitUntil([&] {
      const auto& screen = session.Screen();
      return screen.RowText(screen.CursorRow()) == "READY>";
    })) << session.Screen().Text();
    session.Send("exit\r");
    ASSERT_TRUE(session.WaitForExit());
  }
}

}  // namespace
