// comicshow's window on a person's desktop: the size it opens at on small and large screens
// under a window manager, its icon and title, and the end when another client takes the
// window away.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "comicshow/machine/machine.h"
#include "harness/x_session.h"
#include "tests/support/files.h"
#include "tests/support/png_reader.h"
#include "tests/support/required.h"
#include "tests/support/window_icon.h"

namespace comicshow {
namespace {

using harness::XServer;

constexpr const char* Title = "Vantornet comic show";

// Waits until the window's area has this size; the size it last had.
std::pair<int, int> WaitForSize(XServer& server, harness::XWindowId window, int width, int height) {
  console::RgbImage shown;
  for (int tries = 0; tries < 500; ++tries) {
    shown = server.Capture(window);
    if (shown.widthPx == width && shown.heightPx == height) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {shown.widthPx, shown.heightPx};
}

struct ScreenCase {
  int screenWidth, screenHeight;
  int windowWidth, windowHeight;
};

// Under openbox the whole window, title bar and frame included, lies on the screen; where
// 960x720 fits it is kept; Alt+Enter and back come back to the size it opened at.
TEST(WindowDesktop, OpensWhollyOnTheScreenAtTheSizeThatFits) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb", "openbox");
  const ScreenCase cases[] = {
      {1024, 600, 640, 480},   // a netbook: 960x720 would not fit, the picture once does
      {1920, 1080, 960, 720},  // the size it has always opened at
  };
  const auto directory = testsupport::ScratchDirectory("desktop");
  for (const ScreenCase& c : cases) {
    const std::string screen = std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight);
    XServer server(c.screenWidth, c.screenHeight);
    ASSERT_TRUE(server.Running()) << server.Error();
    ASSERT_TRUE(server.StartWindowManager()) << server.Error();
    harness::XProgram program({COMICSHOW_BINARY}, server.Name(), directory.string());
    const auto window = server.WaitForWindow(Title);
    ASSERT_TRUE(window) << screen << ": no window";
    EXPECT_EQ(WaitForSize(server, *window, c.windowWidth, c.windowHeight),
              std::pair(c.windowWidth, c.windowHeight))
        << screen;
    const XServer::Rect outer = server.OnScreen(*window);
    EXPECT_GT(outer.height, c.windowHeight) << screen << ": no title bar round the window";
    EXPECT_GE(outer.x, 0) << screen;
    EXPECT_GE(outer.y, 0) << screen;
    EXPECT_LE(outer.x + outer.width, c.screenWidth) << screen;
    EXPECT_LE(outer.y + outer.height, c.screenHeight) << screen;

    server.PressKey(*window, "Return", {"Alt_L"});
    EXPECT_EQ(WaitForSize(server, *window, c.screenWidth, c.screenHeight),
              std::pair(c.screenWidth, c.screenHeight))
        << screen << ": full screen";
    server.PressKey(*window, "Return", {"Alt_L"});
    EXPECT_EQ(WaitForSize(server, *window, c.windowWidth, c.windowHeight),
              std::pair(c.windowWidth, c.windowHeight))
        << screen << ": back from full screen";
  }
}

// The icon is the desktop entry's picture, 128 pixels square, opaque.
TEST(WindowDesktop, CarriesTheDesktopEntrysIconAndATitle) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb");
  const auto directory = testsupport::ScratchDirectory("desktop-icon");
  const std::string tool =
      std::string(COMICSHOW_ICON_BINARY) + " " + (directory / "icon.png").string() + " 128";
  ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
  const console::RgbImage icon =
      testsupport::ReadPng(directory / "icon.png", testsupport::PngStorage::Rgb8);
  ASSERT_EQ(icon.widthPx, 128);
  XServer server(1280, 1024);
  ASSERT_TRUE(server.Running()) << server.Error();
  harness::XProgram program({COMICSHOW_BINARY}, server.Name(), directory.string());
  const auto window = server.WaitForWindow(Title);
  ASSERT_TRUE(window) << "no window titled " << Title;
  const std::vector<long> property = server.Cardinals(*window, "_NET_WM_ICON");
  EXPECT_EQ(testsupport::IconPixelsDiffering(property, icon), 0);
  EXPECT_NE(icon.At(2, 2), icon.At(64, 64));  // the house, not a blank square
}

// xdotool windowclose destroys the window, windowkill kills its connection: either ends the
// show as closing the window does, with 3 and the trace's exit line.
TEST(WindowDesktop, AnotherClientTakingTheWindowAwayEndsAsClosingDoes) {
  TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb", "xdotool");
  for (const char* command : {"windowclose", "windowkill"}) {
    const auto directory = testsupport::ScratchDirectory(command);
    XServer server(1024, 768);
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string trace = (directory / "trace.txt").string();
    harness::XProgram program({COMICSHOW_BINARY, "--trace", trace}, server.Name(),
                              directory.string());
    const auto window = server.WaitForWindow(Title);
    ASSERT_TRUE(window) << command;
    const std::string xdotool = "DISPLAY=" + server.Name() + " xdotool " + command + " " +
                                std::to_string(*window) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(xdotool.c_str()), 0) << xdotool;
    ASSERT_TRUE(program.WaitForExit()) << command;
    EXPECT_EQ(program.ExitCode(), ExitWindowClosed) << command;
    const std::vector<std::string> lines = testsupport::ReadLines(trace);
    ASSERT_FALSE(lines.empty()) << command;
    EXPECT_EQ(lines.back().substr(lines.back().find(' ') + 1), "exit 3") << command;
  }
}

}  // namespace
}  // namespace comicshow
