#include "applyform/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "tests/applyform/form_test_support.h"

namespace applyform {
namespace {

using testsupport::ScriptedConsole;
using testsupport::Visible;

// A field as the form pages draw it: "[", limit dark grey dots, "]", on light grey.
constexpr int FieldColumn = 10;  // first dot
constexpr int FieldRow = 5;
constexpr std::uint8_t DotAttr = 0x78;
constexpr std::uint8_t CallerAttr = 0x7E;  // yellow on light grey: not what Backspace sets
constexpr std::uint8_t WhiteAttr = 0x7F;

void DrawField(console::Console& console, int limit) {
  console.SetTextColor(8);
  console.SetTextBackground(7);
  console.GotoXY(FieldColumn - 1, FieldRow);
  console.WriteText("[" + std::string(static_cast<std::size_t>(limit), '.') + "]");
  console.GotoXY(FieldColumn, FieldRow);
  console.SetTextColor(CallerAttr & 0x0F);
}

// The field row from "[" to "]" as characters, and its colours: g dark grey, Y the caller's
// colour, W white.
struct FieldRowView {
  std::string characters;
  std::string colours;
};

FieldRowView ViewField(const console::Console& console, int limit) {
  FieldRowView view;
  for (int column = FieldColumn - 1; column <= FieldColumn + limit; ++column) {
    const console::TextCell cell = console.Screen().Cell(column, FieldRow);
    view.characters += static_cast<char>(cell.character);
    view.colours += cell.attribute == DotAttr      ? 'g'
                    : cell.attribute == CallerAttr ? 'Y'
                    : cell.attribute == WhiteAttr  ? 'W'
                                                   : '?';
  }
  return view;
}

struct EditorCase {
  const char* name;
  int limit;
  const char* keys;
  std::string text;        // returned
  std::string characters;  // field row after the call, "[" to "]"
  std::string colours;
  int cursorColumn;        // on FieldRow
  std::uint8_t attrAfter;  // TextAttr on return
};

const EditorCase EditorCases[] = {
    {"EnterFirst", 3, "Enter", "", "[...]", "ggggg", 10, CallerAttr},
    {"BackspaceOnEmptyDoesNothing", 3, "Backspace Enter", "", "[...]", "ggggg", 10, CallerAttr},
    {"LimitDropsFourth", 3, "\"abcd\" Enter", "abc", "[abc]", "gYYYg", 13, CallerAttr},
    {"BackspaceLeavesDot", 3, "\"ab\" Backspace Enter", "a", "[a..]", "gYggg", 11, WhiteAttr},
    {"TypedAfterBackspaceIsWhite", 3, "\"ab\" Backspace \"c\" Enter", "ac", "[ac.]", "gYWgg", 12,
     WhiteAttr},
    {"ThirdBackspaceDropped", 3, "\"ab\" Backspace Backspace Backspace Enter", "", "[...]", "ggggg",
     10, WhiteAttr},
    {"BackspaceAtLimitStillWorks", 2, "\"xyz\" Backspace \"q\" Enter", "xq", "[xq]", "gYWg", 12,
     WhiteAttr},
    {"LeftArrowIsTwoCharacters", 3, "Left Enter", std::string("\0K", 2), std::string("[\0K.]", 5),
     "gYYgg", 12, CallerAttr},
    {"SecondLeftKeepsOnlyItsZero", 3, "Left Left Enter", std::string("\0K\0", 3),
     std::string("[\0K\0]", 5), "gYYYg", 13, CallerAttr},
    {"BackspaceAfterLeftKeepsZero", 3, "Left Backspace Enter", std::string("\0", 1),
     std::string("[\0..]", 5), "gYggg", 11, WhiteAttr},
    {"OtherExtendedKeys", 6, "Up Down F1 Enter", std::string("\0H\0P\0;", 6),
     std::string("[\0H\0P\0;]", 8), "gYYYYYYg", 16, CallerAttr},
    {"EscapeAndTabAreCharacters", 3, "Esc Tab Enter", "\x1B\t", "[\x1B\t.]", "gYYgg", 12,
     CallerAttr},
    // The bell takes a place in the text but none on screen; b lands where it would have.
    {"BellCountsButDoesNotMove", 3, "\"a\" code:7 \"bc\" Enter", "a\ab", "[ab.]", "gYYgg", 12,
     CallerAttr},
    {"LimitZeroTakesNothing", 0, "\"a\" Left Enter", "", "[]", "gg", 10, CallerAttr},
};

void PrintTo(const EditorCase& c, std::ostream* out) {
  *out << c.name << " keys: " << c.keys;
}

class EditorTable : public ::testing::TestWithParam<EditorCase> {};

TEST_P(EditorTable, TextScreenAndCursor) {
  const EditorCase& c = GetParam();
  ScriptedConsole scripted(c.keys);
  console::Console& console = scripted.console;
  DrawField(console, c.limit);
  const std::string text = ReadFieldText(console, c.limit);
  SCOPED_TRACE(std::string("keys: ") + c.keys);
  EXPECT_EQ(Visible(text), Visible(c.text));
  const FieldRowView view = ViewField(console, c.limit);
  EXPECT_EQ(Visible(view.characters), Visible(c.characters));
  EXPECT_EQ(view.colours, c.colours);
  EXPECT_EQ(console.Cursor().column, c.cursorColumn);
  EXPECT_EQ(console.Cursor().row, FieldRow);
  EXPECT_EQ(console.TextAttr(), c.attrAfter);
  EXPECT_EQ(console.WaitingKeys(), 0u) << "the editor read past its Enter";
}

INSTANTIATE_TEST_SUITE_P(Keys, EditorTable, ::testing::ValuesIn(EditorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys the editor drops or ends on write nothing at all, and Enter is the last key read.
TEST(LineEditor, DroppedKeysAndEnterLeaveNoTrace) {
  ScriptedConsole scripted("Backspace \"ab\" \"c\" Enter \"z\"");
  DrawField(scripted.console, 2);
  scripted.trace.events.clear();
  EXPECT_EQ(ReadFieldText(scripted.console, 2), "ab");
  std::vector<std::string> cells;
  for (const std::string& line : scripted.trace.events) {
    if (!line.starts_with("key")) cells.push_back(line);
  }
  EXPECT_EQ(cells, (std::vector<std::string>{"cell 10 5 97 7E", "cell 11 5 98 7E"}));
  // The key after Enter is left for whoever reads next.
  EXPECT_EQ(testsupport::HaltCodeOf([&] { ReadFieldText(scripted.console, 2); }),
            console::ExitScriptUsedUp);
  EXPECT_EQ(scripted.trace.events.back(), "exit 124");
  EXPECT_NE(std::find(scripted.trace.events.begin(), scripted.trace.events.end(), "key 122"),
            scripted.trace.events.end());
}

// A line feed moves the writing down a row; Backspace then steps left on that row.
TEST(LineEditor, LineFeedMovesDownAndBackspaceFollows) {
  ScriptedConsole scripted("\"a\" code:10 \"b\" Backspace Enter");
  console::Console& console = scripted.console;
  DrawField(console, 5);
  EXPECT_EQ(Visible(ReadFieldText(console, 5)), Visible("a\n"));
  EXPECT_EQ(console.Screen().Cell(FieldColumn, FieldRow).character, 'a');
  // b was written at column 11 of the next row, then painted over by the dot.
  EXPECT_EQ(console.Screen().Cell(FieldColumn + 1, FieldRow + 1),
            (console::TextCell{'.', DotAttr}));
  EXPECT_EQ(console.Cursor().column, FieldColumn + 1);
  EXPECT_EQ(console.Cursor().row, FieldRow + 1);
}

// Each call starts empty, and the longest text is 255 characters whatever the limit.
TEST(LineEditor, FreshTextEachCallAndAtMost255) {
  const std::string many(300, 'x');
  ScriptedConsole scripted("\"abc\" Enter \"" + many + "\" Enter");
  EXPECT_EQ(ReadFieldText(scripted.console, 10), "abc");
  EXPECT_EQ(ReadFieldText(scripted.console, 1000), std::string(MaxTextLength, 'x'));
}

// Ctrl-Break while a field is read ends the program as the console does it.
TEST(LineEditor, CtrlBreakEndsTheProgram) {
  ScriptedConsole scripted("\"ab\" Ctrl-Break \"c\" Enter");
  EXPECT_EQ(testsupport::HaltCodeOf([&] { ReadFieldText(scripted.console, 5); }),
            console::ExitCtrlBreak);
}

}  // namespace
}  // namespace applyform
