// The real programs against hostile or broken outputs and a Ctrl-C cut into an escape
// sequence: each row is one fault, the exit code it must give, and what must be left in the
// run's folder afterwards (each entry's name, kind and size; the target of a planted link
// untouched).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness/pty_session.h"
#include "tests/applyform/form_test_support.h"

namespace applyform {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// The keys that fill the form with empty answers and write "-vnt!.app" (853 bytes); the
// script then runs out (124).
const std::string FormScript = "Enter " + [] {
  // The Enter in front of this result takes the menu item the program starts on, which opens the
  // form; the 31 added here are left for the form, 32 in all.
  std::string keys;
  for (int field = 0; field < 31; ++field) keys += "Enter ";
  return keys;
}();

// "name kind size" for each entry, sorted; the kind is f (file), l (link), p (pipe), d
// (folder); the size only for files.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    // symlink_status looks at the entry itself. With status() a planted link would be listed as
    // the kind of its target, and a link left in place would pass for a regular file.
    const fs::file_status status = entry.symlink_status();
    std::string line = entry.path().filename().string();
    switch (status.type()) {
      case fs::file_type::regular:
        line += " f " + std::to_string(fs::file_size(entry.path()));
        break;
      case fs::file_type::symlink:
        line += " l";
        break;
      case fs::file_type::fifo:
        line += " p";
        break;
      case fs::file_type::directory:
        line += " d";
        break;
      default:
        line += " ?";
    }
    entries.push_back(line);
  }
  // directory_iterator gives entries in no fixed order. Sorting makes the result comparable with
  // the rows' lists, which therefore have to be in byte order: "-vnt!.app" stands before
  // "victim.txt" because '-' precedes the letters.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A shell command run in the folder; its exit code, standard error in err.
int Shell(const fs::path& dir, const std::string& command, std::string& err) {
  // The file lies beside the folder, not in it (run.err next to run), so that Listing does not
  // count it among what the program left.
  const fs::path errFile = dir.parent_path() / (dir.filename().string() + ".err");
  // The parentheses put the whole command under one redirection, and a redirection inside it still
  // wins: with 2>&- in the command, nothing the program says reaches err.
  const std::string line =
      "cd '" + dir.string() + "' && (" + command + ") 2>'" + errFile.string() + "'";
  const int status = std::system(line.c_str());
  err = ReadBytes(errFile);
  fs::remove(errFile);
  // std::system returns a wait status, not an exit code. A shell that ended by itself gives its
  // code, such as 152; one killed by a signal gives 128 plus the signal's number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// applyform in a pseudo-terminal of this folder, these bytes typed once the menu is up (or
// the signal sent); the exit code.
int InTerminal(const fs::path& dir, const std::vector<std::string>& arguments,
               const std::string& bytes, int signalNumber = 0, const char* term = nullptr) {
  harness::PtyOptions options;
  options.arguments = arguments;
  options.workingDirectory = dir.string();
  if (term != nullptr) options.term = term;
  harness::PtySession session(APPLYFORM_BINARY, options);
  // With a terminal type given, the program is expected to give up on its own, so there is no menu
  // to wait for, and bytes and signalNumber are ignored.
  if (term == nullptr) {
    EXPECT_TRUE(session.WaitForText("Apply"));
    // The quiet time lets the picture finish, so that the bytes or the signal meet a program
    // already waiting for a key.
    EXPECT_TRUE(session.WaitForQuiet(200));
    session.Send(bytes);
    if (signalNumber != 0) session.Signal(signalNumber);
  }
  EXPECT_TRUE(session.WaitForExit());
  // -1 stands for a run without an exit code. No row expects it, so it shows as a failure.
  return session.ExitCode().value_or(-1);
}

// One row: prepare plants the fault in the empty folder (nullptr where none is needed), then run
// starts the program and returns its exit code. Only runs that go through Shell fill err; those in
// a terminal leave it untouched.
struct FaultCase {
  const char* name;
  std::function<void(const fs::path&)> prepare;
  std::function<int(const fs::path&, std::string&)> run;
  int exitCode;
  std::vector<std::string> left;  // Listing() afterwards; a size of * is any size
  const char* says = "";          // in standard error, where something must be said
};

const std::string App = APPLYFORM_BINARY;
const std::string Comic = COMICSHOW_BINARY;
const std::string Victim = "victim.txt";  // what a planted link points to
// 25 bytes with the newline, the size the rows expect for victim.txt.
const std::string VictimText = "the victim's own content\n";

// The closures in the rows outlive this call, so they hold what they need: command copies its
// text, and fifo keeps a pointer to a string literal. Writes to /dev/full fail for want of space,
// and >&- starts the program with the descriptor closed; both have to be noticed for a row to give
// 74.
std::vector<FaultCase> Cases() {
  auto command = [](std::string text) {
    return [text](const fs::path& dir, std::string& err) { return Shell(dir, text, err); };
  };
  auto fifo = [](const char* name) {
    // Opening a pipe for writing normally blocks until somebody reads it, so a program that simply
    // opened its output would hang here and never reach the row's exit code.
    return [name](const fs::path& dir) { ::mkfifo((dir / name).c_str(), 0666); };
  };
  const std::string form = App + " --headless --keys '" + FormScript + "' >/dev/null";
  return {
      {"application file a named pipe nobody reads",
       fifo("-vnt!.app"),
       command(form),
       152,
       {"-vnt!.app p"},
       "cannot create -vnt!.app: not a regular file"},
      {"application file a symbolic link",
       [](const fs::path& dir) {
         // The link's target is relative and so resolves within the folder. The row expects the
         // link itself to be replaced by a file of 853 bytes; writing through it would leave
         // "-vnt!.app l" and a changed victim.
         WriteBytes(dir / Victim, VictimText);
         fs::create_symlink(Victim, dir / "-vnt!.app");
       },
       command(form),
       124,
       {"-vnt!.app f 853", "victim.txt f 25"}},
      {"application file a hard link",
       [](const fs::path& dir) {
         // Both names share one file, so writing in place would change victim.txt too. Different
         // sizes afterwards, 853 and 25, show that the name was given a new file.
         WriteBytes(dir / Victim, VictimText);
         fs::create_hard_link(dir / Victim, dir / "-vnt!.app");
       },
       command(form),
       124,
       {"-vnt!.app f 853", "victim.txt f 25"}},
      {"screenshot a named pipe nobody reads",
       fifo("shot.bin"),
       command(App + " --headless --keys '' --screenshot shot.bin"),
       2,
       {"shot.bin p"},
       "cannot write screenshot shot.bin: not a regular file"},
      {"trace a named pipe nobody reads",
       fifo("trace.txt"),
       command(App + " --headless --keys '' --trace trace.txt"),
       2,
       {"trace.txt p"},
       "cannot write trace trace.txt: not a regular file"},
      {"comicshow record file a named pipe nobody reads",
       [](const fs::path& dir) {
         // The folder has to exist before the pipe in it, so the fifo helper does not fit. Listing
         // does not descend, which is why the row expects only "out d".
         fs::create_directory(dir / "out");
         ::mkfifo((dir / "out" / "comic.png").c_str(), 0666);
       },
       command(Comic + " --headless --record out"),
       2,
       {"out d"},
       "not a regular file"},
      {"comicshow record file a symbolic link",
       [](const fs::path& dir) {
         WriteBytes(dir / Victim, VictimText);
         fs::create_directory(dir / "out");
         // The link lies one folder down, so its target has to climb back with "../" to reach the
         // victim.
         fs::create_symlink("../" + Victim, dir / "out" / "title.png");
       },
       command(Comic + " --headless --record out"),
       0,
       {"out d", "victim.txt f 25"}},
      {"standard error closed: a message does not land in the trace",
       [](const fs::path& dir) { fs::create_directory(dir / "-vnt!.app"); },
       command(App + " --headless --keys '" + FormScript + "' --trace trace.txt >/dev/null 2>&-"),
       5,
       {"-vnt!.app d", "trace.txt f *"}},
      {"standard output closed: the halt message does not land in the trace",
       [](const fs::path& dir) { fs::create_directory(dir / "-vnt!.app"); },
       command(App + " --headless --keys '" + FormScript + "' --trace trace.txt >&-"),
       5,
       {"-vnt!.app d", "trace.txt f *"}},
      {"--help into a closed standard output",
       nullptr,
       command(App + " --help >&-"),
       74,
       {},
       "cannot write to standard output: Bad file descriptor"},
      {"--help into /dev/full",
       nullptr,
       command(App + " --help >/dev/full"),
       74,
       {},
       "cannot write to standard output: No space left on device"},
      {"--version into /dev/full",
       nullptr,
       command(App + " --version >/dev/full"),
       74,
       {},
       "No space left on device"},
      {"comicshow --help into /dev/full",
       nullptr,
       command(Comic + " --help >/dev/full"),
       74,
       {},
       "cannot write to standard output: No space left on device"},
      {"comicshow --version into a closed standard output",
       nullptr,
       command(Comic + " --version >&-"),
       74,
       {},
       "Bad file descriptor"},
      {"--export-screens into a folder that may not be written",
       [](const fs::path& dir) {
         fs::create_directory(dir / "locked");
         ASSERT_EQ(std::system(("chattr +i '" + (dir / "locked").string() + "'").c_str()), 0)
             << "chattr (e2fsprogs) makes a folder even root cannot write";
       },
       [](const fs::path& dir, std::string& err) {
         const int code = Shell(dir, App + " --export-screens locked", err);
         // The attribute has to come off before the test clears the folder, since an immutable
         // folder cannot be deleted and remove_all would throw. The exit code is already kept in
         // code.
         [[maybe_unused]] const int unlocked =
             std::system(("chattr -i '" + (dir / "locked").string() + "'").c_str());
         return code;
       },
       2,
       {"locked d"},
       "cannot write locked/"},
      {"a TERM that cannot place the cursor",
       nullptr,
       [](const fs::path& dir, std::string&) {
         // Both outputs are asked for, yet the row expects an empty folder: the program must end
         // before it creates either.
         return InTerminal(dir, {"--trace", "trace.txt", "--screenshot", "shot.bin"}, "", 0,
                           "dumb");
       },
       1,
       {}},
      {"SIGQUIT",
       nullptr,
       [](const fs::path& dir, std::string&) {
         // 128 + SIGQUIT is 131 on Linux. Neither the trace nor the screenshot may be left behind.
         return InTerminal(dir, {"--trace", "trace.txt", "--screenshot", "shot.bin"}, "", SIGQUIT);
       },
       128 + SIGQUIT,
       {}},
      {"Ctrl-C after ESC [",
       nullptr,
       [](const fs::path& dir, std::string&) {
         // ESC [ opens a sequence that the Ctrl-C byte (3) cuts short; the byte must still count
         // as Ctrl-C and not be swallowed as part of a key. The 4000 bytes are a whole screen: 80
         // x 25 cells of 2 bytes.
         return InTerminal(dir, {"--screenshot", "shot.bin"}, "\x1b[\x03");
       },
       255,
       {"shot.bin f 4000"}},
      {"Ctrl-C after ESC O",
       nullptr,
       [](const fs::path& dir, std::string&) {
         return InTerminal(dir, {"--screenshot", "shot.bin"}, "\x1bO\x03");
       },
       255,
       {"shot.bin f 4000"}},
  };
}

class OutputFaults : public testsupport::InTempDirectory {};

// The rows share one folder name in turn, so each has to start from nothing and clear up after
// itself. The checks inside the loop are EXPECTs: an ASSERT would skip the clearing and the
// remaining rows.
TEST_F(OutputFaults, EachFaultGivesItsCodeAndLeavesOnlyWhatItShould) {
  for (const FaultCase& test : Cases()) {
    SCOPED_TRACE(test.name);
    const fs::path dir = Dir() / "run";
    fs::create_directories(dir);
    // A nullptr in the row makes an empty std::function, and calling that would throw.
    if (test.prepare) test.prepare(dir);
    std::string err;
    EXPECT_EQ(test.run(dir, err), test.exitCode) << err;
    std::vector<std::string> left = Listing(dir);
    // Puts the pattern in place of an entry it matches, so that whole lists can be compared below.
    // For "trace.txt f *" the star is cut off, and "trace.txt f 1234" matches the prefix
    // "trace.txt f ". Lists of different length are left for that comparison to report.
    for (std::size_t i = 0; i < left.size() && i < test.left.size(); ++i) {
      if (test.left[i].ends_with(" f *") &&
          left[i].starts_with(test.left[i].substr(0, test.left[i].size() - 1))) {
        left[i] = test.left[i];
      }
    }
    EXPECT_EQ(left, test.left) << err;
    EXPECT_NE(err.find(test.says), std::string::npos) << err;
    // Only rows that planted a victim have one. The size in the listing would miss an overwrite of
    // equal length, so the content is compared as well.
    if (fs::exists(dir / Victim)) {
      EXPECT_EQ(ReadBytes(dir / Victim), VictimText) << "a link's target was written";
    }
    // The check for a regular file also keeps the test from opening the row's named pipe, where
    // reading would wait for a writer.
    if (fs::is_regular_file(dir / "trace.txt")) {
      // Nothing but events: no message took the place of a closed stream.
      const std::string trace = ReadBytes(dir / "trace.txt");
      // A newly opened file gets the lowest free descriptor. With standard output or error closed,
      // the trace could take number 1 or 2 and receive the messages meant for that stream.
      EXPECT_EQ(trace.find("applyform"), std::string::npos) << trace;
      EXPECT_EQ(trace.find("Runtime error"), std::string::npos) << trace;
      EXPECT_NE(trace.find(" exit "), std::string::npos) << trace;
    }
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace applyform
