// Build-time tool: comicshow's desktop icon, the house of its title card as the show draws
// it. Usage: comicshow_icon OUT.png SIZE
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "comicshow/headless/headless_backend.h"
#include "comicshow/machine/machine.h"
#include "comicshow/show.h"
#include "tools/icons/icon_picture.h"

namespace {

// The title card as it stands once complete.
class TitleTaker final : public comicshow::MachineObserver {
 public:
  explicit TitleTaker(icons::Picture& title) : title_(title) {}
  void ScreenDone(std::string_view name, const comicshow::Screen& screen) override {
    if (name != "title") return;
    for (int y = 0; y < comicshow::ScreenHeight; ++y) {
      for (int x = 0; x < comicshow::ScreenWidth; ++x) {
        const comicshow::Rgb rgb = screen.PixelRgb(x, y);
        title_.rgb.insert(title_.rgb.end(), {rgb.red, rgb.green, rgb.blue});
      }
    }
  }
  int AtEnd(int exitCode) override { return exitCode; }

 private:
  icons::Picture& title_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace comicshow;
  if (argc != 3) {
    std::fprintf(stderr, "usage: comicshow_icon OUT.png SIZE\n");
    return 2;
  }
  const int sizePx = std::atoi(argv[2]);
  icons::Picture title{ScreenWidth, ScreenHeight, {}};
  HeadlessBackend backend(HeadlessSettings{});
  TitleTaker taker(title);
  Machine machine(backend, nullptr, &taker);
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
