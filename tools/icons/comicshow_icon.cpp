// Build-time tool: comicshow's desktop icon, the house of its title card as the show draws
// it. Usage: comicshow_icon OUT.png SIZE
#include <cstdio>
#include <cstdlib>

#include "comicshow/headless/headless_backend.h"
#include "comicshow/machine/machine.h"
#include "comicshow/show.h"
#include "icon_picture.h"

int main(int argc, char** argv) {
  using namespace comicshow;
  if (argc != 3) {
    std::fprintf(stderr, "usage: comicshow_icon OUT.png SIZE\n");
    return 2;
  }
  const int sizePx = std::atoi(argv[2]);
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
    return 1;
  }
  // The house under its roof, on its ground: 360 x 250 EGA pixels, which an EGA monitor
  // shows about square (its pixels are 1.37 times as tall as wide).
  const icons::Picture icon = icons::CutSquare(title, 90, 100, 360, 250, sizePx);
  if (!icons::WritePng(argv[1], icon)) {
    std::fprintf(stderr, "comicshow_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
