// The size the show's window opens at on a given desktop.
#pragma once

namespace comicshow {

// Room on the desktop for the window's own area: the work area less the window manager's
// frame round it.
struct WindowRoom {
  int width = 0;
  int height = 0;
};

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// 960x720 (the 640x350 picture at 4:3, half as large again) where it fits; else the
// largest whole multiple of 640x480 that does, else the largest 4:3 size that does (no
// smaller than the window's least size, 320x240).
WindowSize OpeningWindowSize(WindowRoom room);

}  // namespace comicshow
