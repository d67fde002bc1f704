// The recorder's work while the show goes on: its jobs, and what the real binary leaves when
// an output fails or cannot be gone back over.
#include "comicshow/record/recorder.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "comicshow/record/background_work.h"
#include "harness/process.h"
#include "tests/support/files.h"

namespace comicshow {
namespace {

namespace fs = std::filesystem;
using harness::Quote;
using harness::RunCommand;

TEST(BackgroundWork, DoesItsJobsInOrderAndPassesOnWhatOneThrew) {
  std::vector<int> done;
  {
    BackgroundWork work;
    for (int i = 0; i < 100; ++i) work.Add([&done, i] { done.push_back(i); });
    work.Wait();
    ASSERT_EQ(done.size(), 100U);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    work.Add([] { throw std::runtime_error("no room"); });
    work.Add([&done] { done.push_back(100); });
    EXPECT_THROW(work.Wait(), std::runtime_error);
    EXPECT_EQ(done.back(), 100) << "the jobs after the one that threw still ran";
    work.Add([&done] { done.push_back(101); });
    work.Close();
    work.Wait();
    EXPECT_EQ(done.back(), 101) << "a job given before Close still ran";
    work.Finish();
  }
  EXPECT_EQ(done.back(), 101) << "Finish waited for the last job";
}

// The jobs run on the processors the process may use but the one that started the thread,
// where there are others: a scheduler that packs threads together would otherwise run them
// in its time.
TEST(BackgroundWork, KeepsItsThreadOffTheCallersProcessor) {
  cpu_set_t processMask;
  CPU_ZERO(&processMask);
  ASSERT_EQ(::sched_getaffinity(0, sizeof processMask, &processMask), 0);
  cpu_set_t jobMask;
  CPU_ZERO(&jobMask);
  int jobCpu = -1;
  BackgroundWork work;
  work.Add([&] {
    ::sched_getaffinity(0, sizeof jobMask, &jobMask);
    jobCpu = ::sched_getcpu();
  });
  work.Finish();
  ASSERT_TRUE(CPU_ISSET(jobCpu, &processMask)) << jobCpu;
  cpu_set_t both;
  CPU_AND(&both, &jobMask, &processMask);
  EXPECT_TRUE(CPU_EQUAL(&both, &jobMask)) << "the thread may use only what the process may";
  const int processors = CPU_COUNT(&processMask);
  EXPECT_EQ(CPU_COUNT(&jobMask), processors >= 2 ? processors - 1 : processors);
}

std::string Command(const std::vector<std::string>& arguments) {
  return harness::ShellCommand(COMICSHOW_BINARY, arguments);
}

// A picture that cannot be written is told at the end, in one line with its reason; no later
// picture is written, and the show and its sound go on to their end.
TEST(RecordedRun, APictureThatFailsStopsTheLaterPicturesAndIsToldAtTheEnd) {
  const fs::path directory = testsupport::ScratchDirectory("failed-picture");
  const harness::ProcessResult whole =
      RunCommand(Command({"--headless", "--record", (directory / "whole").string()}));
  ASSERT_EQ(whole.exitCode, 0) << whole.standardError;

  const fs::path full = directory / "full";
  fs::create_directories(full);
  harness::MakeFullDevice((full / "title.png").string());
  const std::string trace = (directory / "trace.txt").string();
  const harness::ProcessResult result =
      RunCommand(Command({"--headless", "--record", full.string(), "--trace", trace}));
  EXPECT_EQ(result.exitCode, 74);
  EXPECT_EQ(result.standardError, "comicshow: cannot write " + (full / "title.png").string() +
                                      ": No space left on device\n");
  EXPECT_FALSE(fs::exists(full / "starfield.png"));
  EXPECT_FALSE(fs::exists(full / "comic.png"));
  EXPECT_EQ(testsupport::ReadBytes(full / "show.wav"),
            testsupport::ReadBytes(directory / "whole" / "show.wav"));
  const std::vector<std::string> lines = testsupport::ReadLines(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(" exit 74"), std::string::npos) << lines.back();
}

// The sound is written as it is rendered and its header put in at the end; a named pipe,
// which cannot be gone back over, gets the same bytes in one go at the end.
TEST(RecordedRun, TheSoundIntoANamedPipeIsTheBytesOfTheFile) {
  const fs::path directory = testsupport::ScratchDirectory("sound-pipe");
  const harness::ProcessResult file =
      RunCommand(Command({"--headless", "--record", (directory / "file").string()}));
  ASSERT_EQ(file.exitCode, 0) << file.standardError;

  const fs::path piped = directory / "piped";
  fs::create_directories(piped);
  const std::string pipe = (piped / "show.wav").string();
  const std::string copy = (directory / "copy.wav").string();
  ASSERT_EQ(RunCommand("mkfifo " + Quote(pipe)).exitCode, 0);
  // The reader first (a named pipe that nobody reads is refused before the show), holding the
  // pipe open both ways so that the check's open and close before the show end nothing, and
  // reading as much as the file holds.
  const std::string size = std::to_string(fs::file_size(directory / "file" / "show.wav"));
  const harness::ProcessResult result =
      RunCommand("timeout 30 head -c " + size + " <> " + Quote(pipe) + " > " + Quote(copy) +
                 " & reader=$!; " + Command({"--headless", "--record", piped.string()}) +
                 "; status=$?; wait $reader; exit $status");
  ASSERT_EQ(result.exitCode, 0) << result.standardError;
  EXPECT_EQ(testsupport::ReadBytes(copy), testsupport::ReadBytes(directory / "file" / "show.wav"));
}

// A long recording killed while its sound is being written (headless takes no signals) leaves
// no half-written file behind: the files being written have no name until they are finished.
TEST(RecordedRun, ARecordingKilledWhileItWritesLeavesNoHiddenFile) {
  const fs::path directory = testsupport::ScratchDirectory("killed");
  // 10,000 loop tones are over half an hour of sound: seconds of writing it.
  const harness::ProcessResult result = RunCommand(
      Command({"--headless", "--record", (directory / "out").string(), "--tones", "10000"}) +
      " & show=$!; sleep 0.2; kill -KILL $show; wait $show; echo $?");
  ASSERT_EQ(result.standardOutput, "137\n") << "the run ended before it was killed";
  ASSERT_TRUE(fs::is_directory(directory / "out"));
  for (const fs::directory_entry& entry : fs::directory_iterator(directory / "out")) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
}

}  // namespace
}  // namespace comicshow
