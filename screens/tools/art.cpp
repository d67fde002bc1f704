#include "screens/tools/art.h"

namespace screens::art {

namespace {

// Rough stone: dark grey blocks and shades on black, broken by mortar lines.
void StoneWall(Canvas& canvas, int fromRow, int toRow) {
  for (int row = fromRow; row <= toRow; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const double n = Noise(column, row, 7);
      std::uint8_t character = n < 0.25  ? LightShade
                               : n < 0.5 ? MediumShade
                               : n < 0.7 ? DarkShade
                                         : FullBlock;
      if ((row + (column / 9) % 2 * 2) % 4 == 0) character = LowerHalf;
      canvas.Put(column, row, character, Attr(8, 0));
    }
  }
}

}  // namespace

void DrawMainMenuArt(Canvas& canvas) {
  StoneWall(canvas, 3, 25);
  canvas.Fill(4, 6, 36, 6, LowerHalf, Attr(7, 0));
  canvas.Fill(4, 7, 36, 11, ' ', 0x70);
  canvas.Fill(4, 12, 36, 12, UpperHalf, Attr(7, 0));
  canvas.Text(5, 7, "Hey sysop, lonely out there?", 0x70);
  canvas.Text(5, 8, "Join Vantornet and talk with", 0x70);
  canvas.Text(5, 9, "me and my friends every night,", 0x70);
  canvas.Text(5, 10, "for no more than a poll or an", 0x70);
  canvas.Text(5, 11, "e-mail costs you. Apply now! ;)", 0x70);
  canvas.Put(37, 7, FullBlock, 0x07);
  canvas.Put(38, 7, UpperHalf, 0x07);
}

void DrawFormArt(Canvas& canvas) {
  canvas.Fill(1, 1, 37, 4, FullBlock, Attr(15, 0));
  canvas.Fill(38, 1, 80, 4, FullBlock, Attr(8, 0));
  canvas.Fill(1, 1, 1, 24, MediumShade, Attr(8, 0));
  canvas.Fill(80, 1, 80, 24, MediumShade, Attr(8, 0));
  canvas.Fill(43, 5, 79, 24, FullBlock, Attr(12, 0));
  canvas.Fill(1, 25, 80, 25, LowerHalf, Attr(8, 0));
}

void DrawEssayArt(Canvas& canvas) {
  canvas.Fill(1, 1, 80, 8, MediumShade, Attr(9, 1));
  canvas.Fill(1, 9, 80, 9, ' ', 0x07);
  canvas.Fill(1, 10, 1, 24, MediumShade, Attr(8, 0));
  canvas.Fill(80, 10, 80, 24, MediumShade, Attr(8, 0));
  canvas.Fill(2, 10, 2, 24, ' ', 0x07);
  canvas.Fill(79, 10, 79, 24, ' ', 0x07);
  canvas.Fill(1, 25, 80, 25, LowerHalf, Attr(8, 0));
  canvas.Put(1, 25, FullBlock, Attr(8, 0));
  canvas.Put(80, 25, FullBlock, Attr(8, 0));
}

void DrawViewerHeaderArt(Canvas& canvas) {
  canvas.Fill(1, 1, 80, 2, MediumShade, Attr(9, 1));
  canvas.Fill(1, 3, 80, 5, FullBlock, Attr(7, 0));
  canvas.Text(79, 1, ArtistTag, 0x01);
}

void DrawExitArt(Canvas& canvas) {
  canvas.Fill(7, 4, 70, 7, DarkShade, Attr(9, 1));
  canvas.Fill(7, 8, 70, 11, FullBlock, Attr(15, 7));
}

void DrawNewsLogo(Canvas& canvas) {
  canvas.Fill(1, 1, 80, 4, MediumShade, Attr(11, 3));
  canvas.Fill(1, 5, 4, 16, MediumShade, Attr(9, 1));
  canvas.Fill(77, 5, 80, 16, MediumShade, Attr(9, 1));
  canvas.Fill(12, 5, 68, 8, FullBlock, Attr(15, 0));
  canvas.Fill(12, 9, 68, 12, LightShade, Attr(9, 1));
}

}  // namespace screens::art
