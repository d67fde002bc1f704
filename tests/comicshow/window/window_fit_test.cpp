// The size the window opens at for the room a desktop leaves it.
#include "comicshow/window/window_fit.h"

#include <gtest/gtest.h>

#include <string>

namespace comicshow {
namespace {

TEST(WindowFit, TheUsualSizeElseAWholeFactorElseTheLargest4To3) {
  const struct {
    WindowRoom room;
    WindowSize size;
  } cases[] = {
      {{1918, 1054}, {960, 720}},  // 1920x1080 less openbox's frame
      {{960, 720}, {960, 720}},    // just fits
      {{1022, 575}, {640, 480}},   // 1024x600 less the frame: the picture once
      {{1400, 1000}, {960, 720}},  // not twice: the usual size is larger than once
      {{959, 2000}, {640, 480}},   // one pixel too narrow
      {{600, 450}, {600, 450}},    // less than the picture: 4:3 as large as fits
      {{635, 300}, {400, 300}},    // wide and low: the height decides
      {{100, 80}, {320, 240}},     // never below the window's least size
  };
  for (const auto& c : cases) {
    const WindowSize got = OpeningWindowSize(c.room);
    const std::string room = std::to_string(c.room.width) + "x" + std::to_string(c.room.height);
    EXPECT_EQ(got.width, c.size.width) << room;
    EXPECT_EQ(got.height, c.size.height) << room;
  }
}

}  // namespace
}  // namespace comicshow
