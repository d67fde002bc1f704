// The form as a sysop meets it: applyform in a pseudo-terminal, typed into key by key, the
// screen read back through a terminal emulator, the file read from the disk.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "applyform/application_file.h"
#include "console/cga_palette.h"
#include "console/cp437.h"
#include "harness/process.h"
#include "harness/pty_session.h"
#include "tests/applyform/form_test_support.h"

namespace applyform {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;

constexpr std::string_view LeftArrow = "\x1B[D";

class FormEndToEnd : public testsupport::InTempDirectory {
 protected:
  harness::PtyOptions Options() const {
    harness::PtyOptions options;
    options.workingDirectory = Dir().string();
    options.colorTerm = "truecolor";
    return options;
  }

  // Waits for the menu, then chooses "Apply" (highlighted at the start) and waits for page 1.
  static void OpenForm(harness::PtySession& session) {
    ASSERT_TRUE(session.WaitForText("Apply")) << session.Screen().Text();
    session.Send("\r");
    ASSERT_TRUE(session.WaitForText("how should we contact you?")) << session.Screen().Text();
  }

  static std::string Row(const harness::PtySession& session, int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) {
      console::AppendUtf8(text, session.Screen().Cell(c, row).character);
    }
    return text;
  }
};

TEST_F(FormEndToEnd, TypedApplicationReachesTheFile) {
  harness::PtySession session(APPLYFORM_BINARY, Options());
  OpenForm(session);

  // The first answer shows in its field, white on light grey, as it is typed.
  session.Send("Ze");
  session.Send("d");
  ASSERT_TRUE(session.WaitUntil([&] { return Row(session, 9, 14, 3) == "Zed"; }))
      << session.Screen().Text();
  EXPECT_EQ(session.Screen().Cell(14, 9).foreground.rgb, console::CgaPalette[15]);
  EXPECT_EQ(session.Screen().Cell(14, 9).background.rgb, console::CgaPalette[7]);
  // Backspace leaves the field's dot behind.
  session.Send("x\x7F");
  ASSERT_TRUE(session.WaitUntil([&] { return Row(session, 9, 14, 4) == "Zed."; }));
  session.Send("\r");

  for (std::size_t i = 1; i < testsupport::ExampleTyped.size(); ++i) {
    if (i == 11) {
      ASSERT_TRUE(session.WaitForText("bbs rating (1-10)")) << "page 2";
    }
    if (i == 25) {
      ASSERT_TRUE(session.WaitForText("-vnt!.app]")) << "essay page";
    }
    session.Send(testsupport::ExampleTyped[i] + "\r");
  }
  // Back at the menu: Left wraps to "Quit!".
  ASSERT_TRUE(session.WaitUntil([&] { return fs::exists(Dir() / "ZED-vnt!.app"); }));
  ASSERT_TRUE(session.WaitForText("Apply"));
  session.Send(std::string(LeftArrow) + "\r");
  ASSERT_TRUE(session.WaitForExit()) << session.Screen().Text();
  EXPECT_EQ(session.ExitCode(), 0);

  EXPECT_EQ(testsupport::Visible(ReadBytes(Dir() / "ZED-vnt!.app")),
            testsupport::Visible(testsupport::WithLineEnds(testsupport::ExampleLines)));
}

// A failure of the file shows on the terminal, over the essay page, where the prefix ended.
TEST_F(FormEndToEnd, RuntimeErrorOnTheTerminal) {
  harness::MakeFullDevice(Dir() / "-vnt!.app");
  harness::PtySession session(APPLYFORM_BINARY, Options());
  OpenForm(session);
  session.Send(std::string(31, '\r'));
  ASSERT_TRUE(session.WaitForExit()) << session.Screen().Text();
  EXPECT_EQ(session.ExitCode(), 101);
  char message[40];
  std::snprintf(message, sizeof message, "Runtime error 101 at %04X:%04X.",
                CheckSites[LineCheck(2)].segment, CheckSites[LineCheck(2)].offset);
  EXPECT_EQ(Row(session, 23, 47, 31), message);
  EXPECT_NE(session.Screen().Text().find("Enter the first 3 characters"), std::string::npos)
      << "the essay page stays";
}

// Ctrl-C in the terminal is Ctrl-Break: the program ends at once and writes no file.
TEST_F(FormEndToEnd, CtrlBreakLeavesNoFile) {
  harness::PtySession session(APPLYFORM_BINARY, Options());
  OpenForm(session);
  session.Send("Zed\r19");
  ASSERT_TRUE(session.WaitUntil([&] { return Row(session, 10, 18, 2) == "19"; }));
  session.Send("\x03");
  ASSERT_TRUE(session.WaitForExit()) << session.Screen().Text();
  EXPECT_EQ(session.ExitCode(), 255);
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace applyform
