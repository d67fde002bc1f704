// Desktop icons cut from the programs' own pictures at build time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace icons {

struct Picture {
  int widthPx = 0;
  int heightPx = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row after row from the top
};

// The region (x, y, width, height) of `source` scaled to sizePx x sizePx, each output pixel
// the area-weighted mean of the source pixels under it, so thin lines fade rather than
// vanish.
Picture CutSquare(const Picture& source, int x, int y, int width, int height, int sizePx);

// An 8-bit RGB PNG; false when it cannot be written.
bool WritePng(const std::string& path, const Picture& picture);

// A C++ header that carries the picture's pixels into a program, for the icon its window
// shows: `NAME` as an array of RGB bytes and `NAMESizePx`, in namespace `space`.
bool WriteHeader(const std::string& path, const Picture& picture, const std::string& name,
                 const std::string& space);

// The tools' command line: OUT.png SIZE, or --header OUT.h SIZE NAME NAMESPACE. Writes the
// picture `cut` makes at SIZE; the exit code.
int WriteIconFromCommandLine(int argc, char** argv, const char* usage, Picture (*cut)(int sizePx));

}  // namespace icons
