// The exported files, read back by readers that share no code with the writers: libvterm for
// the escape codes, libpng for the pictures, ansilove for the SAUCE record.
#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "applyform/export_screens.h"
#include "console/cga_palette.h"
#include "console/cp437.h"
#include "console/export/ansi_art.h"
#include "console/export/vga_font.h"
#include "console/export/vga_render.h"
#include "console/text_screen.h"
#include "screens/catalogue.h"
#include "tests/support/ansilove.h"
#include "tests/support/files.h"
#include "tests/support/png_reader.h"
#include "tests/support/required.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ReadPng;

// The screens are exported into a folder that does not exist yet, as --export-screens makes it.
class ExportTest : public testsupport::InTempDirectory {
 protected:
  void SetUp() override {
    InTempDirectory::SetUp();
    dir_ = Dir() / "screens";
  }
  fs::path dir_;
};

// A reader of ANSI art fed to a terminal emulator: every byte outside an escape sequence is a
// CP437 glyph, so it goes in as the UTF-8 of that glyph; the SAUCE trailer is not art.
std::string AnsiToUtf8(const std::string& ansi) {
  std::string out;
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(ansi[i]);
    if (byte == 0x1A) break;
    if (byte == 0x1B) {
      std::size_t end = i + 2;
      while (end < ansi.size() && !(ansi[end] >= 0x40 && ansi[end] <= 0x7E)) ++end;
      out.append(ansi, i, end - i + 1);
      i = end;
      continue;
    }
    console::AppendUtf8(out, console::Cp437Unicode[byte]);
  }
  return out;
}

TEST_F(ExportTest, EveryImageWritesItsBytesAnsiAndPicture) {
  ASSERT_EQ(applyform::ExportScreens(dir_), 0);
  const auto& pcColourOfAnsi = console::AnsiColourOfPcColour;
  for (const screens::StoredImage* image : screens::Catalogue()) {
    const std::string name(image->name);
    const std::string bin = testsupport::ReadBytes(dir_ / (name + ".bin"));
    ASSERT_EQ(bin, std::string(image->bytes.begin(), image->bytes.end())) << name;

    const std::string ansi = testsupport::ReadBytes(dir_ / (name + ".ans"));
    VTerm* vt = vterm_new(image->rows, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const std::string utf8 = AnsiToUtf8(ansi);
    vterm_input_write(vt, utf8.data(), utf8.size());
    int mismatches = 0;
    for (int row = 1; row <= image->rows && mismatches < 5; ++row) {
      for (int column = 1; column <= 80 && mismatches < 5; ++column) {
        const auto at = static_cast<std::size_t>(console::CellOffset(column, row));
        const std::uint8_t code = image->bytes[at], attribute = image->bytes[at + 1];
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
        const int fg =
            VTERM_COLOR_IS_INDEXED(&cell.fg) ? pcColourOfAnsi[cell.fg.indexed.idx & 7] : -1;
        const int bg =
            VTERM_COLOR_IS_INDEXED(&cell.bg) ? pcColourOfAnsi[cell.bg.indexed.idx & 7] : -1;
        const int shownFg = fg + (cell.attrs.bold ? 8 : 0);
        const bool same = cell.chars[0] == console::Cp437Unicode[code] &&
                          shownFg == console::Foreground(attribute) &&
                          bg == console::Background(attribute) && !cell.attrs.blink;
        if (!same) {
          ++mismatches;
          ADD_FAILURE() << name << " row " << row << " column " << column << ": .bin has code "
                        << int{code} << " attribute " << int{attribute} << ", the .ans shows U+"
                        << std::hex << cell.chars[0] << std::dec << " fg " << shownFg << " bg "
                        << bg;
        }
      }
    }
    vterm_free(vt);

    // SAUCE: the last 128 bytes, after the end-of-file mark.
    ASSERT_GT(ansi.size(), 129u) << name;
    const std::string sauce = ansi.substr(ansi.size() - 128);
    EXPECT_EQ(ansi[ansi.size() - 129], '\x1A') << name;
    EXPECT_EQ(sauce.substr(0, 7), "SAUCE00") << name;
    EXPECT_EQ(sauce.substr(7, 35), name + std::string(35 - name.size(), ' ')) << name;
    EXPECT_EQ(sauce.substr(62, 20), "Vantornet" + std::string(11, ' ')) << name;
    const auto u8 = [&](int at) {
      return static_cast<std::uint8_t>(sauce[static_cast<std::size_t>(at)]);
    };
    EXPECT_EQ(u8(90) | u8(91) << 8 | u8(92) << 16 | u8(93) << 24, ansi.size() - 129) << name;
    EXPECT_EQ(u8(94), 1) << name;  // character data
    EXPECT_EQ(u8(95), 1) << name;  // ANSi
    EXPECT_EQ(u8(96) | u8(97) << 8, 80) << name;
    EXPECT_EQ(u8(98) | u8(99) << 8, image->rows) << name;
    EXPECT_EQ((u8(105) >> 1) & 3, 2) << name;  // 9-pixel letter spacing
    EXPECT_EQ(sauce.substr(106, 8), std::string("IBM VGA\0", 8)) << name;

    const console::RgbImage png = ReadPng(dir_ / (name + ".png"));
    EXPECT_EQ(png.widthPx, 720) << name;
    EXPECT_EQ(png.heightPx, image->rows * 16) << name;
  }
}

// Pixels of a picture at known places: the glyph comes from the VGA ROM font, the ninth column
// is blank except for the line-drawing codes, whose eighth column it repeats.
TEST_F(ExportTest, PictureDrawsRomGlyphsInNineDotCells) {
  console::TextScreen screen;
  for (int column = 1; column <= 80; ++column) {
    for (int row = 1; row <= 25; ++row) screen.SetCell(column, row, {' ', 0x07});
  }
  screen.SetCell(1, 1, {'A', 0x1E});    // yellow on blue
  screen.SetCell(2, 1, {219, 0x0C});    // full block, light red
  screen.SetCell(3, 1, {0xC4, 0x0F});   // horizontal line, white
  screen.SetCell(80, 25, {223, 0x4A});  // upper half, light green over red
  screen.SetCell(4, 1, {'x', 0x9F});    // blink bit: white on blue, shown lit
  fs::create_directories(dir_);
  const fs::path path = dir_ / "screen.png";
  ASSERT_EQ(applyform::WritePng(screen.bytes, 25, path), "");
  const console::RgbImage png = ReadPng(path);
  ASSERT_EQ(png.widthPx, 720);
  ASSERT_EQ(png.heightPx, 400);
  const auto& palette = console::CgaPalette;
  const auto lit = [](std::uint8_t code, int x, int y) {
    return ((console::Vga8x16Font[static_cast<std::size_t>(code * 16 + y)] >> (15 - x)) & 1) != 0;
  };
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(png.At(x, y), lit('A', x, y) ? palette[14] : palette[1])
          << "A at " << x << "," << y;
    }
    EXPECT_EQ(png.At(8, y), palette[1]) << "ninth column of A, y " << y;
    EXPECT_EQ(png.At(9 + 8, y), palette[12]) << "ninth column of the full block, y " << y;
    EXPECT_EQ(png.At(18 + 8, y), lit(0xC4, 7, y) ? palette[15] : palette[0]) << "line, y " << y;
    EXPECT_EQ(png.At(720 - 1, 384 + y), lit(223, 7, y) ? palette[10] : palette[4])
        << "half block, y " << y;
  }
  // The ROM's line sits on scan line 7 and reaches the ninth column.
  EXPECT_TRUE(lit(0xC4, 7, 7));
  EXPECT_EQ(png.At(26, 7), palette[15]);
  EXPECT_TRUE(lit(223, 0, 0));
  EXPECT_FALSE(lit(223, 0, 15));
  int lightCells = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 27; x < 36; ++x) lightCells += png.At(x, y) == palette[15];
  }
  EXPECT_GT(lightCells, 5) << "the blinking x is drawn";
  EXPECT_EQ(png.At(35, 0), palette[1]);
}

TEST_F(ExportTest, FailuresComeBackAsMessages) {
  console::TextScreen screen;
  const fs::path missing = dir_ / "no" / "such" / "dir";
  EXPECT_NE(applyform::WritePng(screen.bytes, 25, missing / "a.png"), "");
  EXPECT_NE(applyform::WriteAnsiArt(screen.bytes, 25, "t", missing / "a.ans", 0), "");
  EXPECT_NE(applyform::WritePng(std::span(screen.bytes).first(100), 25, dir_ / "short.png"), "");
  // A full disk: every write to /dev/full fails.
  fs::create_directories(dir_);
  fs::create_symlink("/dev/full", dir_ / "full.ans");
  fs::create_symlink("/dev/full", dir_ / "full.png");
  EXPECT_NE(applyform::WriteAnsiArt(screen.bytes, 25, "t", dir_ / "full.ans", 0), "");
  EXPECT_NE(applyform::WritePng(screen.bytes, 25, dir_ / "full.png"), "");
  // A directory that cannot be made: a file stands in its way.
  std::ofstream(dir_ / "file") << "x";
  testing::internal::CaptureStderr();
  EXPECT_EQ(applyform::ExportScreens(dir_ / "file" / "out"), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot create"), std::string::npos);
}

// ansilove reads the SAUCE record: with 9-pixel spacing and 25 rows it draws 720x400.
TEST_F(ExportTest, AnsiloveReadsTheSauceRecord) {
  TESTSUPPORT_REQUIRE_PROGRAMS("ansilove");
  ASSERT_EQ(applyform::ExportScreens(dir_), 0);
  for (const screens::StoredImage* image : {&screens::MainMenuScreen, &screens::ExitScreen}) {
    const std::string name(image->name);
    const fs::path out = dir_ / (name + ".ansilove.png");
    ASSERT_EQ(testsupport::RenderWithAnsilove(dir_ / (name + ".ans"), out, true), "");
    const console::RgbImage png = ReadPng(out);
    ASSERT_EQ(png.widthPx, 720) << name;
    ASSERT_EQ(png.heightPx, image->rows * 16) << name;
    // Its colours are ours: wherever a cell shows solid colour (a blank, a full block, the
    // halves of a half block), ansilove's pixel is the palette colour of the .bin's attribute.
    int compared = 0;
    for (int row = 1; row <= image->rows; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const auto at = static_cast<std::size_t>(console::CellOffset(column, row));
        const std::uint8_t code = image->bytes[at], attribute = image->bytes[at + 1];
        const console::Rgb fg = console::CgaPalette[console::Foreground(attribute)];
        const console::Rgb bg = console::CgaPalette[console::Background(attribute)];
        const int x = (column - 1) * 9 + 4, y = (row - 1) * 16;
        console::Rgb top, bottom;
        switch (code) {
          case ' ':
          case 255:
            top = bottom = bg;
            break;
          case 219:
            top = bottom = fg;
            break;
          case 223:
            top = fg;
            bottom = bg;
            break;
          case 220:
            top = bg;
            bottom = fg;
            break;
          default:
            continue;
        }
        ++compared;
        EXPECT_EQ(png.At(x, y + 3), top) << name << " row " << row << " column " << column;
        EXPECT_EQ(png.At(x, y + 12), bottom) << name << " row " << row << " column " << column;
      }
    }
    EXPECT_GT(compared, 100) << name;
  }
}

// The user's way in: the real binary writes the three files of every image.
TEST_F(ExportTest, BinaryExportsEveryImage) {
  const std::string command =
      std::string(APPLYFORM_BINARY) + " --export-screens '" + dir_.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const screens::StoredImage* image : screens::Catalogue()) {
    const std::string name(image->name);
    EXPECT_EQ(testsupport::ReadBytes(dir_ / (name + ".bin")),
              std::string(image->bytes.begin(), image->bytes.end()))
        << name;
    EXPECT_EQ(testsupport::ReadBytes(dir_ / (name + ".ans")).substr(0, 2), "\x1b[") << name;
  }
  // Row 1 of the menu: the highlighted bar ends in a full block whose ninth column is lit,
  // and column 13 beyond it is black.
  const console::RgbImage menu = ReadPng(dir_ / "MainMenuScreen.png");
  ASSERT_EQ(menu.heightPx, 400);
  const console::Rgb lightGrey = console::CgaPalette[7], black = console::CgaPalette[0];
  EXPECT_EQ(menu.At(4 * 9 + 4, 8), lightGrey);   // column 5, a highlighted blank
  EXPECT_EQ(menu.At(11 * 9 + 8, 8), lightGrey);  // column 12, ninth pixel of the block
  EXPECT_EQ(menu.At(12 * 9 + 4, 8), black);      // column 13
  EXPECT_EQ(menu.At(0, 16 + 8), black);          // row 2 is blank
}

// The blink bit: the character shows in the "on" phase and is gone in the "off" phase; the
// background stays that of bits 4-6 in both.
TEST(VgaRender, BlinkPhaseHidesOnlyBlinkingCharacters) {
  console::TextScreen screen;
  screen.SetCell(1, 1, {219, 0x9E});  // yellow block on blue, blinking
  screen.SetCell(2, 1, {219, 0x1E});  // the same, steady
  for (bool on : {true, false}) {
    const console::RgbImage image = console::RenderTextCells(screen.bytes, 25, on);
    EXPECT_EQ(image.At(4, 8), on ? console::CgaPalette[14] : console::CgaPalette[1]) << on;
    EXPECT_EQ(image.At(9 + 4, 8), console::CgaPalette[14]) << on;
  }
}

}  // namespace
