// The pictures. Everything is composed on the half-cell pixel grid of a Canvas (x 0-79, y 0
// to 2*rows-1; cell row r holds pixels y = 2r-2 and 2r-1) and then refined cell by cell with
// the three shades for texture and in-between tones.
#include "screens/tools/art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace screens::art {

namespace {

struct CellLook {
  std::uint8_t character;
  std::uint8_t attribute;
};

CellLook Solid(int colour) {
  return colour < 8 ? CellLook{' ', Attr(7, colour)} : CellLook{FullBlock, Attr(colour, 0)};
}

// A tone between two colours: level 0 is all `from`, 4 all `to`, 1-3 the light, medium and
// dark shade of `to` over `from`. A background must be 0-7, so when `from` is bright the
// pair is turned round; two bright colours dim `from` to its dark partner.
CellLook Mix(int from, int to, int level) {
  level = std::clamp(level, 0, 4);
  if (level == 0) return Solid(from);
  if (level == 4) return Solid(to);
  constexpr std::array<std::uint8_t, 3> shades{LightShade, MediumShade, DarkShade};
  if (from < 8) return {shades[static_cast<std::size_t>(level - 1)], Attr(to, from)};
  if (to < 8) return {shades[static_cast<std::size_t>(3 - level)], Attr(from, to)};
  return {shades[static_cast<std::size_t>(level - 1)], Attr(to, DimColour(from))};
}

void PutLook(Canvas& canvas, int column, int row, CellLook look) {
  canvas.Put(column, row, look.character, look.attribute);
}

// The colour a cell shows in its upper or lower half, for cells drawn solid or in halves.
int ShownColour(const Canvas& canvas, int column, int row, bool upper) {
  const std::uint8_t character = canvas.CharacterAt(column, row);
  const std::uint8_t attribute = canvas.AttributeAt(column, row);
  const int fg = attribute & 0x0F, bg = (attribute >> 4) & 7;
  switch (character) {
    case FullBlock:
      return fg;
    case UpperHalf:
      return upper ? fg : bg;
    case LowerHalf:
      return upper ? bg : fg;
    case DarkShade:
      return fg;
    default:
      return bg;
  }
}

using PixelTest = std::function<bool(int x, int y)>;

// Fills a shape: cells wholly inside get the interior look (shades and all), cells on the
// edge get a half block in the edge colour over whatever lies behind.
void FillShape(Canvas& canvas, const PixelTest& inside,
               const std::function<CellLook(int column, int row)>& interior,
               const std::function<int(int x, int y)>& edgeColour) {
  for (int row = 1; row <= canvas.Rows(); ++row) {
    for (int column = 1; column <= 80; ++column) {
      const int x = column - 1, y = (row - 1) * 2;
      const bool top = inside(x, y), bottom = inside(x, y + 1);
      if (top && bottom) {
        PutLook(canvas, column, row, interior(column, row));
      } else if (top) {
        canvas.SetPixel(x, y, edgeColour(x, y));
      } else if (bottom) {
        canvas.SetPixel(x, y + 1, edgeColour(x, y + 1));
      }
    }
  }
  canvas.CommitPixels();
}

PixelTest Union(std::vector<PixelTest> parts) {
  return [parts = std::move(parts)](int x, int y) {
    return std::any_of(parts.begin(), parts.end(), [&](const PixelTest& p) { return p(x, y); });
  };
}

// Turns the cells of a region that show one solid colour into a shade towards another.
void ShadeRegion(Canvas& canvas, int fromColumn, int fromRow, int toColumn, int toRow, int colour,
                 int towards, const std::function<int(int column, int row)>& level) {
  for (int row = fromRow; row <= toRow; ++row) {
    for (int column = fromColumn; column <= toColumn; ++column) {
      if (column < 1 || column > 80 || row < 1 || row > canvas.Rows()) continue;
      if (ShownColour(canvas, column, row, true) != colour ||
          ShownColour(canvas, column, row, false) != colour) {
        continue;
      }
      const int l = level(column, row);
      if (l > 0) PutLook(canvas, column, row, Mix(colour, towards, l));
    }
  }
}

// ---- letters ----------------------------------------------------------------------------

// Two alphabets for the network's name, drawn for this release: a heavy one of 6x7 and a
// small one, 5 high and mostly 3 wide, for the narrow logo of the form pages.
struct Alphabet {
  int width, height;
  std::string_view (*rows)(char letter);
};

std::string_view HeavyRows(char letter) {
  switch (letter) {
    case 'V':
      return "##..##"
             "##..##"
             "##..##"
             "##..##"
             "##..##"
             ".####."
             "..##..";
    case 'A':
      return ".####."
             "##..##"
             "##..##"
             "######"
             "##..##"
             "##..##"
             "##..##";
    case 'N':
      return "##..##"
             "###.##"
             "######"
             "##.###"
             "##..##"
             "##..##"
             "##..##";
    case 'T':
      return "######"
             "######"
             "..##.."
             "..##.."
             "..##.."
             "..##.."
             "..##..";
    case 'O':
      return ".####."
             "##..##"
             "##..##"
             "##..##"
             "##..##"
             "##..##"
             ".####.";
    case 'R':
      return "#####."
             "##..##"
             "##..##"
             "#####."
             "##.##."
             "##..##"
             "##..##";
    case 'E':
      return "######"
             "##...."
             "##...."
             "#####."
             "##...."
             "##...."
             "######";
    default:
      return "";
  }
}

std::string_view SmallRows(char letter) {
  switch (letter) {
    case 'V':
      return "#.#"
             "#.#"
             "#.#"
             "#.#"
             "#.#"
             ".#.";
    case 'A':
      return ".#."
             "#.#"
             "#.#"
             "###"
             "#.#"
             "#.#";
    case 'N':
      return "#..#"
             "##.#"
             "#.##"
             "#..#"
             "#..#"
             "#..#";
    case 'T':
      return "###"
             ".#."
             ".#."
             ".#."
             ".#."
             ".#.";
    case 'O':
      return "o#o"
             "#.#"
             "#.#"
             "#.#"
             "#.#"
             "o#o";
    case 'R':
      return "##."
             "#.#"
             "#.#"
             "##."
             "#.#"
             "#.#";
    case 'E':
      return "###"
             "#.."
             "##."
             "#.."
             "#.."
             "###";
    default:
      return "";
  }
}

// The word in the small letters at their own size, one pixel apart: 'o' marks the rounded
// corner of a letter, drawn in light grey. Gives 0 outside the letters, 1 in a stroke, 2 on a
// corner.
std::function<int(int, int)> SmallWord(std::string_view word, int x0, int y0) {
  return [=](int x, int y) {
    if (y < y0 || y >= y0 + 6) return 0;
    int left = x0;
    for (char letter : word) {
      const std::string_view rows = SmallRows(letter);
      const int width = static_cast<int>(rows.size()) / 6;
      if (x >= left && x < left + width) {
        const char c = rows[static_cast<std::size_t>((y - y0) * width + (x - left))];
        return c == '#' ? 1 : c == 'o' ? 2 : 0;
      }
      left += width + 1;
    }
    return 0;
  };
}

// A lighter 5x7 alphabet with one-pixel strokes, for letters only five pixels wide.
std::string_view NarrowRows(char letter) {
  switch (letter) {
    case 'V':
      return "#...#"
             "#...#"
             "#...#"
             "#...#"
             ".#.#."
             ".#.#."
             "..#..";
    case 'A':
      return ".###."
             "#...#"
             "#...#"
             "#####"
             "#...#"
             "#...#"
             "#...#";
    case 'N':
      return "#...#"
             "##..#"
             "#.#.#"
             "#..##"
             "#...#"
             "#...#"
             "#...#";
    case 'T':
      return "#####"
             "..#.."
             "..#.."
             "..#.."
             "..#.."
             "..#.."
             "..#..";
    case 'O':
      return ".###."
             "#...#"
             "#...#"
             "#...#"
             "#...#"
             "#...#"
             ".###.";
    case 'R':
      return "####."
             "#...#"
             "#...#"
             "####."
             "#.#.."
             "#..#."
             "#...#";
    case 'E':
      return "#####"
             "#...."
             "#...."
             "####."
             "#...."
             "#...."
             "#####";
    default:
      return "";
  }
}

constexpr Alphabet Narrow{5, 7, &NarrowRows};
constexpr Alphabet Heavy{6, 7, &HeavyRows};

// The word in letters of widthPx x heightPx pixels, gapPx apart, from (x0, y0).
PixelTest Word(std::string_view word, int x0, int y0, int widthPx, int heightPx, int gapPx,
               const Alphabet& alphabet = Heavy) {
  return [=, &alphabet](int x, int y) {
    if (y < y0 || y >= y0 + heightPx || x < x0) return false;
    const int pitch = widthPx + gapPx;
    const auto index = static_cast<std::size_t>((x - x0) / pitch);
    const int u = (x - x0) % pitch;
    if (index >= word.size() || u >= widthPx) return false;
    // Scaled so that the first and last pixel of the glyph always land: no stroke is lost.
    const auto scale = [](int at, int from, int to) {
      return from <= 1 ? 0 : (at * (to - 1) + (from - 1) / 2) / (from - 1);
    };
    const int gx = scale(u, widthPx, alphabet.width);
    const int gy = scale(y - y0, heightPx, alphabet.height);
    const std::string_view rows = alphabet.rows(word[index]);
    const auto at = static_cast<std::size_t>(gy * alphabet.width + gx);
    return at < rows.size() && rows[at] == '#';
  };
}

// ---- pixel pictures ----------------------------------------------------------------------

// A picture drawn pixel by pixel: one string per pixel row, one hexadecimal colour digit per
// pixel, '.' for a pixel that leaves what lies beneath.
using PixelRows = std::vector<std::string>;

void DrawPixels(Canvas& canvas, int x0, int y0, const PixelRows& rows) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      const char c = rows[r][i];
      const int colour = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (colour >= 0) canvas.SetPixel(x0 + static_cast<int>(i), y0 + static_cast<int>(r), colour);
    }
  }
  canvas.CommitPixels();
}

// A symmetric picture from its left half, the last pixel of each row being the middle one.
PixelRows Mirrored(const std::vector<std::string_view>& halves) {
  PixelRows rows;
  for (std::string_view half : halves) {
    std::string row(half);
    for (std::size_t i = half.size() - 1; i-- > 0;) row += half[i];
    rows.push_back(row);
  }
  return rows;
}

// ---- stone -----------------------------------------------------------------------------

// Courses of rough stones in dark grey on black: each course 5-7 pixels high, stones of
// uneven length, the joints black. Inside a stone the noise picks full block or shades.
void StoneWall(Canvas& canvas, int fromRow, int toRow, int seed) {
  const int y0 = (fromRow - 1) * 2, y1 = toRow * 2 - 1;
  std::vector<int> courseTop;
  for (int y = y0, i = 0; y <= y1; ++i) {
    courseTop.push_back(y);
    y += 5 + static_cast<int>(Noise(i, 0, seed) * 3);
  }
  // Where a pixel lies in its stone: -1 in a joint, else 0 at the stone's top edge to 1 at
  // its bottom edge, plus 1 more near its right-hand end (the side turned from the light).
  auto place = [&](int x, int y) -> double {
    if (y < y0 || y > y1) return -1;
    std::size_t course = 0;
    while (course + 1 < courseTop.size() && courseTop[course + 1] <= y) ++course;
    const int top = courseTop[course];
    const int bottom = course + 1 < courseTop.size() ? courseTop[course + 1] - 1 : y1 + 1;
    if (y == top) return -1;  // bed joint
    // Head joints at uneven places, shifted from course to course.
    int start = -static_cast<int>(Noise(static_cast<int>(course), 1, seed) * 8);
    for (int k = 0; start < 80; ++k) {
      const int length = 7 + static_cast<int>(Noise(static_cast<int>(course), k + 2, seed) * 9);
      if (x == start + length) return -1;
      if (x > start && x < start + length) {
        // Knock the corners off so the stones look rough.
        const bool nearStart = x - start <= 1, nearEnd = start + length - x <= 1;
        if ((nearStart || nearEnd) && (y == top + 1 || y == bottom) &&
            Noise(x, y, seed + 9) < 0.7) {
          return -1;
        }
        const double down = static_cast<double>(y - top - 1) / std::max(1, bottom - top - 1);
        return down + (start + length - x <= 2 ? 1.0 : 0.0);
      }
      start += length;
    }
    return 0;
  };
  FillShape(
      canvas, [&](int x, int y) { return place(x, y) >= 0; },
      [&](int column, int row) {
        // Lit from above: full dark grey over most of a stone, the dark shade on its lower
        // part and the medium and light shades where it turns away at its right-hand end,
        // with a little grain.
        const double at =
            std::max(place(column - 1, (row - 1) * 2), 0.0) + 0.25 * Noise(column, row, seed + 3);
        if (at < 0.7) return CellLook{FullBlock, Attr(8, 0)};
        if (at < 1.1) return CellLook{DarkShade, Attr(8, 0)};
        if (at < 1.6) return CellLook{MediumShade, Attr(8, 0)};
        return CellLook{LightShade, Attr(8, 0)};
      },
      [](int, int) { return 8; });
}

}  // namespace

// ---- main menu ---------------------------------------------------------------------------

void DrawMainMenuArt(Canvas& canvas) {
  canvas.Fill(1, 3, 80, 25, ' ', 0x07);
  StoneWall(canvas, 3, 25, 11);

  // The woman, right half, x 36-79 from y 6 down, lit from the upper left like the stones:
  // long black hair parted left of the middle, in locks that catch the light in light grey on
  // the lit side and in dark grey on the far one, framing her face and falling behind her
  // shoulders to points; eyes level under arched brows, the nose drawn by its shadow, red
  // lips; a neck shadowed under the chin, round shoulders, bare arms creased where they meet
  // a light blue top with straps and a scoop neckline. At her chest a bunch of yellow blooms
  // with brown hearts, each ringed in dark green, their stems gathered in her left hand, the
  // thumb over them and the fingers creased brown, its forearm coming up across her from the
  // elbow.
  const PixelRows woman = {
      ".................80000000000................",  // y 6
      "...............700880007778000..............",  // y 7
      ".............7007700077000088000............",  // y 8
      "............700700007700000008800...........",  // y 9
      "...........70070000ccc778800008800..........",  // y 10
      "..........07007ccccccccc00880008800.........",  // y 11
      "..........70070ccccccccccc008000800.........",  // y 12
      "..........70070cc000ccccc000c600880.........",  // y 13
      ".........87007000ccccccccccc06000880........",  // y 14
      ".........7000700ccccccccccccc6000880........",  // y 15
      ".........70070000000ccccc00006000880........",  // y 16
      ".........700700cf00fcccccf00f6000088........",  // y 17
      ".........700700cc00cccc6cc00c6000088........",  // y 18
      ".........700700cccccccc6cccc66000088........",  // y 19
      ".........700700cccccccc6cccc66000088........",  // y 20
      "........0708000ccccc6cc66ccc660000808.......",  // y 21
      "........07080000ccccc666cccc600000808.......",  // y 22
      "........07080000cccccccccccc600000808.......",  // y 23
      "........700800000cc6444446c6000000088.......",  // y 24
      "........8008000000ccc444cc60000000088.......",  // y 25
      "........80800000000ccc6cc600000000088.......",  // y 26
      ".......0808000000006cccc66000000000880......",  // y 27
      ".......0808000000006666666000000000808......",  // y 28
      ".......800800000000ccccc66000000000808......",  // y 29
      ".......800800000000cccccc6000000000088......",  // y 30
      ".......80800000000ccccccc6c00000000088......",  // y 31
      ".....0800800000cccccccccc22e220000008080....",  // y 32
      ".....0800000cc99ccc22e2222eeee2cc0008080....",  // y 33
      ".....8000ccccc99cc22eeee2ee6ee2c2ccc0008....",  // y 34
      ".....80ccccccc99cc2ee6ee2ee6ee22e22ccc08....",  // y 35
      "...808cccccccc99cc2ee6ee2eeeee22ee2cccc080..",  // y 36
      "..088ccccccccc99cc2eeeee222e22ee6e22cccc800.",  // y 37
      "..80cccccccccc11ccc22e2eee2222eeee2cccccc00.",  // y 38
      ".088cccc61199999122222ee6ee222eee2216cccc000",  // y 39
      ".008cccc6999999992ee22ee6ee2ee6e22e26cccc000",  // y 40
      ".000ccc6c999999992eeaaaeee222eeeaeee26ccc000",  // y 41
      ".00.ccc6c9999999922aaaaaa2cccceaaae216ccc.00",  // y 42
      "..0.ccc6c9999999999a2222accccc622a2916ccc.0.",  // y 43
      "....ccc6c999999999999aaac666ccccc99916ccc...",  // y 44
      "....cccc6999999999999999cccc6cccccc16cccc...",  // y 45
      "....cccc69199991199999996666c6ccccccc66cc...",  // y 46
      "....ccccc691111999999999ccc6ccc66cccccc6c...",  // y 47
      "....ccccc69999999999999996692211666cccccc...",  // y 48
      "....ccccc6999999999999999299929911666ccccc..",  // y 49
  };
  // A rim of stone-grey round her hair so that it stands out from the dark joints of the wall.
  PixelRows rim = woman;
  for (std::size_t r = 0; r < woman.size(); ++r) {
    for (std::size_t i = 0; i < woman[r].size(); ++i) {
      if (woman[r][i] != '.') continue;
      bool nextToHair = false;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int di = -1; di <= 1; ++di) {
          const auto rr = static_cast<std::ptrdiff_t>(r) + dr,
                     ii = static_cast<std::ptrdiff_t>(i) + di;
          if (rr < 0 || ii < 0 || rr >= static_cast<std::ptrdiff_t>(woman.size()) ||
              ii >= static_cast<std::ptrdiff_t>(woman[r].size())) {
            continue;
          }
          const char c = woman[static_cast<std::size_t>(rr)][static_cast<std::size_t>(ii)];
          nextToHair = nextToHair || c == '0' || c == '8';
        }
      }
      if (nextToHair) rim[r][i] = '8';
    }
  }
  DrawPixels(canvas, 36, 6, rim);

  // The speech balloon on a black margin cut into the wall: half blocks along its top and
  // bottom edges, the corners left out so that it looks round, and its tail a wedge that
  // runs from the upper right corner out towards her.
  canvas.Fill(3, 5, 39, 13, ' ', 0x07);
  canvas.Fill(5, 6, 38, 6, LowerHalf, Attr(7, 0));
  canvas.Fill(4, 7, 35, 11, FullBlock, 0x07);
  canvas.Fill(5, 12, 35, 12, UpperHalf, Attr(7, 0));
  canvas.Put(36, 7, FullBlock, 0x07);
  canvas.Put(37, 7, UpperHalf, Attr(7, 0));
  canvas.Put(36, 8, UpperHalf, Attr(7, 0));
  canvas.Text(5, 7, "Hey sysop, lonely out there?", 0x70);
  canvas.Text(5, 8, "Join Vantornet and talk to me", 0x70);
  canvas.Text(5, 9, "and my friends every night,", 0x70);
  canvas.Text(5, 10, "all for the price of a poll", 0x70);
  canvas.Text(5, 11, "or an e-mail. Go on, apply!", 0x70);
}

// ---- form pages --------------------------------------------------------------------------

void DrawFormArt(Canvas& canvas) {
  canvas.Fill(1, 1, 80, 25, ' ', 0x07);

  // The name on a white cloud: letters six pixels high, light blue above and blue below,
  // a light grey shadow under each stroke and white between; the cloud's lumpy underside
  // on the lower half of row 4.
  const auto letters = SmallWord("VANTORNET", 0, 1);
  canvas.Paint([&](int x, int y) {
    if (x > 36 || y > 7) return -1;
    const int letter = letters(x, y);
    if (letter == 1) return y <= 3 ? 9 : 1;
    if (letter == 2) return 7;
    if (y == 7) {
      if (letters(x, 6) != 0) return 7;
      return Noise(x / 3, 7, 3) < 0.6 ? 15 : -1;
    }
    return 15;
  });
  canvas.CommitPixels();

  // The plate: dark grey, brushed, with a thin black frame line set in from its edge.
  canvas.Paint([](int x, int y) {
    if (x < 37 || y > 7) return -1;
    const bool frame =
        ((y == 1 || y == 6) && x >= 39 && x <= 78) || ((x == 39 || x == 78) && y >= 1 && y <= 6);
    return frame ? 0 : 8;
  });
  canvas.CommitPixels();
  for (int row = 2; row <= 3; ++row) {
    for (int column = 41; column <= 76; ++column) {
      const double n = Noise(column, row, 5);
      if (n < 0.25)
        canvas.Put(column, row, DarkShade, Attr(8, 0));
      else if (n < 0.3)
        canvas.Put(column, row, MediumShade, Attr(8, 0));
    }
  }

  // Borders.
  for (int row = 5; row <= 24; ++row) {
    const double n = Noise(1, row, 4);
    canvas.Put(1, row, n < 0.5 ? FullBlock : n < 0.8 ? DarkShade : MediumShade, Attr(8, 0));
    const double m = Noise(80, row, 4);
    canvas.Put(80, row, m < 0.5 ? FullBlock : m < 0.8 ? DarkShade : MediumShade, Attr(8, 0));
  }
  canvas.Fill(1, 25, 80, 25, LowerHalf, Attr(8, 0));

  // The face, a close-up at the right, x 42-78 and y 8-47: long hair in light blue with blue
  // strands parted in the middle and falling past the jaw, the eyes at half the height of the
  // head, a smile with the teeth on row 20, the chin over a shadowed neck.
  PixelRows face = Mirrored({
      "........99199999999",  // y 8
      "......9999199999999",  // y 9
      ".....99999199999999",  // y 10
      "....999999199999999",  // y 11
      "...9919999199991999",  // y 12
      "...9919999199991999",  // y 13
      "..99919999199991999",  // y 14
      "..99919999199991999",  // y 15
      ".999919999199991999",  // y 16
      ".999919999199991999",  // y 17
      ".999919999199991999",  // y 18
      ".9999199991999991cc",  // y 19
      ".99991999919991cccc",  // y 20
      ".9999199991991ccccc",  // y 21
      ".99991999ccc00000cc",  // y 22
      ".99991999cccccccccc",  // y 23
      ".99991999ccc666cccc",  // y 24
      ".99991999c000000ccc",  // y 25
      ".99991999ccf00fcccc",  // y 26
      ".99991999cc7007cccc",  // y 27
      ".99991999cccccccccc",  // y 28
      ".99991999cccccccccc",  // y 29
      ".99991999cccccccccc",  // y 30
      ".99991999cccccccccc",  // y 31
      ".99991999cccccccccc",  // y 32
      ".99991999ccccccc6cc",  // y 33
      "999991999cccccccc6c",  // y 34
      "9999919999ccccccccc",  // y 35
      "9999919999cccc0cccc",  // y 36
      "99999199999cccc0000",  // y 37
      "99999199999cccc0fff",  // y 38
      "999991999999cccc000",  // y 39
      "999991999999ccccc66",  // y 40
      "9999919999999cccccc",  // y 41
      "99999199999999ccccc",  // y 42
      "999991999999999cccc",  // y 43
      "9999919999999999ccc",  // y 44
      "9999919999999066666",  // y 45
      "99999199999990ccccc",  // y 46
      "99999199999990ccccc",  // y 47
  });
  // Light from the upper left: her left cheek and jaw turn brown.
  for (std::size_t r = 16; r <= 36; ++r) {
    const std::size_t last = face[r].find_last_of('c');
    if (last == std::string::npos) continue;
    face[r][last] = '6';
    if (r >= 21 && r <= 29) face[r][last - 1] = '6';
  }
  for (std::size_t r = 22; r <= 25; ++r) face[r][19] = '6';  // the shadow side of the nose
  DrawPixels(canvas, 42, 8, face);
  // Strands: blue shading running down the hair, deepest at its outer edges.
  ShadeRegion(canvas, 43, 5, 79, 24, 9, 1, [](int column, int row) {
    if (column <= 44 || column >= 77) return 2;
    const double n = Noise(column, 0, 21) + 0.3 * Noise(column, row, 22);
    return n < 0.25 ? 2 : n < 0.45 ? 1 : 0;
  });
}

// ---- essay page --------------------------------------------------------------------------

void DrawEssayArt(Canvas& canvas) {
  canvas.Fill(1, 1, 80, 25, ' ', 0x07);
  // A textured ground of blue: a gradient from blue at the top and bottom to light blue
  // behind the middle of the letters, through the three shades, with a grain of single
  // steps up and down.
  for (int row = 1; row <= 8; ++row) {
    constexpr int gradient[] = {1, 2, 3, 4, 4, 3, 2, 1};
    for (int column = 1; column <= 80; ++column) {
      const double n = Noise(column, row, 31);
      const int grain = n < 0.12 ? -1 : n > 0.88 ? 1 : 0;
      PutLook(canvas, column, row, Mix(1, 9, gradient[row - 1] + grain));
    }
  }
  const PixelTest letters = Word("VANTORNET", 5, 2, 7, 12, 1);
  // Drop shadow in black to lift the letters off the ground.
  canvas.Paint([&](int x, int y) { return letters(x - 1, y - 1) && !letters(x, y) ? 0 : -1; });
  canvas.CommitPixels();
  FillShape(
      canvas, letters,
      [](int column, int row) {
        if (row <= 4) return Solid(15);
        if (row == 5) return (column % 2) ? Mix(15, 7, 2) : Solid(15);
        if (row == 6) return Mix(15, 7, 3);
        return Solid(7);
      },
      [](int, int y) { return y < 9 ? 15 : 7; });

  canvas.Fill(1, 9, 80, 9, ' ', 0x07);
  for (int row = 10; row <= 24; ++row) {
    for (int column : {1, 80}) {
      const double n = Noise(column, row, 8);
      canvas.Put(column, row, n < 0.45 ? FullBlock : n < 0.8 ? DarkShade : MediumShade, Attr(8, 0));
    }
    canvas.Put(2, row, ' ', 0x07);
    canvas.Put(79, row, ' ', 0x07);
  }
  canvas.Fill(1, 25, 80, 25, LowerHalf, Attr(8, 0));
  canvas.Put(1, 25, FullBlock, Attr(8, 0));
  canvas.Put(80, 25, FullBlock, Attr(8, 0));
}

// ---- viewer header -----------------------------------------------------------------------

void DrawViewerHeaderArt(Canvas& canvas) {
  // Sky: light blue with blue shading, light grey breaking through.
  for (int row = 1; row <= 2; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const double n = Noise(column, row, 41);
      CellLook look = n < 0.45   ? Solid(9)
                      : n < 0.75 ? Mix(1, 9, 3)
                      : n < 0.9  ? Mix(1, 9, 2)
                                 : Mix(9, 7, 2);
      if (row == 2 && n > 0.93) look = Solid(7);
      // No grey breaks in the sky round its eyes, so that their whites stand clear.
      if (column >= 49 && column <= 65 && n >= 0.75) look = Mix(1, 9, 2);
      PutLook(canvas, column, row, look);
    }
  }
  // The wall top, lit from the upper left like the stones of the menu screen: a coping of long
  // stones whose upper faces catch the light in white up to the last pixel before a joint, the
  // black line of the shadow under its edge, then a course of light grey bricks, each darker at
  // its right-hand end.
  constexpr int copingJoints[] = {9, 27, 38, 75};
  constexpr int brickJoints[] = {4, 14, 23, 33, 42, 51, 61, 70};
  const auto isIn = [](const auto& joints, int x) {
    return std::find(std::begin(joints), std::end(joints), x) != std::end(joints);
  };
  canvas.Paint([&](int x, int y) {
    if (y < 4) return -1;
    if (y <= 5) {
      if (isIn(copingJoints, x)) return 0;
      return y == 4 && !isIn(copingJoints, x + 1) ? 15 : 7;
    }
    if (y == 6) return 0;
    return isIn(brickJoints, x) ? 0 : 7;
  });
  canvas.CommitPixels();
  // The brick ends beside the joints, in a light shade of dark grey (cell columns count
  // from 1, pixels from 0, so column x is the pixel left of the joint at x).
  for (int x : brickJoints) PutLook(canvas, x, 5, Mix(7, 8, 1));

  // The creature peeking over the wall, x 42-71, lit from the same side: two big round eyes on
  // the sky, light grey on the side away from the light and looking down at the page; a long
  // nose coming down between them to a bulb with a white glint that hangs over the coping,
  // brown on its far side and underneath, with its two nostrils; and its hands gripping the
  // coping, three knuckles of each standing up against the sky and three fingers curled down
  // over its edge, each brown on its far side and at its tip.
  const PixelRows creature = {
      "..........fff...fff...........",  // y 0
      ".........ffff7.ffff7..........",  // y 1
      "cc.cc.cc.f00f7cf00f7.cc.cc.cc.",  // y 2
      "ccccccccc.007cc6007..ccccccccc",  // y 3
      "cc6cc6cc6....cc6.....cc6cc6cc6",  // y 4
      "cc6cc6cc6...cccc6....cc6cc6cc6",  // y 5
      "cc6cc6cc6...cfcc6....cc6cc6cc6",  // y 6
      "66.66.66....cfcc6....66.66.66.",  // y 7
      "............c4c46.............",  // y 8
      ".............666..............",  // y 9
  };
  DrawPixels(canvas, 42, 0, creature);
  // The shadows that its fingers and nose throw down and to the right onto the bricks.
  for (int column : {45, 48, 51, 59, 60, 66, 69, 72}) {
    if (ShownColour(canvas, column, 5, true) == 7 && ShownColour(canvas, column, 5, false) == 7) {
      PutLook(canvas, column, 5, Mix(7, 8, 1));
    }
  }
  canvas.Text(79, 1, ArtistTag, 0x01);
}

// ---- exit screen -------------------------------------------------------------------------

void DrawExitArt(Canvas& canvas) {
  canvas.Fill(1, 1, 80, 13, ' ', 0x08);
  // Blue shade cells scattered above the logo.
  for (int row = 1; row <= 3; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row == 2 && column >= 10 && column <= 26) continue;
      const double n = Noise(column, row, 51);
      if (n < 0.06)
        canvas.Put(column, row, LightShade, Attr(1, 0));
      else if (n < 0.09)
        canvas.Put(column, row, MediumShade, Attr(1, 0));
    }
  }
  const PixelTest letters = Word("VANTORNET", 7, 6, 6, 14, 1);
  // Drips: runs of paint hanging from the letters' lower edges.
  const PixelTest drips = [&](int x, int y) {
    if (y < 18 || y > 25) return false;
    for (int top = y; top >= 16; --top) {
      if (letters(x, top)) {
        // Only from the foot of a stroke; about one stroke column in three runs.
        if (letters(x, top + 1)) return false;
        const double n = Noise(x, top, 61);
        const int length = n < 0.62 ? 0 : n < 0.8 ? 3 : n < 0.92 ? 5 : 7;
        return y - top <= length;
      }
    }
    return false;
  };
  // A dark grey shadow to the lower right lifts the letters off the black; the one-pixel
  // gaps between letters stay black so that the letters do not run together.
  canvas.Paint([&](int x, int y) {
    return letters(x - 1, y - 1) && !letters(x, y) && !letters(x + 1, y) && !drips(x, y) ? 8 : -1;
  });
  canvas.CommitPixels();
  const auto colourAt = [](int y) {
    if (y < 9) return 1;
    if (y < 12) return 9;
    if (y < 16) return 7;
    return 15;
  };
  FillShape(
      canvas, Union({letters, drips}),
      [&](int, int row) {
        switch (row) {
          case 4:
            return Solid(1);
          case 5:
            return Mix(1, 9, 2);
          case 6:
            return Solid(9);
          case 7:
            return Mix(9, 7, 2);
          case 8:
            return Solid(7);
          case 9:
            return Mix(7, 15, 2);
          default:
            return Solid(15);
        }
      },
      [&](int, int y) { return colourAt(y); });
  // Light grey glints on the white drips.
  ShadeRegion(canvas, 1, 11, 80, 13, 15, 7,
              [](int column, int) { return column % 3 == 0 ? 4 : 0; });
  for (int row = 1; row <= 13; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (canvas.CharacterAt(column, row) == ' ' && (canvas.AttributeAt(column, row) >> 4) == 0) {
        canvas.Put(column, row, ' ', 0x08);
      }
    }
  }
}

// ---- news logo ---------------------------------------------------------------------------

void DrawNewsLogo(Canvas& canvas) {
  // An arch: the band between two rounded rectangles, its crown across lines 1-4 and its
  // legs down both sides to line 16; cyan on the outside, then light cyan, light blue and
  // blue towards the inside.
  const auto roundedBox = [](double px, double py, double left, double top, double right,
                             double radius) {
    // Distance inside the box (open at the bottom), rounded at its two upper corners.
    const double cx = std::clamp(px, left + radius, right - radius);
    const double cy = std::max(py, top + radius);
    if (py < top + radius && (px < left + radius || px > right - radius)) {
      return radius - std::hypot(px - cx, py - cy);
    }
    return std::min({px - left, right - px, py - top});
  };
  const auto band = [&](int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    const double outer = roundedBox(px, py, 0, 0, 80, 18);
    const double inner = roundedBox(px, py, 10, 8, 70, 7);
    if (outer < 0 || inner > 0) return -1.0;
    return outer / (outer - inner);  // 0 at the outer edge, 1 at the inner
  };
  FillShape(
      canvas, [&](int x, int y) { return y < 32 && band(x, y) >= 0; },
      [&](int column, int row) {
        const double t = band(column - 1, (row - 1) * 2);
        if (t < 0.18) return Solid(3);
        if (t < 0.32) return Mix(3, 11, 2);
        if (t < 0.46) return Solid(11);
        if (t < 0.58) return Mix(11, 9, 2);
        if (t < 0.72) return Solid(9);
        if (t < 0.86) return Mix(9, 1, 2);
        return Mix(9, 1, 3);
      },
      [&](int x, int y) {
        const double t = band(x, y);
        return t < 0.32 ? 3 : t < 0.58 ? 11 : t < 0.86 ? 9 : 1;
      });
  // The name: white letters with light grey lower halves on lines 5-8.
  const PixelTest letters = Word("VANTORNET", 13, 8, 5, 8, 1, Narrow);
  FillShape(
      canvas, letters, [](int, int row) { return row <= 6 ? Solid(15) : Mix(15, 7, 3); },
      [](int, int y) { return y < 12 ? 15 : 7; });
  // Its reflection on lines 9-12, upside down as in still water a pixel below the letters:
  // light blue near them, then blue, broken into ripples further down where every other
  // pixel row is lost.
  canvas.Paint([&](int x, int y) {
    if (y < 17 || y >= 24 || !letters(x, 32 - y)) return -1;
    if (y < 19) return 9;
    if (y < 21) return 1;
    return y % 2 == 0 ? 1 : -1;
  });
  canvas.CommitPixels();
}

}  // namespace screens::art
