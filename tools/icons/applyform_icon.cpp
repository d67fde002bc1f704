// Build-time tool: applyform's icon, the face on its main menu screen drawn as the VGA shows
// it, as a PNG for the desktop entry or as a header for the window.
// Usage: applyform_icon OUT.png SIZE | applyform_icon --header OUT.h SIZE NAME NAMESPACE
#include "console/export/vga_render.h"
#include "console/text_screen.h"
#include "screens/catalogue.h"
#include "tools/icons/icon_picture.h"

namespace {

icons::Picture CutFace(int sizePx) {
  const console::RgbImage menu =
      console::RenderTextCells(screens::MainMenuScreen.bytes, console::ScreenRows);
  const icons::Picture screen{menu.widthPx, menu.heightPx, menu.rgb};
  // The face in its hair: columns 48-71, rows 3-16 of the screen (VGA pixels are square).
  return icons::CutSquare(screen, 424, 36, 220, 220, sizePx);
}

}  // namespace

int main(int argc, char** argv) {
  return icons::WriteIconFromCommandLine(
      argc, argv, "applyform_icon OUT.png SIZE | --header OUT.h SIZE NAME NAMESPACE", CutFace);
}
