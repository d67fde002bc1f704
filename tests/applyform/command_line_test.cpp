// The real binary's command line: options, exit codes, screenshots and traces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "console/cp437.h"
#include "console/export/ansi_art.h"
#include "console/key_script.h"
#include "harness/process.h"
#include "screens/catalogue.h"
#include "tests/applyform/form_test_support.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// What one run of the binary leaves behind for the checks. Because both streams are merged, a test
// can count every printed line but cannot tell which stream a message came from.
struct Result {
  int exitCode;
  std::string output;  // standard output and error together
};

// Standard output and error together, as a user in a shell sees them.
Result RunProgram(const std::string& arguments) {
  // The arguments go through a shell, so quoting in the cases groups the words of a key script
  // into one value. The redirections come last and are removed by the shell, so even arguments
  // ending in "--" do not pass them to the program. Input from /dev/null means that no terminal is
  // found there.
  const harness::ProcessResult run =
      harness::RunCommand(std::string(APPLYFORM_BINARY) + " " + arguments + " 2>&1 </dev/null");
  return {run.exitCode, run.standardOutput};
}

class CommandLine : public testsupport::InTempDirectory {};

// One command line with its expected exit code. The text in says may stand anywhere in the output,
// so a case can quote just the telling part of a message.
struct ExitCase {
  const char* arguments;
  int exitCode;
  const char* says;
};

TEST_F(CommandLine, ExitCodesAndMessages) {
  // "--head" is accepted because it fits only "--headless", while "--he" also fits "--help" and is
  // refused. "-hx" must fail on the x although the h before it is valid. 'Right Right' gives 124
  // because the script runs out with the program still in its menu.
  const ExitCase cases[] = {
      {"--help", 0, "--headless"},
      {"-h", 0, "--export-screens DIR"},
      {"--version", 0, "applyform " PROJECT_VERSION "\n"},
      {"", 1, "--headless"},  // no terminal on standard input
      // Both forms of a value, abbreviations, and "--" ending the options.
      {"--headless --keys 'Right Right'", 124, ""},
      {"--headless --keys='Left Enter'", 0, ""},
      {"--head --keys 'Left Enter' --", 0, ""},
      {"--headless --keys=@/nonexistent/keys", 2, "--keys: cannot read key script"},
      {"--headless --keys 'Right Enter Ctrl-Break'", 255, ""},
      // Each bad command line: one line naming the option and pointing at --help.
      {"--frobnicate", 2, "unknown option '--frobnicate' (see applyform --help)"},
      {"--frobnicate=3", 2, "unknown option '--frobnicate' (see"},
      {"-x", 2, "unknown option '-x' (see"},
      {"-hx", 2, "unknown option '-x' (see"},
      {"--he", 2, "ambiguous option '--he' (see"},
      {"--help=yes", 2, "option '--help' takes no value (see"},
      {"--keys", 2, "option '--keys' needs a value (see"},
      {"--headless --trace", 2, "option '--trace' needs a value (see"},
      {"--trace=", 2, "--trace needs a file name (see"},
      {"--export-screens=", 2, "--export-screens needs a directory (see"},
      {"--headless --keys 'Enterr'", 2, "--keys: unknown key in key script: \"Enterr\" (see"},
      {"--screenshot shot.jpg", 2, "ending in .bin, .txt, .ans or .png, not 'shot.jpg' (see"},
      {"--headless stray", 2, "unexpected argument 'stray' (see"},
      {"--window --headless", 2, "--window and --headless exclude each other (see"},
      {"--window --door", 2, "--door cannot be combined with --window (see"},
      {"--headless -- --keys Enter", 2, "unexpected argument '--keys' (see"},
  };
  for (const ExitCase& c : cases) {
    const Result result = RunProgram(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << c.arguments << "\n"
                                                             << result.output;
    // Only usage errors are held to a single line; the help text, with exit code 0, may run over
    // many.
    if (c.exitCode == 2) {
      EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1)
          << c.arguments << "\n"
          << result.output;
    }
  }
}

// The same run is repeated once per format. The .bin picture is checked against the catalogue
// first and then serves as the reference for the text picture.
TEST_F(CommandLine, ScreenshotsShowTheLastScreenInEveryFormat) {
  const std::string keys = "--headless --keys 'Left Enter' --screenshot ";
  for (const char* name : {"end.bin", "end.txt", "end.ans", "end.png"}) {
    const Result result = RunProgram(keys + (Dir() / name).string());
    ASSERT_EQ(result.exitCode, 0) << name << "\n" << result.output;
  }
  const std::string bin = testsupport::ReadBytes(Dir() / "end.bin");
  // 80 columns by 25 rows at two bytes a cell, character then attribute, make 4000. The size must
  // be settled here because the slices below index into the whole picture.
  ASSERT_EQ(bin.size(), 4000u);
  EXPECT_EQ(bin.substr(0, 2080), std::string(screens::ExitScreen.bytes.begin(),
                                             screens::ExitScreen.bytes.begin() + 2080));
  // The exit screen fills 2080 bytes, which is 13 rows of 160. The 12 rows under it must be blanks
  // with attribute 07, stepped through one two-byte cell at a time.
  for (std::size_t at = 2080; at < 4000; at += 2) {
    ASSERT_EQ(bin.substr(at, 2), std::string(" \x07")) << "byte " << at;
  }
  // The text picture is the same characters through the code page table, 25 lines.
  std::istringstream text(testsupport::ReadBytes(Dir() / "end.txt"));
  int row = 0;
  for (std::string line; std::getline(text, line); ++row) {
    // One row of cells is 160 bytes, so row 2, counted from 0, starts at byte 320.
    const std::string cells = bin.substr(static_cast<std::size_t>(row) * 160, 160);
    std::string expected;
    for (std::size_t k = 0; k < 160; k += 2) {
      // Even offsets hold the characters; the attributes between them are skipped. All 80 cells
      // are added, so the text file has to keep the blanks at the end of a line.
      expected += console::Cp437ToUtf8(cells.substr(k, 1));
    }
    EXPECT_EQ(line, expected) << "row " << row + 1;
  }
  EXPECT_EQ(row, 25);
  // The first byte of a PNG signature is not a letter, so the comparison starts at the second.
  EXPECT_EQ(testsupport::ReadBytes(Dir() / "end.png").substr(1, 3), "PNG");
  EXPECT_EQ(testsupport::ReadBytes(Dir() / "end.ans").substr(0, 2), "\x1b[");
}

TEST_F(CommandLine, HeadlessAnsiScreenshotsAreTheSameEveryRun) {
  const std::string keys = "--headless --keys 'Right Enter End' --screenshot ";
  RunProgram(keys + (Dir() / "one.ans").string());
  const std::string one = testsupport::ReadBytes(Dir() / "one.ans");
  // Keeps the unsigned subtraction below from wrapping round when the file is shorter than one
  // record.
  ASSERT_GT(one.size(), static_cast<std::size_t>(console::SauceRecordBytes));
  const std::string sauce = one.substr(one.size() - console::SauceRecordBytes);
  // Dated at the virtual clock's origin, not by the wall clock.
  EXPECT_EQ(sauce.substr(console::SauceDateAt, 8), "19700101");
  // The two files are compared whole, so a single byte that depends on the moment of the run would
  // show.
  RunProgram(keys + (Dir() / "two.ans").string());
  EXPECT_EQ(testsupport::ReadBytes(Dir() / "two.ans"), one);
  // SOURCE_DATE_EPOCH dates exported art, as reproducible builds expect.
  ::setenv("SOURCE_DATE_EPOCH", "851212800", 1);  // 1996-12-22
  // The child process inherits the variable. It is unset before the result is asserted, since a
  // failing ASSERT leaves the test at once and would let the date leak into later runs.
  const Result dated = RunProgram("--export-screens " + (Dir() / "dated").string());
  ::unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(dated.exitCode, 0) << dated.output;
  const std::string art = testsupport::ReadBytes(Dir() / "dated" / "MainMenuScreen.ans");
  EXPECT_EQ(art.substr(art.size() - console::SauceRecordBytes + console::SauceDateAt, 8),
            "19961222");
}

TEST_F(CommandLine, ScreenshotIsWrittenHoweverTheRunEnds) {
  const Result result = RunProgram("--headless --keys 'Right Enter Ctrl-Break' --screenshot " +
                                   (Dir() / "break.txt").string());
  EXPECT_EQ(result.exitCode, 255);
  // The "^C" is text on the screen when the program ends, so finding it shows that the picture was
  // taken after the break and not before it.
  EXPECT_NE(testsupport::ReadBytes(Dir() / "break.txt").find("^C"), std::string::npos);
}

// Each trace line starts with the virtual time in milliseconds. That time does not depend on the
// speed of the machine, so exact stamps can be expected.
TEST_F(CommandLine, TraceStampsEventsWithTheVirtualClock) {
  const fs::path trace = Dir() / "trace.txt";
  const Result result =
      RunProgram("--headless --keys 'Right Left Left Enter' --trace " + trace.string());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::istringstream lines(testsupport::ReadBytes(trace));
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), "0 clear");
  EXPECT_EQ(all[1], "0 copy MainMenuScreen 0 0 4000");
  EXPECT_EQ(all[2], "0 shape 0x2607");
  // Right (800 ms), Left (880 ms), Left round to Quit! (1120 ms), then the exit screen.
  EXPECT_EQ(all.back(), "2800 exit 0");
  // After the stamp come column, row, character and hexadecimal attribute: at 800 ms, when the
  // first key's step is over, column 23 of row 1 receives a blank (32) in attribute 07.
  EXPECT_NE(std::find(all.begin(), all.end(), "800 cell 23 1 32 07"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "2800 copy ExitScreen 0 0 2080"), all.end());
}

}  // namespace

namespace {

// Outputs that cannot be opened are refused before the run starts (exit 2); an output that
// fails while or after the run writes it gives exit 74. Either way one line names the path
// and the system's reason.
TEST_F(CommandLine, OutputFailuresAreReportedWithTheirReason) {
  // /dev/full can be opened, but every write to it fails for lack of space, which gives the late
  // failure. The links lend it the file endings that select a screenshot format.
  fs::create_symlink("/dev/full", Dir() / "full.txt");
  fs::create_symlink("/dev/full", Dir() / "full.log");
  fs::create_symlink("/dev/full", Dir() / "full.png");
  std::ofstream(Dir() / "plain") << "x";
  const std::string quit = "--headless --keys 'Left Enter' ";
  // The parent directory "no" does not exist either, so opening a file below this path fails.
  const std::string missing = (Dir() / "no" / "such").string();
  const ExitCase cases[] = {
      {"--screenshot MISSING/shot.png", 2,
       "cannot write screenshot MISSING/shot.png: No such file"},
      {"--screenshot DIR/full.txt", 74, "cannot write screenshot DIR/full.txt: No space left"},
      {"--screenshot DIR/full.png", 74, "cannot write DIR/full.png: No space left"},
      {"--trace MISSING/trace.log", 2, "cannot write trace MISSING/trace.log: No such file"},
      {"--trace DIR/full.log", 74, "cannot write trace DIR/full.log: No space left"},
  };
  // Fills in the paths known only at run time: with Dir() as /tmp/t, "--trace DIR/full.log"
  // becomes "--trace /tmp/t/full.log". Each search starts again from the front, so a path put in
  // must not itself contain a placeholder.
  auto expand = [&](std::string text) {
    for (const auto& [name, value] : {std::pair{"MISSING", missing}, {"DIR", Dir().string()}}) {
      for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
        text.replace(at, std::string_view(name).size(), value);
      }
    }
    return text;
  };
  for (const ExitCase& c : cases) {
    const Result result = RunProgram(quit + expand(c.arguments));
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(expand(c.says)), std::string::npos) << c.arguments << "\n"
                                                                     << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
  // A screenshot that cannot be written is refused before the run: no trace line is written.
  const Result early = RunProgram(quit + "--trace " + (Dir() / "t.log").string() +
                                  " --screenshot " + missing + "/x.bin");
  EXPECT_EQ(early.exitCode, 2);
  // An empty trace file is allowed, as it may have been opened before the refusal. The existence
  // test comes first because file_size throws for a missing file.
  EXPECT_FALSE(fs::exists(Dir() / "t.log") && fs::file_size(Dir() / "t.log") > 0);

  // A regular file stands where the directory should go, so this fails before any export and gives
  // 2. /proc below does exist as a directory but takes no new files, so there the writing fails
  // and gives 74.
  const Result notDirectory = RunProgram("--export-screens " + (Dir() / "plain").string());
  EXPECT_EQ(notDirectory.exitCode, 2) << notDirectory.output;
  EXPECT_NE(notDirectory.output.find("cannot create " + (Dir() / "plain").string()),
            std::string::npos)
      << notDirectory.output;
  const Result proc = RunProgram("--export-screens /proc");
  EXPECT_EQ(proc.exitCode, 74) << proc.output;
  EXPECT_NE(proc.output.find("cannot write /proc/"), std::string::npos) << proc.output;
}

TEST_F(CommandLine, KeyScriptFilesAreBoundedAndMustBeFiles) {
  testsupport::WriteBytes(Dir() / "quit.keys", "Left Enter\n");
  testsupport::WriteBytes(Dir() / "huge.keys",
                          std::string(console::MaxKeyScriptFileBytes + 1, ' '));
  // "Left Enter" and its newline are 11 bytes, so this file is exactly as large as allowed. The
  // keys stand at its very end, so the run quits with 0 only if the file is read through to the
  // last byte.
  testsupport::WriteBytes(Dir() / "limit.keys",
                          std::string(console::MaxKeyScriptFileBytes - 11, ' ') + "Left Enter\n");
  const std::string keys = "--headless --keys @";
  // /dev/zero never ends, so it has to be refused for its kind; reading it to find its size would
  // not finish.
  const ExitCase cases[] = {
      {"DIR/quit.keys", 0, ""},
      {"DIR/limit.keys", 0, ""},
      {"DIR", 2, "cannot read key script \"DIR\": Is a directory"},
      {"/dev/zero", 2, "cannot read key script \"/dev/zero\": not a regular file or a pipe"},
      {"DIR/huge.keys", 2, "larger than the limit of 1048576 bytes"},
      {"DIR/none.keys", 2, "cannot read key script \"DIR/none.keys\": No such file"},
  };
  for (const ExitCase& c : cases) {
    std::string arguments = c.arguments, says = c.says;
    for (std::string* text : {&arguments, &says}) {
      // Replacing the first match is enough, since no string in the table holds the placeholder
      // twice.
      if (const std::size_t at = text->find("DIR"); at != std::string::npos) {
        text->replace(at, 3, Dir().string());
      }
    }
    const Result result = RunProgram(keys + arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(says), std::string::npos) << arguments << "\n" << result.output;
  }
  // A pipe is read as far as it goes.
  const std::string command =
      "echo 'Left Enter' | " + std::string(APPLYFORM_BINARY) + " --headless --keys @/dev/stdin";
  // The shell reports the status of the last command in a pipeline, here the program's own, and
  // WEXITSTATUS takes it out of the wait status that system returns.
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  // A named pipe whose writer comes later is waited for, not read as an empty script (which
  // would run out at once: 124).
  const fs::path fifo = Dir() / "late.keys";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer runs in the background and opens the pipe only after 0.3 seconds, so the program
  // gets there first. The program is the shell's last foreground command, so its exit code is the
  // one returned.
  const std::string late = "(sleep 0.3; echo 'Left Enter' >" + fifo.string() + ") & " +
                           std::string(APPLYFORM_BINARY) + " --headless --keys @" + fifo.string() +
                           " >/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(late.c_str())), 0);
}

}  // namespace
