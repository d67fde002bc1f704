// applyform's window on a person's desktop: the size it opens at on small and large
// screens under a window manager, its icon and title, a scripted run that ends by itself,
// and the end when another client takes the window away.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/x_session.h"
#include "tests/applyform/form_test_support.h"
#include "tests/applyform/window_test_support.h"
#include "tests/support/png_reader.h"
#include "tests/support/required.h"
#include "tests/support/window_icon.h"

namespace applyform {
namespace {

namespace fs = std::filesystem;
using harness::XServer;

constexpr const char* Title = "Vantornet application form";
constexpr const char* EndedTitle = "applyform: ended; press a key to close";

std::string LastLine(const fs::path& path) {
  std::ifstream in(path);
  std::string last;
  for (std::string line; std::getline(in, line);) last = line;
  return last;
}

class WindowDesktop : public testsupport::InTempDirectory {};

struct ScreenCase {
  int screenWidth, screenHeight;
  int windowWidth, windowHeight;  // the window's own area, as it opens
};

// Under openbox the whole window, title bar and frame included, lies on the screen; where
// the usual size fits it is kept; Alt+Enter and back come back to the size it opened at.
TEST_F(WindowDesktop, OpensWhollyOnTheScreenAtTheSizeThatFits) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb", "openbox");
  const ScreenCase cases[] = {
      {1024, 600, 680, 510},    // a netbook: 85 % of the height fits with the title bar
      {1920, 1080, 1224, 918},  // the size it has always opened at
  };
  for (const ScreenCase& c : cases) {
    const std::string screen = std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight);
    XServer server(c.screenWidth, c.screenHeight);
    ASSERT_TRUE(server.Running()) << server.Error();
    ASSERT_TRUE(server.StartWindowManager()) << server.Error();
    harness::XProgram program({APPLYFORM_BINARY, "--window"}, server.Name(), Dir().string());
    const auto window = server.WaitForWindow(Title);
    ASSERT_TRUE(window) << screen << ": no window";
    const console::RgbImage menu = testsupport::HeadlessPicture(Dir(), "");
    ASSERT_EQ(testsupport::WaitForPicture(server, *window, menu), "") << screen;
    const console::RgbImage shown = server.Capture(*window);
    EXPECT_EQ(shown.widthPx, c.windowWidth) << screen;
    EXPECT_EQ(shown.heightPx, c.windowHeight) << screen;
    const XServer::Rect outer = server.OnScreen(*window);
    EXPECT_GT(outer.height, shown.heightPx) << screen << ": no title bar round the window";
    EXPECT_GE(outer.x, 0) << screen;
    EXPECT_GE(outer.y, 0) << screen;
    EXPECT_LE(outer.x + outer.width, c.screenWidth) << screen;
    EXPECT_LE(outer.y + outer.height, c.screenHeight) << screen;

    server.PressKey(*window, "Return", {"Alt_L"});
    ASSERT_EQ(testsupport::WaitForPicture(server, server.Root(), menu), "") << screen;
    server.PressKey(*window, "Return", {"Alt_L"});
    console::RgbImage back;
    for (int tries = 0; tries < 500 && back.widthPx != c.windowWidth; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      back = server.Capture(*window);
    }
    EXPECT_EQ(back.widthPx, c.windowWidth) << screen << ": back from full screen";
    EXPECT_EQ(back.heightPx, c.windowHeight) << screen << ": back from full screen";
  }
}

// The icon is the desktop entry's picture, 128 pixels square, opaque; the title says whose
// window it is.
TEST_F(WindowDesktop, CarriesTheDesktopEntrysIconAndATitle) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb");
  ASSERT_EQ(std::system((std::string(APPLYFORM_ICON_BINARY) + " icon.png 128").c_str()), 0);
  const console::RgbImage icon =
      testsupport::ReadPng(Dir() / "icon.png", testsupport::PngStorage::Rgb8);
  ASSERT_EQ(icon.widthPx, 128);
  XServer server(1280, 1024);
  ASSERT_TRUE(server.Running()) << server.Error();
  harness::XProgram program({APPLYFORM_BINARY, "--window"}, server.Name(), Dir().string());
  const auto window = server.WaitForWindow(Title);
  ASSERT_TRUE(window) << "no window titled " << Title;
  const std::vector<long> property = server.Cardinals(*window, "_NET_WM_ICON");
  EXPECT_EQ(testsupport::IconPixelsDiffering(property, icon), 0);
  // Not a blank square: the face has several colours.
  EXPECT_NE(icon.At(10, 10), icon.At(64, 64));
}

// --keys that end in Quit! leave nobody to show the farewell screen to: the run ends.
TEST_F(WindowDesktop, AScriptThatQuitsEndsByItself) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb");
  XServer server(1024, 768);
  ASSERT_TRUE(server.Running()) << server.Error();
  harness::XProgram program({APPLYFORM_BINARY, "--window", "--keys", "Left Enter"}, server.Name(),
                            Dir().string());
  ASSERT_TRUE(program.WaitForExit(10000)) << "still waiting after its script's Quit!";
  EXPECT_EQ(program.ExitCode(), 0);
}

// The halt after a run-time error is the run's own end too: its message stays in the window
// until a key, and the run ends with the error's code. The script fills the form; the
// person's Enter on the last answer saves it, into a folder of the file's name.
TEST_F(WindowDesktop, ARunTimeErrorsMessageStaysUntilAKey) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb");
  fs::create_directory(Dir() / "-vnt!.app");
  std::string script;
  for (int i = 0; i < 31; ++i) script += "Enter ";
  XServer server(1024, 768);
  ASSERT_TRUE(server.Running()) << server.Error();
  harness::XProgram program({APPLYFORM_BINARY, "--window", "--keys", script}, server.Name(),
                            Dir().string());
  const auto window = server.WaitForWindow(Title);
  ASSERT_TRUE(window);
  ASSERT_EQ(
      testsupport::WaitForPicture(server, *window, testsupport::HeadlessPicture(Dir(), script)),
      "");
  server.PressKey(*window, "Return");
  const console::RgbImage halted = testsupport::HeadlessPicture(Dir(), script + "Enter");
  ASSERT_EQ(testsupport::WaitForPicture(server, *window, halted), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_FALSE(program.WaitForExit(0)) << "ended with " << program.ExitCode();
  EXPECT_EQ(testsupport::PictureMismatch(server.Capture(*window), halted), "");
  EXPECT_EQ(server.Title(*window), EndedTitle);
  server.PressKey(*window, "x");
  ASSERT_TRUE(program.WaitForExit());
  EXPECT_EQ(program.ExitCode(), 5);  // access denied
}

// A signal while the farewell screen waits ends the wait; the run had ended with 0 already,
// and that stays its code (the trace's exit line says so too).
TEST_F(WindowDesktop, ASignalWhileTheEndShowsKeepsTheRunsCode) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb");
  XServer server(1024, 768);
  ASSERT_TRUE(server.Running()) << server.Error();
  harness::XProgram program({APPLYFORM_BINARY, "--window", "--trace", "trace.txt"}, server.Name(),
                            Dir().string());
  const auto window = server.WaitForWindow(Title);
  ASSERT_TRUE(window);
  server.PressKey(*window, "Left");
  server.PressKey(*window, "Return");
  for (int tries = 0; tries < 1000 && server.Title(*window) != EndedTitle; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server.Title(*window), EndedTitle);
  ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
  ASSERT_TRUE(program.WaitForExit());
  EXPECT_EQ(program.ExitCode(), 0);
  const std::string last = LastLine(Dir() / "trace.txt");
  EXPECT_EQ(last.substr(last.find(' ') + 1), "exit 0");
}

// xdotool windowclose destroys the window, windowkill kills its connection: either ends the
// run as the close button does, with 255, the trace's exit line and the screenshot.
TEST_F(WindowDesktop, AnotherClientTakingTheWindowAwayEndsAsClosingDoes) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb", "xdotool");
  for (const char* command : {"windowclose", "windowkill"}) {
    XServer server(1024, 768);
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string trace = std::string(command) + ".trace";
    const std::string screenshot = std::string(command) + ".png";
    harness::XProgram program(
        {APPLYFORM_BINARY, "--window", "--trace", trace, "--screenshot", screenshot}, server.Name(),
        Dir().string());
    const auto window = server.WaitForWindow(Title);
    ASSERT_TRUE(window) << command;
    server.PressKey(*window, "Right");
    const console::RgbImage moved = testsupport::HeadlessPicture(Dir(), "Right");
    ASSERT_EQ(testsupport::WaitForPicture(server, *window, moved), "") << command;
    const std::string xdotool = "DISPLAY=" + server.Name() + " xdotool " + command + " " +
                                std::to_string(*window) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(xdotool.c_str()), 0) << xdotool;
    ASSERT_TRUE(program.WaitForExit()) << command;
    EXPECT_EQ(program.ExitCode(), 255) << command;
    const std::string last = LastLine(Dir() / trace);
    EXPECT_EQ(last.substr(last.find(' ') + 1), "exit 255") << command;
    const console::RgbImage written =
        testsupport::ReadPng(Dir() / screenshot, testsupport::PngStorage::Rgb8);
    // The last screen, as Ctrl-Break leaves it after the same key.
    const console::RgbImage expected = testsupport::HeadlessPicture(Dir(), "Right Ctrl-Break");
    EXPECT_TRUE(written.rgb == expected.rgb) << command << ": not the screen Ctrl-Break leaves";
  }
}

}  // namespace
}  // namespace applyform
