// make run's end, through the script it runs, with the real applyform (headless here, so
// that the keys are scripted): each application file the run wrote is named, and Ctrl-Break
// is told as the program's end with make's status 0, while any other failure stays one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/release/release_texts.h"

namespace {

struct RunCase {
  std::string label;
  std::string keys;
  int status;          // what make would see
  std::string output;  // all the script says, in order
};

TEST(MakeRun, NamesTheFilesWrittenAndTellsCtrlBreakAsTheProgramsEnd) {
  char pattern[] = "/tmp/make_run_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path runDir = std::filesystem::path(pattern) / "run";
  const std::string form = "Enter " + [] {
    std::string enters;
    for (int field = 0; field < 30; ++field) enters += "Enter ";
    return enters;
  }();
  const RunCase cases[] = {
      {"Quit!", "Left Enter", 0, ""},
      {"Ctrl-Break at the menu", "Ctrl-Break", 0, "applyform ended with Ctrl-Break\n"},
      {"a file, then Ctrl-Break", form + "\"ZED\" Enter Ctrl-Break", 0,
       "applyform wrote " + runDir.string() + "/ZED-vnt!.app\napplyform ended with Ctrl-Break\n"},
      // The same name written again is named again; OLD, left from before, is not.
      {"the file rewritten, then Quit!", form + "\"ZED\" Enter Left Enter", 0,
       "applyform wrote " + runDir.string() + "/ZED-vnt!.app\n"},
      {"keys run out", "Right", 124,
       "applyform ended with exit status 124 (see applyform --help)\n"},
  };
  std::filesystem::create_directories(runDir);
  std::ofstream(runDir / "OLD-vnt!.app") << "from an earlier run\r\n";
  for (const RunCase& c : cases) {
    const std::string command = "bash '" PROJECT_SOURCE_DIR "/scripts/run-applyform.sh' '" +
                                std::string(APPLYFORM_BINARY) + "' '" + runDir.string() +
                                "' --headless --keys '" + c.keys + "' 2>/dev/null; echo $?";
    const std::string output = testsupport::CommandOutput(command);
    EXPECT_EQ(output, c.output + std::to_string(c.status) + "\n") << c.label;
  }
  EXPECT_TRUE(std::filesystem::exists(runDir / "ZED-vnt!.app"));
  std::filesystem::remove_all(pattern);
}

}  // namespace
