#include "applyform/menu_bar.h"

#include <gtest/gtest.h>

#include <sstream>

#include "screens/catalogue.h"
#include "screens/menu_items.h"
#include "tests/console/fake_device.h"
#include "tests/console/headless_fixture.h"

namespace {

using applyform::MenuItems;
using testsupport::HeadlessConsole;

constexpr std::uint8_t Block = 219;

struct Written {
  int column;
  std::uint8_t character;
  std::uint8_t attribute;
};

// The cells and waits a stretch of trace holds, in order; waits as column -1.
std::vector<Written> CellsAndWaits(const std::vector<std::string>& lines, std::size_t from) {
  std::vector<Written> out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string ms, event;
    in >> ms >> event;
    if (event == "cell") {
      int column, row, character;
      std::string attribute;
      in >> column >> row >> character >> attribute;
      EXPECT_EQ(row, 1) << lines[i];
      out.push_back({column, static_cast<std::uint8_t>(character),
                     static_cast<std::uint8_t>(std::stoi(attribute, nullptr, 16))});
    } else if (event == "delay") {
      int ms80;
      in >> ms80;
      EXPECT_EQ(ms80, 80) << lines[i];
      out.push_back({-1, 0, 0});
    }
  }
  return out;
}

struct MoveCase {
  int from;
  bool right;
  bool waitAfterLast;
  int durationMs;
  // Front cells in the order written: "block", "blank", "hl" (a highlighted blank) or a
  // single highlighted character.
  const char* fronts;
};

// The fourteen moves of the animation, front cell by front cell.
// clang-format off
const MoveCase Moves[] = {
    {1, true, false, 800, "13 block,14 block,15 block,16 block,17 A,18 r,19 e,20 a,21 s,22 block,23 block"},
    {2, true, false, 800, "24 block,25 block,26 block,27 block,28 R,29 u,30 l,31 e,32 s,33 block,34 block"},
    {3, true, false, 800, "35 block,36 block,37 block,38 block,39 N,40 e,41 w,42 s,43 !,44 block,45 block"},
    {4, true, false, 800, "46 block,47 block,48 block,49 C,50 o,51 n,52 t,53 a,54 c,55 t,56 block"},
    {5, true, false, 800, "57 block,58 block,59 I,60 n,61 t,62 e,63 r,64 n,65 e,66 t,67 o"},
    {6, true, false, 800, "68 block,69 block,70 block,71 block,72 Q,73 u,74 i,75 t,76 !,77 block,78 block"},
    {7, true, true, 1120, "79 block,80 block,1 block,2 block,3 block,4 block,5 block,6 A,7 p,8 p,9 l,10 y,11 hl,12 hl"},
    {1, false, true, 1120, "3 block,2 block,1 blank,80 block,79 block,78 block,77 block,76 !,75 t,74 i,73 u,72 Q,71 hl,70 hl"},
    {2, false, true, 880, "14 block,13 block,12 block,11 block,10 y,9 l,8 p,7 p,6 A,5 hl,4 hl"},
    {3, false, true, 880, "25 block,24 block,23 block,22 block,21 s,20 a,19 e,18 r,17 A,16 hl,15 hl"},
    {4, false, true, 880, "36 block,35 block,34 block,33 block,32 s,31 e,30 l,29 u,28 R,27 hl,26 hl"},
    {5, false, true, 880, "47 block,46 block,45 block,44 block,43 !,42 s,41 w,40 e,39 N,38 hl,37 hl"},
    {6, false, true, 880, "58 block,57 block,56 block,55 t,54 c,53 a,52 t,51 n,50 o,49 C,48 hl"},
    {7, false, true, 880, "69 block,68 block,67 o,66 t,65 e,64 n,63 r,62 e,61 t,60 n,59 I"},
};
// clang-format on

Written ParseFront(const std::string& text) {
  std::istringstream in(text);
  int column;
  std::string what;
  in >> column >> what;
  if (what == "block") return {column, Block, 0x07};
  if (what == "blank") return {column, ' ', 0x07};
  if (what == "hl") return {column, ' ', 0x7F};
  return {column, static_cast<std::uint8_t>(what[0]), 0x7F};
}

int Wrap(int column) {
  return (column + 79) % 80 + 1;
}

TEST(MenuBar, EveryMoveWritesItsRearAndFrontCellsAndWaits) {
  for (const MoveCase& move : Moves) {
    const std::string name =
        std::string(move.right ? "right from " : "left from ") + std::to_string(move.from);
    HeadlessConsole run;
    applyform::ProgramState state;
    state.MenuState = static_cast<std::uint16_t>(move.from);
    const auto& source = MenuItems[static_cast<std::size_t>(move.from - 1)];
    const std::size_t mark = run.trace.lines.size();
    applyform::MoveHighlight(run.console, state, move.right);

    std::vector<Written> fronts;
    std::stringstream list(move.fronts);
    for (std::string item; std::getline(list, item, ',');) fronts.push_back(ParseFront(item));
    const int steps = static_cast<int>(fronts.size());

    std::vector<Written> expected;
    for (int s = 0; s < steps; ++s) {
      const int rear = Wrap(move.right ? source.firstColumn + s : source.firstColumn + 8 - s);
      const int inLabel = (rear - source.firstColumn + 80) % 80;
      const char ch = inLabel < 9 ? source.label[static_cast<std::size_t>(inLabel)] : ' ';
      expected.push_back({rear, static_cast<std::uint8_t>(ch), 0x07});
      expected.push_back(fronts[static_cast<std::size_t>(s)]);
      if (s < steps - 1 || move.waitAfterLast) expected.push_back({-1, 0, 0});
    }
    const auto written = CellsAndWaits(run.trace.lines, mark);
    ASSERT_EQ(written.size(), expected.size()) << name;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(written[k].column, expected[k].column) << name << ", write " << k;
      EXPECT_EQ(written[k].character, expected[k].character) << name << ", write " << k;
      EXPECT_EQ(written[k].attribute, expected[k].attribute) << name << ", write " << k;
    }
    EXPECT_EQ(run.console.NowMs(), move.durationMs) << name;
    const int to = move.right ? move.from % 7 + 1 : (move.from + 5) % 7 + 1;
    EXPECT_EQ(state.MenuState, to) << name;
  }
}

// Runs the menu bar from the given item with the keys; returns the state it ended in.
applyform::ProgramState RunMenu(HeadlessConsole& run, int startItem) {
  applyform::ProgramState state;
  state.MenuState = static_cast<std::uint16_t>(startItem);
  run.RunToExit([&](console::Console& con) { applyform::RunMenuBar(con, state); });
  return state;
}

std::string RowOne(const console::TextScreen& screen) {
  std::string row;
  for (int column = 1; column <= 80; ++column)
    row += static_cast<char>(screen.Cell(column, 1).character);
  return row;
}

TEST(MenuBar, EntryHighlightsTheCurrentItemOverTheStoredScreen) {
  HeadlessConsole run("Enter");
  const auto state = RunMenu(run, 4);
  EXPECT_EQ(state.MenuState, 4);
  const auto& screen = run.console.Screen();
  for (int item = 1; item <= 7; ++item) {
    const auto& entry = MenuItems[static_cast<std::size_t>(item - 1)];
    for (int k = 0; k < 9; ++k) {
      const auto cell = screen.Cell(entry.firstColumn + k, 1);
      EXPECT_EQ(cell.character,
                static_cast<std::uint8_t>(entry.label[static_cast<std::size_t>(k)]));
      EXPECT_EQ(cell.attribute, item == 4 ? 0x7F : 0x07) << "item " << item << " column " << k;
    }
  }
  // Enter as the first key: no move, no time passed, and the cursor hidden.
  EXPECT_EQ(run.console.NowMs(), 0);
  EXPECT_FALSE(run.console.Cursor().Visible());
  // Rows 2-25 are the stored screen as it is.
  EXPECT_TRUE(std::equal(screen.bytes.begin() + 160, screen.bytes.end(),
                         screens::MainMenuScreen.bytes.begin() + 160));
}

struct KeysCase {
  const char* keys;
  int startItem;
  int endItem;
  int durationMs;
};

TEST(MenuBar, KeysThatMoveAndKeysThatDoNot) {
  const KeysCase cases[] = {
      {"Right Enter", 1, 2, 800},
      {"\"M\" Enter", 1, 2, 800},
      {"\"K\" Enter", 2, 1, 880},
      {"\"m\" \"k\" Up Down Home Esc \"x\" Enter", 3, 3, 0},
      {"Left Enter", 1, 7, 1120},
      {"Right Enter", 7, 1, 1120},
      {"[Right Right Right Right] Enter", 1, 5, 3200},  // typed ahead: one move per key
      {"[Right Enter Right] Enter", 1, 2, 800},         // Enter ends the menu at once
  };
  for (const KeysCase& c : cases) {
    HeadlessConsole run(c.keys);
    const auto state = RunMenu(run, c.startItem);
    EXPECT_EQ(state.MenuState, c.endItem) << c.keys;
    EXPECT_EQ(run.console.NowMs(), c.durationMs) << c.keys;
  }
}

TEST(MenuBar, WrapMovesLeaveTheBarWhereTheTableSays) {
  HeadlessConsole run("Right Enter");
  RunMenu(run, 7);
  const auto& screen = run.console.Screen();
  EXPECT_EQ(RowOne(screen).substr(5, 5), "Apply");
  for (int column : {4, 5}) EXPECT_EQ(screen.Cell(column, 1), (console::TextCell{Block, 0x07}));
  for (int column : {11, 12}) EXPECT_EQ(screen.Cell(column, 1), (console::TextCell{' ', 0x7F}));
  // The columns crossed outside both items are left as normal blanks.
  for (int column : {79, 80, 1, 2, 3})
    EXPECT_EQ(screen.Cell(column, 1), (console::TextCell{' ', 0x07}));
  for (int column = 70; column <= 78; ++column) EXPECT_EQ(screen.Cell(column, 1).attribute, 0x07);
}

}  // namespace

namespace applyform {
namespace {

// At the menu with a user at the keyboard: between keys the program sleeps in one wait
// without limit, and a move's 10 steps keep to 800 ms however slow the display is.
TEST(MenuBar, IdleMenuWaitsForKeysWithoutWakingAndMovesKeepTime) {
  testsupport::Device device;
  device.display.presentCostMs = 3;
  device.display.typing = {console::ExtendedKey(console::ScanRight), console::CharacterKey(13)};
  ProgramState state;
  state.MenuState = 1;
  const std::int64_t start = device.clock.nowMs;
  RunMenuBar(device.console, state);
  EXPECT_EQ(state.MenuState, 2);
  std::vector<int> keyWaits;  // the waits of the polls, not those of the move's steps
  for (int timeoutMs : device.display.waits) {
    if (timeoutMs <= 0) keyWaits.push_back(timeoutMs);
  }
  EXPECT_EQ(keyWaits, (std::vector<int>{0, -1, 0, -1}));
  // Two pauses of the user, and 800 ms for the move: its ten steps absorb the pictures
  // shown within it; only three are shown outside it (the menu, the move's first step
  // before its chain starts, the bar where the move left it).
  EXPECT_EQ(device.clock.nowMs, start + 2 * device.display.userPauseMs + 800 + 3 * 3);
}

}  // namespace
}  // namespace applyform
