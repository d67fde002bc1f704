// Build-time tool: comicshow's icon, the house of its title card as the show draws it, as a
// PNG for the desktop entry or as a header for the window.
// Usage: comicshow_icon OUT.png SIZE | comicshow_icon --header OUT.h SIZE NAME NAMESPACE
#include <cstdio>

#include "comicshow/headless/headless_backend.h"
#include "comicshow/machine/machine.h"
#include "comicshow/show.h"
#include "icon_picture.h"

namespace {

icons::Picture CutHouse(int sizePx) {
  using namespace comicshow;
  icons::Picture title{ScreenWidth, ScreenHeight, {}};
  HeadlessBackend backend(HeadlessSettings{});
  backend.onMoment = [&title](ShowMoment moment, const Screen& screen) {
    if (moment != ShowMoment::ToneLoopLeft) return;
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        const Rgb rgb = screen.PixelRgb(x, y);
        title.rgb.insert(title.rgb.end(), {rgb.red, rgb.green, rgb.blue});
      }
    }
  };
  Machine machine(backend, nullptr);
  PlayShow(machine);
  if (title.rgb.empty()) {
    std::fprintf(stderr, "comicshow_icon: the show never left its title card\n");
    return {};
  }
  // The house under its roof, on its ground: 360 x 250 EGA pixels, which an EGA monitor
  // shows about square (its pixels are 1.37 times as tall as wide).
  return icons::CutSquare(title, 90, 100, 360, 250, sizePx);
}

}  // namespace

int main(int argc, char** argv) {
  return icons::WriteIconFromCommandLine(
      argc, argv, "comicshow_icon OUT.png SIZE | --header OUT.h SIZE NAME NAMESPACE", CutHouse);
}
