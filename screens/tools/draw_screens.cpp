// Draws the eleven images and writes their readable sources:
//
//   draw_screens DIR        (DIR is screens/images in the source tree)
//
// Run by hand after changing a drawing; the sources it writes are what the build compiles
// and what goes into the repository. The art is composed on half-cell pixels first, then
// the cells the program relies on (menu line, labels, fields, legend) are laid over it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "screens/form_fields.h"
#include "screens/menu_items.h"
#include "screens/source_format.h"
#include "screens/tools/art.h"
#include "screens/tools/block_canvas.h"
#include "screens/tools/documents.h"

namespace screens::art {
namespace {

// Ends the whole run with status 1. Images that Write finished earlier stay on disk, since main
// draws and writes them one at a time.
[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "draw_screens: " << message << "\n";
  std::exit(1);
}

// ---- fixed cells ---------------------------------------------------------------------------

void MenuLine(Canvas& canvas) {
  canvas.Fill(1, 1, 80, 1, ' ', 0x07);
  for (const applyform::MenuItem& item : applyform::MenuItems) {
    // Blanks at the ends are trimmed and the column moved on to match: a label of two blanks, five
    // letters and a blank at column 4 gives first 2 and last 6, so the five letters go to column
    // 6. A label must hold something other than blanks.
    const auto first = item.label.find_first_not_of(' ');
    const auto last = item.label.find_last_not_of(' ');
    canvas.Text(item.firstColumn + static_cast<int>(first), 1,
                item.label.substr(first, last - first + 1), 0x07);
  }
  // Item 1 stands highlighted already: a light grey bar over columns 4-12.
  canvas.Text(4, 1, "  Apply ", 0x7F);
  // The eight characters of the text reach column 11; a full block in light grey ends the bar at
  // 12.
  canvas.Put(12, 1, FullBlock, 0x07);
  canvas.Fill(1, 2, 80, 2, ' ', 0x0F);
}

void FormLabels(Canvas& canvas, int page) {
  for (const applyform::FormField& field : applyform::FormFields) {
    if (field.page != page) continue;
    if (!field.prompt.empty()) canvas.Text(field.promptColumn, field.promptRow, field.prompt, 0x78);
    int bracketColumn = field.inputColumn - 1;
    // With the prompt on the input row the parts must close up. A four-letter prompt at column 5
    // ends at 8, its colon goes to 10 and the bracket to 11, so the input has to start at 12; any
    // other inputColumn stops the tool.
    if (!field.prompt.empty() && field.promptRow == field.inputRow) {
      const int colonColumn = field.promptColumn + static_cast<int>(field.prompt.size()) + 1;
      canvas.Text(colonColumn - 1, field.inputRow, " :", 0x78);
      if (colonColumn + 1 != bracketColumn)
        Fail("field " + std::string(field.prompt) + " misplaced");
    } else {
      // With no prompt, or one on another row, there is nothing to line up with, so the colon goes
      // directly before the bracket.
      canvas.Put(bracketColumn - 1, field.inputRow, ':', 0x78);
    }
    canvas.Put(bracketColumn, field.inputRow, '[', 0x78);
    // The limit sets the number of dots: an input column of 12 and a limit of 20 give dots in
    // 12-31 and the closing bracket in 32.
    canvas.Fill(field.inputColumn, field.inputRow, field.inputColumn + field.limit - 1,
                field.inputRow, '.', 0x78);
    canvas.Put(field.inputColumn + field.limit, field.inputRow, ']', 0x78);
  }
}

void EssayCells(Canvas& canvas) {
  // Full blocks in light grey form the plate. The text laid over it uses 0x78, whose background is
  // the same light grey, so plate and text look like one surface.
  canvas.Fill(3, 10, 78, 24, FullBlock, 0x07);
  canvas.Text(5, 11, "This is the essay question.  In this section tell us a little bit about",
              0x78);
  canvas.Text(4, 12, "yourself and how you would like to get mail (email or polling a node),",
              0x78);
  canvas.Text(4, 13, "also tell us if you have any ruvo or kalmisar members on your board.  Be",
              0x78);
  canvas.Text(4, 14, "sure to include your explanation for applying to this net and why we", 0x78);
  canvas.Text(4, 15, "should accept you.  Leaving this blank will result in automatic rejection.",
              0x78);
  for (int row = 17; row <= 21; ++row) {
    canvas.Put(4, row, '[', 0x78);
    canvas.Fill(5, row, 75, row, '.', 0x78);
    canvas.Put(76, row, ']', 0x78);
  }
  canvas.Text(4, 23, "Enter the first 3 characters of this app", 0x78);
  // The 40 characters of the prompt fill columns 4-43, which makes 44 the next free cell. The name
  // field follows it, with its three dots at 47-49.
  canvas.Put(44, 23, NoBreakSpace, 0x78);
  canvas.Text(45, 23, ":[...-vnt!.app]", 0x78);
}

void ViewerLegend(Canvas& canvas) {
  canvas.Text(1, 5, "Keys", 0x7F);
  canvas.Text(5, 5, ": ESC, ", 0x70);
  canvas.Put(12, 5, UpArrow, 0x70);
  canvas.Text(13, 5, ", ", 0x70);
  canvas.Put(15, 5, DownArrow, 0x70);
  canvas.Put(16, 5, ',', 0x70);
  // A light grey full block looks like a blank on the 0x70 background around it, but is stored as
  // different bytes.
  canvas.Put(17, 5, FullBlock, 0x07);
  canvas.Text(18, 5, "pg up,", 0x70);
  canvas.Put(24, 5, LowerHalf, 0x07);
  canvas.Text(25, 5, "pg dn, home, end   ", 0x70);
  canvas.Fill(1, 6, 80, 16, ' ', 0x07);
}

void PlaceLines(Canvas& canvas, const std::vector<DocumentLine>& lines) {
  for (const DocumentLine& line : lines) {
    if (line.line < 1 || line.line > canvas.Rows()) Fail("document line out of range");
    // size() counts bytes, which equals columns only as long as a character takes one byte.
    if (line.text.size() > 80) {
      Fail("document line " + std::to_string(line.line) +
           " is wider than 80: " + std::string(line.text));
    }
    canvas.Text(1, line.line, line.text, 0x07);
  }
}

struct AreaBase {
  char marker;
  std::string_view tag, description;
};

// Marker column 6, "xx" at 9 and 23, tag at 13, the short name between dots at 26-33, the
// description from 35.
void AreasTable(Canvas& canvas) {
  constexpr AreaBase bases[] = {
      {'!', "SYSOPS", "sysops only: running the network"},
      {' ', "GENERAL", "talk about anything at all"},
      {'%', "RUVO", "ruvo members: packs, plans and news"},
      {'*', "KALMISAR", "kalmisar members: packs, plans and news"},
      {' ', "ANSIART", "ansi and block art, works in progress"},
      {' ', "ASCIIART", "ascii art, logos and fonts"},
      {' ', "CRITIQUE", "honest comments on anybody's art"},
      {' ', "CODING", "programming, demos and utilities"},
      {' ', "MUSIC", "tracker music and modules"},
      {' ', "BBSADS", "advertisements for member boards"},
      {'!', "NODELIST", "node list changes and requests"},
      {' ', "TECH", "mailers, tossers, modems and the like"},
      {' ', "TEST", "test messages: post here first"},
  };
  // Thirteen entries from row 6 end at 18, and the text of AreasLines goes on at 21, so two more
  // bases would fit, in 19 and 20.
  int line = 6;
  for (const AreaBase& base : bases) {
    canvas.Put(6, line, static_cast<std::uint8_t>(base.marker), 0x07);
    canvas.Text(9, line, "xx", 0x07);
    // A tag of up to nine characters leaves a blank before the xx at 23; the longest here have
    // eight.
    canvas.Text(13, line, base.tag, 0x07);
    canvas.Text(23, line, "xx", 0x07);
    canvas.Text(26, line, ".VNTNET.", 0x07);
    canvas.Text(35, line, base.description, 0x07);
    ++line;
  }
}

// ---- the images ----------------------------------------------------------------------------

Canvas MainMenu() {
  Canvas canvas(25, ' ', 0x07);
  DrawMainMenuArt(canvas);
  MenuLine(canvas);
  return canvas;
}

Canvas FormPage(int page) {
  Canvas canvas(25, ' ', 0x07);
  DrawFormArt(canvas);
  // The panel goes over the art and the labels over the panel. Filling it after FormLabels would
  // wipe the labels out.
  canvas.Fill(3, 5, 42, 24, FullBlock, 0x07);
  FormLabels(canvas, page);
  return canvas;
}

Canvas Essay() {
  Canvas canvas(25, ' ', 0x07);
  DrawEssayArt(canvas);
  EssayCells(canvas);
  return canvas;
}

Canvas Header() {
  Canvas canvas(16, ' ', 0x07);
  DrawViewerHeaderArt(canvas);
  ViewerLegend(canvas);
  return canvas;
}

Canvas Exit() {
  Canvas canvas(13, ' ', 0x08);
  DrawExitArt(canvas);
  // Fifteen cells are blanked and ten letters then take 11-20, so 21-25 stay empty whatever the
  // art had there.
  canvas.Fill(11, 2, 25, 2, ' ', 0x01);
  canvas.Text(11, 2, "vantornet!", 0x01);
  canvas.Text(41, 11, ArtistSignature, 0x07);
  return canvas;
}

// The height has to allow for rows that stay out of view. By the notes in main, the last visible
// line of a scrolling page is four above its height: 33 rows give 29, 27 give 23 and 48 give 44.
Canvas Document(int rows, const std::vector<DocumentLine>& lines) {
  Canvas canvas(rows, ' ', 0x07);
  PlaceLines(canvas, lines);
  return canvas;
}

Canvas News() {
  Canvas canvas(41, ' ', 0x07);
  DrawNewsLogo(canvas);
  canvas.Text(74, 11, ArtistTag, 0x07);
  for (int column : {20, 40, 60}) canvas.Put(column, 14, ' ', 0x0F);
  canvas.Put(20, 14, 'N', 0x0F);
  canvas.Put(40, 14, 'E', 0x0F);
  canvas.Put(60, 14, 'T', 0x0F);
  PlaceLines(canvas, NewsLines());
  return canvas;
}

void Write(const std::filesystem::path& dir, const std::string& name, const Canvas& canvas,
           const std::vector<std::string>& comment) {
  std::vector<std::string> lines = comment;
  // Inserted at the front, so the name and row count come before the caller's own remarks.
  lines.insert(lines.begin(), {name + ": " + std::to_string(canvas.Rows()) + " rows.",
                               "Written by screens/tools/draw_screens; see screens/README.md."});
  const std::string text = WriteImageSource(canvas.Bytes(), canvas.Rows(), lines);
  // What is written must read back unchanged: the build will refuse anything else.
  const ParseResult check = ParseImageSource(text, canvas.Rows());
  if (check.error) Fail(FormatSourceError(name, *check.error));
  if (check.bytes != canvas.Bytes()) Fail(name + " does not read back as drawn");
  // Opened only after the checks, so a failed one leaves the old file as it was. Binary mode keeps
  // the line ends exactly as checked. The directory has to exist, since the stream does not create
  // it.
  std::ofstream out(dir / (name + ".txt"), std::ios::binary | std::ios::trunc);
  out << text;
  // A failed open shows up here too, because writing to a stream that has already failed does not
  // clear its state.
  if (!out) Fail("cannot write " + (dir / (name + ".txt")).string());
}

}  // namespace
}  // namespace screens::art

int main(int argc, char** argv) {
  using namespace screens::art;
  if (argc != 2) {
    std::cerr << "usage: draw_screens DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  Write(dir, "MainMenuScreen", MainMenu(),
        {"Menu line, stone wall, the speech balloon and the woman with the flowers."});
  Write(dir, "FormPage1", FormPage(1), {"Logo, plate, the label panel and the face; page 1."});
  Write(dir, "FormPage2", FormPage(2), {"The same art as page 1; labels of page 2."});
  Write(dir, "EssayPage", Essay(), {"Large logo, the question, five essay lines, file name."});
  Write(dir, "ViewerHeader", Header(),
        {"Rows 1-5 show above every document; rows 6-16 are covered by its window."});
  Write(dir, "ExitScreen", Exit(), {"The dripping logo shown after Quit!."});
  Write(dir, "AreasDocument",
        [] {
          // AreasLines leaves rows 6-18 free, so the table can be added to the finished page
          // without covering any of its text.
          Canvas canvas = Document(33, AreasLines());
          AreasTable(canvas);
          return canvas;
        }(),
        {"Lines 30-33 never come into view."});
  Write(dir, "RulesDocument", Document(27, RulesLines()), {"Lines 24-27 never come into view."});
  Write(dir, "NewsDocument", News(), {"Lines 1-16 are the logo; line 38 never comes into view."});
  Write(dir, "ContactDocument", Document(24, ContactLines()), {"Never scrolls: 24 lines."});
  Write(dir, "InternetoDocument", Document(48, InternetoLines()),
        {"Line 44 is the last that can be seen, and the last with text."});
  return 0;
}
