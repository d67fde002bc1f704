// applyform --window as a user meets it: the real binary on a private X server, driven by
// real key events, its window's pixels read back from the server and compared with the
// headless --screenshot .png of the same keys.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "console/window/window_display.h"
#include "harness/x_session.h"
#include "tests/applyform/form_test_support.h"
#include "tests/applyform/window_test_support.h"
#include "tests/support/png_reader.h"
#include "tests/support/required.h"

namespace applyform {
namespace {

namespace fs = std::filesystem;
using harness::XServer;
using testsupport::HeadlessPicture;
using testsupport::WaitForPicture;

constexpr const char* EndedTitle = "applyform: ended; press a key to close";

struct Step {
  std::vector<std::string> keys;  // X keysyms pressed, in order
  std::string script;             // the same keys typed so far, as a headless key script
  int widthPx, heightPx;          // the window's size for this step
};

class WindowRun : public testsupport::InTempDirectory {};

// From the menu at Apply: Left to Quit! and Enter; the farewell screen is shown, and 1.5 s
// later the window still shows it and the program still waits.
void QuitAndSeeTheFarewellStay(XServer& server, harness::XWindowId window,
                               harness::XProgram& program, const fs::path& dir) {
  server.PressKey(window, "Left");
  ASSERT_EQ(WaitForPicture(server, window, HeadlessPicture(dir, "Left")), "");
  server.PressKey(window, "Return");
  const console::RgbImage farewell = HeadlessPicture(dir, "Left Enter");
  ASSERT_EQ(WaitForPicture(server, window, farewell), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_FALSE(program.WaitForExit(0)) << "ended with " << program.ExitCode();
  EXPECT_EQ(testsupport::PictureMismatch(server.Capture(window), farewell), "");
}

TEST_F(WindowRun, ShowsTheHeadlessPictureAtEverySizeAndClosingIsCtrlBreak) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb");
  XServer server(1600, 1200);
  ASSERT_TRUE(server.Running()) << server.Error();
  harness::XProgram program({APPLYFORM_BINARY, "--window", "--trace", "trace.txt"}, server.Name(),
                            Dir().string());
  const auto window = server.WaitForWindow("Vantornet application form");
  ASSERT_TRUE(window) << "no applyform window appeared";

  // Each step waits for its picture before the next key, as a user would look first.
  const Step steps[] = {
      {{"Right"}, "Right", 720, 540},                // the menu after a move
      {{"Return"}, "Right Enter", 1000, 500},        // a document, between bars
      {{"Escape"}, "Right Enter Esc", 640, 480},     // back at the menu
      {{"Left"}, "Right Enter Esc Left", 640, 480},  //
      {{"Return", "z", "e", "d"}, "Right Enter Esc Left Enter \"zed\"", 1440, 1080},  // page 1
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(server.Resize(*window, step.widthPx, step.heightPx)) << step.script;
    for (const std::string& key : step.keys) server.PressKey(*window, key);
    const console::RgbImage picture = HeadlessPicture(Dir(), step.script);
    ASSERT_EQ(WaitForPicture(server, *window, picture), "") << step.script;
  }

  // The close button ends the run as Ctrl-Break does, before any file is written.
  server.RequestClose(*window);
  ASSERT_TRUE(program.WaitForExit());
  EXPECT_EQ(program.ExitCode(), 255);
  EXPECT_EQ(Entries(), std::vector<std::string>{"trace.txt"});
}

TEST_F(WindowRun, FullScreenAndBackKeepsThePictureWholeAndQuitEndsWithZero) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb");
  XServer server(1280, 1024);
  ASSERT_TRUE(server.Running()) << server.Error();
  harness::XProgram program({APPLYFORM_BINARY, "--window", "--screenshot", "end.bin"},
                            server.Name(), Dir().string());
  const auto window = server.WaitForWindow("Vantornet application form");
  ASSERT_TRUE(window) << "no applyform window appeared";
  ASSERT_TRUE(server.Resize(*window, 800, 600));
  const console::RgbImage menu = HeadlessPicture(Dir(), "");
  ASSERT_EQ(WaitForPicture(server, *window, menu), "");
  // Drawn by SDL's software renderer: no GL stack is loaded for it.
  std::ifstream maps("/proc/" + std::to_string(program.Pid()) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    EXPECT_EQ(line.find("libGL"), std::string::npos) << line;
  }

  // Alt+Enter: the whole screen, with no window manager to help; then back.
  server.PressKey(*window, "Return", {"Alt_L"});
  console::RgbImage shown;
  for (int tries = 0; tries < 500 && shown.widthPx != 1280; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shown = server.Capture(*window);
  }
  ASSERT_EQ(shown.widthPx, 1280);
  ASSERT_EQ(shown.heightPx, 1024);
  ASSERT_EQ(WaitForPicture(server, *window, menu), "") << "full screen";
  server.PressKey(*window, "Return", {"Alt_L"});
  for (int tries = 0; tries < 500 && shown.widthPx != 800; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shown = server.Capture(*window);
  }
  ASSERT_EQ(shown.widthPx, 800);
  ASSERT_EQ(WaitForPicture(server, *window, menu), "") << "back from full screen";

  // Quit!: the farewell screen stays, and says in the title how to close it, until a key.
  ASSERT_NO_FATAL_FAILURE(QuitAndSeeTheFarewellStay(server, *window, program, Dir()));
  EXPECT_EQ(server.Title(*window), EndedTitle);
  server.PressKey(*window, "Shift_L");  // a modifier alone is no answer
  server.PressKey(*window, "space");
  ASSERT_TRUE(program.WaitForExit());
  EXPECT_EQ(program.ExitCode(), 0);
  // The screenshot is the model's last screen, the one the same keys leave headless.
  const std::string command =
      std::string(APPLYFORM_BINARY) + " --headless --keys 'Left Enter' --screenshot expected.bin";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(testsupport::ReadBytes(Dir() / "end.bin"),
            testsupport::ReadBytes(Dir() / "expected.bin"));
}

// Under a window manager full screen is the manager's to grant: the picture then fills the
// whole screen between bars, and back in its frame the window has its former size.
TEST_F(WindowRun, FullScreenUnderAWindowManagerFillsTheScreenAndComesBack) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb", "openbox");
  XServer server(1280, 1024);
  ASSERT_TRUE(server.Running()) << server.Error();
  ASSERT_TRUE(server.StartWindowManager()) << server.Error();
  harness::XProgram program({APPLYFORM_BINARY, "--window"}, server.Name(), Dir().string());
  const auto window = server.WaitForWindow("Vantornet application form");
  ASSERT_TRUE(window) << "no applyform window appeared"
                      << (program.WaitForExit(0) ? ": it ended with " : "")
                      << (program.Running() ? "" : std::to_string(program.ExitCode()));
  // The first picture comes after the window's own requests made as it opened (its size
  // among them), so that the size asked for here is the last word.
  const console::RgbImage menu = HeadlessPicture(Dir(), "");
  ASSERT_EQ(WaitForPicture(server, *window, menu), "");
  ASSERT_TRUE(server.Resize(*window, 800, 600));
  ASSERT_EQ(WaitForPicture(server, *window, menu), "");

  // The screen itself, read back whole, is the picture at 4:3 with bars above and below.
  server.PressKey(*window, "Return", {"Alt_L"});
  ASSERT_EQ(WaitForPicture(server, server.Root(), menu), "") << "full screen";

  server.PressKey(*window, "Return", {"Alt_L"});
  console::RgbImage shown;
  for (int tries = 0; tries < 500 && (shown.widthPx != 800 || shown.heightPx != 600); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shown = server.Capture(*window);
  }
  ASSERT_EQ(shown.widthPx, 800);
  ASSERT_EQ(shown.heightPx, 600);
  ASSERT_EQ(WaitForPicture(server, *window, menu), "") << "back from full screen";

  // Quit!, and the window closed while the farewell screen stays: the run's own 0.
  ASSERT_NO_FATAL_FAILURE(QuitAndSeeTheFarewellStay(server, *window, program, Dir()));
  server.RequestClose(*window);
  ASSERT_TRUE(program.WaitForExit());
  EXPECT_EQ(program.ExitCode(), 0);
}

// Ctrl-G typed into a field is written as code 7: the bell, through the sound device
// (SDL's disk driver here, which keeps the stream).
TEST_F(WindowRun, BellSoundsAShortBeepOnTheSoundDevice) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb");
  XServer server(1024, 768);
  ASSERT_TRUE(server.Running()) << server.Error();
  const fs::path sound = Dir() / "sound.raw";
  harness::XProgram program({APPLYFORM_BINARY, "--window"}, server.Name(), Dir().string(),
                            {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound.string()});
  const auto window = server.WaitForWindow("Vantornet application form");
  ASSERT_TRUE(window) << "no applyform window appeared";
  ASSERT_TRUE(server.Resize(*window, 640, 480));
  server.PressKey(*window, "Return");
  ASSERT_EQ(WaitForPicture(server, *window, HeadlessPicture(Dir(), "Enter")), "");
  server.PressKey(*window, "g", {"Control_L"});

  // Signed 16-bit mono at 44100 Hz: wait for the beep's 200 ms to have been played.
  std::vector<std::int16_t> samples;
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string bytes = testsupport::ReadBytes(sound);
    samples.assign(reinterpret_cast<const std::int16_t*>(bytes.data()),
                   reinterpret_cast<const std::int16_t*>(bytes.data()) + bytes.size() / 2);
    const auto first = std::find_if(samples.begin(), samples.end(), [](auto s) { return s != 0; });
    if (samples.end() - first >= 8820) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto first = std::find_if(samples.begin(), samples.end(), [](auto s) { return s != 0; });
  ASSERT_GE(samples.end() - first, 8820) << "no beep reached the sound device";
  // The pitch, from the sign changes over the first 100 ms: the PC's 896 Hz.
  int changes = 0;
  for (auto at = first + 1; at < first + 4410; ++at) changes += (*(at - 1) < 0) != (*at < 0);
  EXPECT_NEAR(changes * 10 / 2.0, 896.0, 12.0);

  server.RequestClose(*window);
  ASSERT_TRUE(program.WaitForExit());
  EXPECT_EQ(program.ExitCode(), 255);
}

struct KeyCase {
  const char* keysym;
  std::initializer_list<std::string_view> modifiers;
  std::vector<int> codes;  // what ReadKey gives for it
};

// At the menu every key is read (only the arrows and Enter act), so the trace shows the
// codes each key of the window's keyboard gives: those of the terminal.
TEST_F(WindowRun, KeysGiveThePcCodes) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb");
  XServer server(1024, 768);
  ASSERT_TRUE(server.Running()) << server.Error();
  harness::XProgram program({APPLYFORM_BINARY, "--window", "--trace", "trace.txt"}, server.Name(),
                            Dir().string());
  const auto window = server.WaitForWindow("Vantornet application form");
  ASSERT_TRUE(window) << "no applyform window appeared";
  const KeyCase cases[] = {
      {"F1", {}, {0, 0x3B}},      {"F12", {}, {0, 0x86}},    {"Home", {}, {0, 0x47}},
      {"End", {}, {0, 0x4F}},     {"Prior", {}, {0, 0x49}},  {"Next", {}, {0, 0x51}},
      {"Insert", {}, {0, 0x52}},  {"Delete", {}, {0, 0x53}}, {"Up", {}, {0, 0x48}},
      {"KP_Down", {}, {0, 0x50}}, {"Escape", {}, {27}},      {"Tab", {}, {9}},
      {"BackSpace", {}, {8}},     {"a", {}, {'a'}},          {"a", {"Shift_L"}, {'A'}},
      {"5", {}, {'5'}},           {"a", {"Control_L"}, {1}}, {"Left", {}, {0, 0x4B}},
      {"Return", {}, {13}},  // on "Quit!" after the Left
  };
  std::vector<int> expected;
  for (const KeyCase& c : cases) {
    server.PressKey(*window, c.keysym, c.modifiers);
    expected.insert(expected.end(), c.codes.begin(), c.codes.end());
  }
  // The key that closes the farewell screen, once it shows, is read by nobody.
  for (int tries = 0; tries < 1000 && server.Title(*window) != EndedTitle; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server.Title(*window), EndedTitle);
  server.PressKey(*window, "Escape");
  ASSERT_TRUE(program.WaitForExit());
  EXPECT_EQ(program.ExitCode(), 0);
  std::vector<int> read;
  std::ifstream trace(Dir() / "trace.txt");
  for (std::string line; std::getline(trace, line);) {
    const std::size_t at = line.find(" key ");
    if (at != std::string::npos) read.push_back(std::stoi(line.substr(at + 5)));
  }
  EXPECT_EQ(read, expected);
}

TEST(WindowStart, WithoutADisplayOneLineNamesTheOptionAndDisplay) {
  const struct {
    const char* environment;
    const char* says;
  } cases[] = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "DISPLAY"},
      {"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:9999", "DISPLAY=:9999"},  // no server
  };
  for (const auto& c : cases) {
    const std::string command =
        std::string(c.environment) + " " + APPLYFORM_BINARY + " --window 2>&1 </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << c.environment;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.environment << "\n" << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("--window"), std::string::npos) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace applyform
