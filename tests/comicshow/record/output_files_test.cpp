// comicshow's outputs on the real file system: what is refused up front and why, and how a
// recorded file takes its name.
#include "comicshow/record/output_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace comicshow {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

class OutputFiles : public testsupport::InTempDirectory {};

TEST_F(OutputFiles, WhyNotWritableNamesTheReason) {
  fs::create_directory("folder");
  ::mkfifo("pipe", 0666);
  WriteBytes("file", "x");
  fs::create_directory_symlink("folder", "link");
  struct Case {
    const char* path;
    bool nameOnly;
    std::string why;
  };
  const Case cases[] = {
      {"new.png", false, ""},
      {"file", false, ""},
      {"folder/new.png", true, ""},
      {"folder", false, "Is a directory"},
      {"pipe", false, "not a regular file (a named pipe that nobody reads)"},
      {"missing/new.png", false, "No such file or directory"},
      {"file/new.png", false, "Not a directory"},
      // A link is a name to replace for a recorded file, and where it leads for the trace.
      {"link", true, ""},
      {"link", false, "Is a directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WhyNotWritable(c.path, c.nameOnly), c.why) << c.path << " nameOnly " << c.nameOnly;
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"file", "folder", "link", "pipe"}));
}

TEST_F(OutputFiles, MakeDirectoriesMakesThoseMissingAndAcceptsOnesThere) {
  WriteBytes("file", "x");
  struct Case {
    const char* path;
    int error;
    bool made;  // the folder at path is new
  };
  const Case cases[] = {
      {"new", 0, true},         {"new", 0, false},          {"a/b/c", 0, true},
      {"a/b", 0, false},        {"d/e/", 0, true},          {"./f//g", 0, true},
      {"file", ENOTDIR, false}, {"file/h", ENOTDIR, false}, {".", 0, false},
  };
  for (const Case& c : cases) {
    bool made = !c.made;
    EXPECT_EQ(MakeDirectories(c.path, &made), c.error) << c.path;
    EXPECT_EQ(made, c.made) << c.path;
    if (c.error == 0) {
      EXPECT_TRUE(fs::is_directory(c.path)) << c.path;
    }
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a", "d", "f", "file", "new"}));
  EXPECT_EQ(PathIn("a/b", "c.png"), "a/b/c.png");
  EXPECT_EQ(PathIn("a/", "c.png"), "a/c.png");
  EXPECT_EQ(PathIn("/", "c.png"), "/c.png");
}

// Writes text into path as a recorded file: 0 or the errno that stopped it.
int Record(const std::string& path, const char* text) {
  RecordFile file;
  if (const int error = file.Open(path); error != 0) return error;
  if (std::fputs(text, file.Stream()) == EOF) return errno;
  return file.Finish();
}

TEST_F(OutputFiles, ARecordedFileReplacesWhatIsAtItsName) {
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string victimAfter;  // "" where there is no victim
  };
  const Case cases[] = {
      {"nothing there", [] {}, ""},
      {"an old file", [] { WriteBytes("show.wav", "old"); }, ""},
      {"a symbolic link",
       [] {
         WriteBytes("victim", "mine");
         fs::create_symlink("victim", "show.wav");
       },
       "mine"},
      {"a hard link",
       [] {
         WriteBytes("victim", "mine");
         fs::create_hard_link("victim", "show.wav");
       },
       "mine"},
  };
  for (const Case& c : cases) {
    for (const std::string& entry : Entries()) fs::remove(entry);
    c.plant();
    ASSERT_EQ(Record("show.wav", "new"), 0) << c.name;
    EXPECT_FALSE(fs::is_symlink("show.wav")) << c.name;
    EXPECT_EQ(ReadBytes("show.wav"), "new") << c.name;
    if (!c.victimAfter.empty()) {
      EXPECT_EQ(ReadBytes("victim"), c.victimAfter) << c.name;
      EXPECT_EQ(fs::hard_link_count("show.wav"), 1u) << c.name;
    }
    // The new file was made beside the name and went under it: nothing else is left.
    EXPECT_EQ(Entries().size(), c.victimAfter.empty() ? 1u : 2u) << c.name;
  }
}

// A free name is taken at once; a file put there while the recording was written is
// replaced, as one there from the start would be.
TEST_F(OutputFiles, ARecordedFileReplacesAFileThatCameWhileItWasWritten) {
  RecordFile file;
  ASSERT_EQ(file.Open("comic.png"), 0);
  ASSERT_NE(std::fputs("new", file.Stream()), EOF);
  WriteBytes("comic.png", "came meanwhile");
  ASSERT_EQ(file.Finish(), 0);
  EXPECT_EQ(ReadBytes("comic.png"), "new");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"comic.png"}));
}

TEST_F(OutputFiles, ARecordedFileKeepsTheOldFilesPermissions) {
  WriteBytes("title.png", "old");
  fs::permissions("title.png",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(Record("title.png", "new"), 0);
  EXPECT_EQ(fs::status("title.png").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OutputFiles, AFolderAtTheNameIsRefusedAndADeviceWrittenItself) {
  fs::create_directory("comic.png");
  EXPECT_EQ(Record("comic.png", "new"), EISDIR);
  EXPECT_EQ(Record("/dev/null", "new"), 0);
  EXPECT_EQ(Record("/dev/full", "new"), ENOSPC);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"comic.png"}));
  EXPECT_TRUE(fs::is_empty("comic.png"));
}

TEST_F(OutputFiles, TheTraceFailsAtOnceOnAPipeNobodyReads) {
  ::mkfifo("trace.txt", 0666);
  errno = 0;
  EXPECT_EQ(OpenTraceFile("trace.txt"), nullptr);
  EXPECT_EQ(errno, ENXIO);
  std::FILE* made = OpenTraceFile("made.txt");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(::fcntl(::fileno(made), F_GETFL) & O_NONBLOCK, 0) << "blocking for the writes";
  std::fclose(made);
}

// In a child with standard output and error closed: both are filled, output reported.
TEST(StandardStreams, ClosedOnesGetDevNull) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    const bool outputClosed = FillClosedStandardStreams();
    struct stat out {
    }, null{};
    const bool isNull = ::fstat(STDOUT_FILENO, &out) == 0 && ::stat("/dev/null", &null) == 0 &&
                        out.st_rdev == null.st_rdev && ::fcntl(STDERR_FILENO, F_GETFD) >= 0;
    const bool secondSays = FillClosedStandardStreams();
    ::_exit(outputClosed && isNull && !secondSays ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace comicshow
