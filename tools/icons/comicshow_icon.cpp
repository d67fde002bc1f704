// Build-time tool: comicshow's icon, the house of its title card as the show draws it, as a
// PNG for the desktop entry or as a header for the window.
// Usage: comicshow_icon OUT.png SIZE | comicshow_icon --header OUT.h SIZE NAME NAMESPACE
#include <cstdio>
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

icons::Picture CutHouse(int sizePx) {
  using namespace comicshow;
  icons::Picture title{ScreenWidth, ScreenHeight, {}};
  HeadlessBackend backend(HeadlessSettings{});
  TitleTaker taker(title);
  Machine machine(backend, nullptr, &taker);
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
