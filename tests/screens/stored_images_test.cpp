// The cells of the stored images that the menu bar, the form and the viewer rely on, checked
// against the same tables the program draws with.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/text_screen.h"
#include "screens/catalogue.h"
#include "screens/form_fields.h"
#include "screens/menu_items.h"
#include "screens/source_format.h"
#include "tests/applyform/form_layout.h"

namespace {

using console::TextCell;
using screens::StoredImage;

// Columns and rows count from 1, and a cell is its character byte followed by its attribute byte.
// There is no range check here, so callers must stay within the image's rows and the 80 columns.
TextCell CellOf(const StoredImage& image, int column, int row) {
  const auto at = static_cast<std::size_t>(console::CellOffset(column, row));
  return {image.bytes[at], image.bytes[at + 1]};
}

// The characters of a row from one column to another, as text.
std::string TextOf(const StoredImage& image, int row, int fromColumn, int toColumn) {
  // Both ends are included, so columns 11 to 20 give ten characters; an end before the start gives
  // an empty string.
  std::string text;
  for (int column = fromColumn; column <= toColumn; ++column) {
    text += static_cast<char>(CellOf(image, column, row).character);
  }
  return text;
}

// Expects every cell of the span to carry the attribute.
void ExpectAttribute(const StoredImage& image, int row, int fromColumn, int toColumn,
                     std::uint8_t attribute) {
  // The check does not stop at the first mismatch, so a failing run lists each wrong cell.
  for (int column = fromColumn; column <= toColumn; ++column) {
    EXPECT_EQ(CellOf(image, column, row).attribute, attribute)
        << image.name << " row " << row << " column " << column;
  }
}

TEST(StoredImages, CatalogueHoldsTheElevenInOrderWithTheirSizes) {
  struct Expected {
    std::string_view name;
    int rows;
  };
  const Expected expected[] = {
      {"MainMenuScreen", 25},  {"FormPage1", 25},         {"FormPage2", 25},
      {"EssayPage", 25},       {"ViewerHeader", 16},      {"ExitScreen", 13},
      {"AreasDocument", 33},   {"RulesDocument", 27},     {"NewsDocument", 41},
      {"ContactDocument", 24}, {"InternetoDocument", 48},
  };
  const auto catalogue = screens::Catalogue();
  // Has to be fatal: the loop below indexes `expected` by catalogue position.
  ASSERT_EQ(catalogue.size(), std::size(expected));
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const StoredImage& image = *catalogue[i];
    EXPECT_EQ(image.name, expected[i].name) << "entry " << i;
    EXPECT_EQ(image.rows, expected[i].rows) << image.name;
    // This size is what lets the other tests address any cell from row 1 to `rows` through CellOf
    // without running past the end.
    EXPECT_EQ(image.bytes.size(), static_cast<std::size_t>(expected[i].rows * console::RowBytes))
        << image.name;
    // Compares addresses, not contents: Source() must give a view of the stored bytes, not a copy.
    EXPECT_EQ(image.Source().bytes.data(), image.bytes.data()) << image.name;
  }
  // The catalogue must point at the named objects themselves, so code that compares image
  // addresses works with either. Index 10 is the last of the eleven.
  EXPECT_EQ(&screens::MainMenuScreen, catalogue[0]);
  EXPECT_EQ(&screens::InternetoDocument, catalogue[10]);
}

TEST(StoredImages, UseOnlyTheArtCharactersAndNeverBlink) {
  for (const StoredImage* image : screens::Catalogue()) {
    for (int row = 1; row <= image->rows; ++row) {
      for (int column = 1; column <= console::ScreenColumns; ++column) {
        const TextCell cell = CellOf(*image, column, row);
        // The same predicate the source format applies, so a stored image can hold only characters
        // that could also be written in a source.
        EXPECT_TRUE(screens::IsAllowedImageCharacter(cell.character))
            << image->name << " row " << row << " column " << column << ": code "
            << int{cell.character};
        EXPECT_FALSE(console::Blinks(cell.attribute))
            << image->name << " row " << row << " column " << column;
      }
    }
  }
}

TEST(MainMenuScreen, EveryMenuWordStandsWhereItsLabelIsWritten) {
  const StoredImage& menu = screens::MainMenuScreen;
  // Collects the columns already checked against a label, so that the sweep over the rest of row 1
  // can leave them out.
  std::set<int> wordColumns;
  for (const applyform::MenuItem& item : applyform::MenuItems) {
    for (int i = 0; i < applyform::MenuLabelWidth; ++i) {
      const char expected = item.label[static_cast<std::size_t>(i)];
      // Blanks in a label are left to the checks further down, which also settle their colours.
      if (expected == ' ') continue;
      const int column = item.firstColumn + i;
      wordColumns.insert(column);
      EXPECT_EQ(CellOf(menu, column, 1).character, static_cast<std::uint8_t>(expected))
          << "label " << item.label << " column " << column;
      // Item 1 is stored highlighted; the others in the normal colours.
      EXPECT_EQ(CellOf(menu, column, 1).attribute, item.firstColumn == 4 ? 0x7F : 0x07)
          << "label " << item.label << " column " << column;
    }
  }
  // "  Apply " in highlight colours and a block: a light grey bar over columns 4-12.
  ExpectAttribute(menu, 1, 4, 11, 0x7F);
  // Character 219 is a full block and shows only its foreground, here 7. The cells before it have
  // 7 as their background, so the two look like one continuous bar although they are stored
  // differently.
  EXPECT_EQ(CellOf(menu, 12, 1), (TextCell{219, 0x07}));
  for (int column = 1; column <= 80; ++column) {
    if (wordColumns.count(column) || (column >= 4 && column <= 12)) continue;
    const TextCell cell = CellOf(menu, column, 1);
    EXPECT_EQ(cell.character, ' ') << "row 1 column " << column;
    // Both attributes have a black background, and a blank shows nothing else, so either one looks
    // the same.
    EXPECT_TRUE(cell.attribute == 0x07 || cell.attribute == 0x0F) << "row 1 column " << column;
  }
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(CellOf(menu, column, 2), (TextCell{' ', 0x0F})) << "row 2 column " << column;
  }
}

const StoredImage& FormPage(int page) {
  // Any page number other than 1 or 2 falls through to the essay page.
  return page == 1 ? screens::FormPage1 : page == 2 ? screens::FormPage2 : screens::EssayPage;
}

TEST(FormPages, EachFieldHasItsLabelBracketsAndOneDotPerCharacter) {
  int fieldsSeen = 0;
  for (std::size_t index = 0; index < testsupport::DrawnFields.size(); ++index) {
    const testsupport::DrawnField& field = testsupport::DrawnFields[index];
    const StoredImage& image = FormPage(field.page);
    const std::string where = std::string(image.name) + " field " + std::to_string(index);
    // The opening bracket sits directly left of the input. With input column 8 and a limit of 3,
    // the bracket is in column 7, the dots in 8 to 10 and the closing character in 11.
    const int bracket = field.inputColumn - 1;
    EXPECT_EQ(CellOf(image, bracket, field.inputRow), (TextCell{'[', 0x78})) << where;
    EXPECT_EQ(TextOf(image, field.inputRow, field.inputColumn, field.inputColumn + field.limit - 1),
              std::string(static_cast<std::size_t>(field.limit), '.'))
        << where;
    // One cell longer than the dots, so the closing character is covered as well.
    ExpectAttribute(image, field.inputRow, field.inputColumn, field.inputColumn + field.limit,
                    0x78);
    // The file-name prefix runs on into "-vnt!.app]"; every other field closes at once.
    const std::uint8_t closing = index == testsupport::DrawnFields.size() - 1 ? '-' : ']';
    EXPECT_EQ(CellOf(image, field.inputColumn + field.limit, field.inputRow).character, closing)
        << where;
    // Page 3 fields skip the label rules below, whose fixed columns belong to the first two pages.
    // They are counted here because the jump passes over the count at the end of the loop.
    if (field.page == 3) {
      ++fieldsSeen;
      continue;
    }
    if (!field.prompt.empty()) {
      // The same words the form writes over the label in white while the field is read.
      EXPECT_EQ(field.promptColumn, 6) << where;
      // The last column of the label itself, hence the minus one; the same-row check further down
      // needs the column after it and leaves the minus out.
      const int end = field.promptColumn + static_cast<int>(field.prompt.size()) - 1;
      EXPECT_EQ(TextOf(image, field.promptRow, field.promptColumn, end), field.prompt) << where;
      ExpectAttribute(image, field.promptRow, field.promptColumn, end, 0x78);
    }
    // With the label on the input row, " :" and the bracket follow it directly: a ten-character
    // prompt from column 6 ends in 15, " :" takes 16 and 17, and the bracket stands in 18.
    if (!field.prompt.empty() && field.promptRow == field.inputRow) {
      const int end = field.promptColumn + static_cast<int>(field.prompt.size());
      EXPECT_EQ(TextOf(image, field.inputRow, end, end + 1), " :") << where;
      EXPECT_EQ(end + 2, bracket) << where;
    } else {
      // A field with no prompt, or with its prompt on another row, starts at the left edge: colon
      // in column 6, bracket in 7.
      EXPECT_EQ(bracket, 7) << where;
      EXPECT_EQ(CellOf(image, 6, field.inputRow), (TextCell{':', 0x78})) << where;
    }
    ++fieldsSeen;
  }
  // Keeps the test from passing on a shortened table, since the loop checks only the fields it is
  // given.
  EXPECT_EQ(fieldsSeen, 31);
}

TEST(FormPages, ShareTheirArtOutsideTheLabelArea) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // Rows 9 to 24 of columns 5 to 41 hold the labels and inputs, which differ between the
      // pages. A change to the art anywhere else has to be made in both images.
      if (row >= 9 && row <= 24 && column >= 5 && column <= 41) continue;
      EXPECT_EQ(CellOf(screens::FormPage1, column, row), CellOf(screens::FormPage2, column, row))
          << "row " << row << " column " << column;
    }
  }
}

TEST(EssayPage, QuestionRowsAndFileNameLine) {
  struct Line {
    int row, column;
    std::string_view text;
  };
  // The first line is indented by one column more than the others. The file-name line contains
  // character 255, which looks blank but is not a space, so replacing it with one would fail the
  // comparison.
  const Line lines[] = {
      {11, 5, "This is the essay question.  In this section tell us a little bit about"},
      {12, 4, "yourself and how you would like to get mail (email or polling a node),"},
      {13, 4, "also tell us if you have any ruvo or kalmisar members on your board.  Be"},
      {14, 4, "sure to include your explanation for applying to this net and why we"},
      {15, 4, "should accept you.  Leaving this blank will result in automatic rejection."},
      {23, 4, "Enter the first 3 characters of this app\xFF:[...-vnt!.app]"},
  };
  const StoredImage& essay = screens::EssayPage;
  for (const Line& line : lines) {
    const int end = line.column + static_cast<int>(line.text.size()) - 1;
    EXPECT_EQ(TextOf(essay, line.row, line.column, end), line.text) << "row " << line.row;
    ExpectAttribute(essay, line.row, line.column, end, 0x78);
    // Around the text the panel shows light grey, as a block or a light grey blank.
    for (int column = 3; column <= 78; ++column) {
      if (column >= line.column && column <= end) continue;
      const TextCell cell = CellOf(essay, column, line.row);
      // Two encodings of the same look: a block in foreground 7, or a space on background 7.
      EXPECT_TRUE(cell == (TextCell{219, 0x07}) ||
                  (cell.character == ' ' && console::Background(cell.attribute) == 7))
          << "row " << line.row << " column " << column;
    }
  }
  // The file-name line is 56 characters long and starts in column 4, so its bracket falls in 4 +
  // 56 - 1 = 59.
  EXPECT_EQ(CellOf(essay, 59, 23).character, ']');
  // The rows between the text lines are stricter: they must be blocks throughout, not light grey
  // blanks.
  for (int row : {10, 16, 22, 24}) {
    for (int column = 3; column <= 78; ++column) {
      EXPECT_EQ(CellOf(essay, column, row), (TextCell{219, 0x07}))
          << "row " << row << " column " << column;
    }
  }
}

TEST(ViewerHeader, KeyLegendCellByCellAndBlankRowsBelow) {
  struct Span {
    int fromColumn;
    std::string_view content;
    std::uint8_t attribute;
  };
  // The spans split wherever the attribute changes or a single symbol stands alone. The 0xDB and
  // 0xDC cells use 0x07 instead of the legend's 0x70, so each needs its own span.
  const Span legend[] = {
      {1, "Keys", 0x7F},  {5, ": ESC, ", 0x70},
      {12, "\x18", 0x70}, {13, ", ", 0x70},
      {15, "\x19", 0x70}, {16, ",", 0x70},
      {17, "\xDB", 0x07}, {18, "pg up,", 0x70},
      {24, "\xDC", 0x07}, {25, "pg dn, home, end", 0x70},
      {41, "   ", 0x70},
  };
  const StoredImage& header = screens::ViewerHeader;
  int nextColumn = 1;
  for (const Span& span : legend) {
    // Checks the table itself: a gap or overlap between spans would leave a column unchecked or
    // checked twice.
    EXPECT_EQ(span.fromColumn, nextColumn);
    const int end = span.fromColumn + static_cast<int>(span.content.size()) - 1;
    EXPECT_EQ(TextOf(header, 5, span.fromColumn, end), span.content) << "from " << span.fromColumn;
    ExpectAttribute(header, 5, span.fromColumn, end, span.attribute);
    nextColumn = end + 1;
  }
  // The last span covers columns 41 to 43, so the legend must end just before column 44.
  EXPECT_EQ(nextColumn, 44);
  // The rows under the legend must be plain blanks in the normal colours down to the header's last
  // row.
  for (int row = 6; row <= 16; ++row) {
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(CellOf(header, column, row), (TextCell{' ', 0x07}))
          << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(CellOf(header, 79, 1).attribute, 0x01);
  EXPECT_EQ(CellOf(header, 80, 1).attribute, 0x01);
  // Only column 79 has to hold a visible character; for column 80 the attribute alone is fixed.
  EXPECT_NE(CellOf(header, 79, 1).character, ' ');
}

// The colours a cell shows: a blank only its background, a full block only its foreground,
// anything else both.
std::set<int> ShownColours(TextCell cell) {
  // Without this distinction a figure's colour hidden in an unseen half of an attribute would
  // count as shown. A letter in 0x7F gives {15, 7}, a full block in 0x07 only {7}, and a blank in
  // 0x0F only {0}. Character 255 counts as a blank.
  if (cell.character == ' ' || cell.character == 255) return {console::Background(cell.attribute)};
  if (cell.character == 219) return {console::Foreground(cell.attribute)};
  return {console::Foreground(cell.attribute), console::Background(cell.attribute)};
}

// The figures keep to their places: every cell that shows a figure's colour lies inside the
// figure's rectangle, and the rectangle does show it.
TEST(StoredImages, FigureColoursStayWithinTheirPlaces) {
  struct Place {
    const StoredImage* image;
    std::string_view what;
    int colour, fromColumn, fromRow, toColumn, toRow;
  };
  // Rectangles include both corners. Different colours may share one, as the blooms and their
  // stems do, because each colour is searched for separately.
  const Place places[] = {
      {&screens::MainMenuScreen, "her skin", 12, 37, 4, 80, 25},
      {&screens::MainMenuScreen, "the blooms", 14, 55, 17, 72, 25},
      {&screens::MainMenuScreen, "stems and leaves", 10, 55, 17, 72, 25},
      {&screens::ViewerHeader, "nose and hands", 12, 43, 2, 72, 5},
      {&screens::ViewerHeader, "their shading", 6, 43, 2, 72, 5},
  };
  for (const Place& place : places) {
    // Counts the hits within the rectangle, because a figure missing altogether would never break
    // the position check.
    int inside = 0;
    for (int row = 1; row <= place.image->rows; ++row) {
      for (int column = 1; column <= console::ScreenColumns; ++column) {
        if (!ShownColours(CellOf(*place.image, column, row)).count(place.colour)) continue;
        const bool within = column >= place.fromColumn && column <= place.toColumn &&
                            row >= place.fromRow && row <= place.toRow;
        EXPECT_TRUE(within) << place.image->name << ": " << place.what << " at row " << row
                            << " column " << column;
        inside += within ? 1 : 0;
      }
    }
    EXPECT_GT(inside, 0) << place.image->name << ": no " << place.what;
  }
}

TEST(ExitScreen, ThirteenRowsWithTheNameAndTheSignature) {
  const StoredImage& exit = screens::ExitScreen;
  ASSERT_EQ(exit.rows, 13);
  // The span is fifteen cells: ten for the name and five blanks that carry the same attribute.
  ExpectAttribute(exit, 2, 11, 25, 0x01);
  EXPECT_EQ(TextOf(exit, 2, 11, 20), "vantornet!");
  EXPECT_EQ(TextOf(exit, 2, 21, 25), "     ");
  ExpectAttribute(exit, 11, 41, 47, 0x07);
  const std::string signature = TextOf(exit, 11, 41, 47);
  // The signature's characters are not fixed, only that its seven cells leave no gap.
  EXPECT_EQ(signature.find(' '), std::string::npos) << signature;
  // Black ground: nothing shows a coloured background, and the rows the logo leaves free are
  // blanks in 0x08.
  for (int row = 1; row <= 13; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const TextCell cell = CellOf(exit, column, row);
      // The blanks that follow the name are exempt because they carry 0x01, which the condition
      // below would reject.
      if (cell.character == ' ' && !(row == 2 && column >= 11 && column <= 25)) {
        EXPECT_TRUE(cell.attribute == 0x08 || console::Background(cell.attribute) != 0)
            << "row " << row << " column " << column;
      }
    }
  }
  for (int column = 1; column <= 80; ++column) {
    if (column < 11 || column > 25) {
      const TextCell cell = CellOf(exit, column, 2);
      // Beside the name, row 2 may hold only free blanks or parts drawn in foreground colour 1.
      EXPECT_TRUE(cell == (TextCell{' ', 0x08}) || console::Foreground(cell.attribute) == 1)
          << "row 2 column " << column;
    }
  }
}

// The lines of a document that hold anything but blanks.
std::vector<int> LinesWithText(const StoredImage& document) {
  std::vector<int> lines;
  for (int line = 1; line <= document.rows; ++line) {
    for (int column = 1; column <= 80; ++column) {
      // Only the space character counts as blank here, so a line holding nothing but character 255
      // would be listed as text. Stopping at the first hit lists each line once, in ascending
      // order.
      if (CellOf(document, column, line).character != ' ') {
        lines.push_back(line);
        break;
      }
    }
  }
  return lines;
}

// Both ends of a pair are included: {{1, 2}, {4, 4}} gives 1, 2, 4. The pairs must be in ascending
// order to compare equal with the result of LinesWithText.
std::vector<int> Ranges(std::initializer_list<std::pair<int, int>> ranges) {
  std::vector<int> lines;
  for (const auto& [from, to] : ranges) {
    for (int line = from; line <= to; ++line) lines.push_back(line);
  }
  return lines;
}

TEST(Documents, LineCountsAndTheLinesThatCarryText) {
  struct Case {
    const StoredImage* document;
    int lines;
    std::vector<int> withText;
  };
  const Case cases[] = {
      {&screens::AreasDocument, 33,
       Ranges({{1, 2}, {4, 4}, {6, 18}, {21, 24}, {26, 29}, {31, 33}})},
      {&screens::RulesDocument, 27,
       Ranges({{1, 2}, {4, 6}, {8, 9}, {11, 12}, {14, 15}, {17, 19}, {21, 23}})},
      {&screens::NewsDocument, 41,
       Ranges({{1, 16}, {18, 20}, {22, 26}, {28, 30}, {32, 32}, {34, 34}, {36, 36}, {38, 38}})},
      {&screens::ContactDocument, 24, Ranges({{1, 3}, {5, 7}, {9, 14}, {16, 18}})},
      {&screens::InternetoDocument, 48,
       Ranges({{1, 4}, {6, 9}, {11, 17}, {19, 25}, {27, 27}, {29, 31}, {33, 37}, {39, 44}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.document->rows, c.lines) << c.document->name;
    EXPECT_EQ(LinesWithText(*c.document), c.withText) << c.document->name;
    // Light grey on black throughout, but for the news logo.
    const int firstPlainLine = c.document == &screens::NewsDocument ? 17 : 1;
    for (int line = firstPlainLine; line <= c.document->rows; ++line) {
      ExpectAttribute(*c.document, line, 1, 80, 0x07);
    }
  }
}

TEST(Documents, LayoutOfTheAreasTableAndTheRules) {
  const StoredImage& areas = screens::AreasDocument;
  for (int line = 6; line <= 18; ++line) {
    const char marker = static_cast<char>(CellOf(areas, 6, line).character);
    EXPECT_NE(std::string_view("!%* ").find(marker), std::string_view::npos) << "line " << line;
    EXPECT_EQ(TextOf(areas, line, 7, 12), "  xx  ") << "line " << line;
    EXPECT_EQ(TextOf(areas, line, 21, 26), "  xx .") << "line " << line;
    EXPECT_EQ(CellOf(areas, 33, line).character, '.') << "line " << line;
    EXPECT_NE(CellOf(areas, 13, line).character, ' ') << "line " << line;
    EXPECT_NE(CellOf(areas, 35, line).character, ' ') << "line " << line;
  }
  // Nine blanks followed by a visible character in column 10 fix the indent of the second line
  // without fixing its words.
  EXPECT_EQ(TextOf(areas, 2, 1, 10).substr(0, 9), "         ");
  EXPECT_NE(CellOf(areas, 10, 2).character, ' ');

  // Seven paragraphs, each "x  " ... " x".
  const StoredImage& rules = screens::RulesDocument;
  // The same line pairs as the rules entry in the line count test; a paragraph that moves needs
  // both lists changed.
  for (auto [first, last] :
       {std::pair{1, 2}, {4, 6}, {8, 9}, {11, 12}, {14, 15}, {17, 19}, {21, 23}}) {
    EXPECT_EQ(TextOf(rules, first, 1, 3), "x  ") << "line " << first;
    const std::string lastLine = TextOf(rules, last, 1, 80);
    // Ignores the padding up to column 80, so the closing mark may stand in any column. The last
    // line must hold text, since the search has no position to give for an all-blank one.
    const auto end = lastLine.find_last_not_of(' ');
    EXPECT_EQ(lastLine.substr(end - 1, 2), " x") << "line " << last;
  }
}

TEST(Documents, NewsLogoMarks) {
  const StoredImage& news = screens::NewsDocument;
  // The three letters stand 20 columns apart on one row, in bright white on black.
  EXPECT_EQ(CellOf(news, 20, 14), (TextCell{'N', 0x0F}));
  EXPECT_EQ(CellOf(news, 40, 14), (TextCell{'E', 0x0F}));
  EXPECT_EQ(CellOf(news, 60, 14), (TextCell{'T', 0x0F}));
  // For these two cells only their being filled is checked, not the character or the colour.
  EXPECT_NE(CellOf(news, 74, 11).character, ' ');
  EXPECT_NE(CellOf(news, 75, 11).character, ' ');
  // The signature on line 38 starts in column 7, as does the row of area codes.
  for (int line : {34, 38}) {
    // Six blanks and then a visible character fix the start at column 7 exactly.
    EXPECT_EQ(TextOf(news, line, 1, 6), "      ") << "line " << line;
    EXPECT_NE(CellOf(news, 7, line).character, ' ') << "line " << line;
  }
}

// The table the program reads its fields from is the layout the pages show, entry by entry,
// in reading order (its index is the answer's).
TEST(FormFieldTable, IsTheDrawnLayout) {
  // Fatal on purpose, because the loop indexes both tables with one counter.
  ASSERT_EQ(applyform::FormFields.size(), testsupport::DrawnFields.size());
  for (std::size_t i = 0; i < testsupport::DrawnFields.size(); ++i) {
    const applyform::FormField& ours = applyform::FormFields[i];
    const testsupport::DrawnField& drawn = testsupport::DrawnFields[i];
    EXPECT_EQ(ours.page, drawn.page) << "field " << i;
    EXPECT_EQ(ours.prompt, drawn.prompt) << "field " << i;
    // Comparing column and row as a pair reports both coordinates when either of them differs.
    EXPECT_EQ(std::make_pair(ours.promptColumn, ours.promptRow),
              std::make_pair(drawn.promptColumn, drawn.promptRow))
        << "field " << i;
    EXPECT_EQ(std::make_pair(ours.inputColumn, ours.inputRow),
              std::make_pair(drawn.inputColumn, drawn.inputRow))
        << "field " << i;
    EXPECT_EQ(ours.limit, drawn.limit) << "field " << i;
    // Ties each entry's answer value to its position. A field inserted in the middle shifts the
    // ones after it, so their answer values must shift too, or input would be filed under another
    // field.
    EXPECT_EQ(static_cast<std::size_t>(ours.answer), i) << "field " << i;
  }
}

}  // namespace
