// Build-time tool: applyform's desktop icon, the face on its main menu screen drawn as the
// VGA shows it. Usage: applyform_icon OUT.png SIZE
#include <cstdio>
#include <cstdlib>

#include "console/export/vga_render.h"
#include "console/text_screen.h"
#include "icon_picture.h"
#include "screens/catalogue.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: applyform_icon OUT.png SIZE\n");
    return 2;
  }
  const int sizePx = std::atoi(argv[2]);
  const console::RgbImage menu =
      console::RenderTextCells(screens::MainMenuScreen.bytes, console::ScreenRows);
  const icons::Picture screen{menu.widthPx, menu.heightPx, menu.rgb};
  // The face in its hair: columns 48-71, rows 3-16 of the screen (VGA pixels are square).
  const icons::Picture icon = icons::CutSquare(screen, 424, 36, 220, 220, sizePx);
  if (!icons::WritePng(argv[1], icon)) {
    std::fprintf(stderr, "applyform_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
