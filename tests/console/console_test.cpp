/*
 * Drives a text console with scripted keys, writes, copies and delays, then checks the cells,
 * cursor, attribute byte and trace they leave. The console tests build a fresh HeadlessConsole,
 * whose trace lines begin with the virtual time in milliseconds, as in "80 delay 800". Calls
 * expected to end the program go through RunToExit, which hands back the exit code so that the
 * screen and trace can still be examined. The last tests need no console: they call the key script
 * parser, the UTF-8 decoder and the code page 437 conversions directly.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "console/cp437.h"
#include "tests/console/headless_fixture.h"

namespace {

using testsupport::HeadlessConsole;

// Since 7 is odd, the values repeat only after 256 bytes, so a copy taken from a wrong offset
// shows up. A shift of 160, for example, changes each value by 160 * 7 mod 256 = 96.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

TEST(ConsoleWriter, CharacterInLastCellScrollsWholeScreen) {
  HeadlessConsole run;
  auto& con = run.console;
  con.GotoXY(5, 1);
  con.WriteChar('T');  // on row 1: scrolled off
  con.GotoXY(5, 2);
  con.WriteChar('S');  // on row 2: lands on row 1
  // Set only after both letters are written, so that the blank row's 0x17 (background 1,
  // foreground 7) can come only from the colours in force when the scroll happens.
  con.SetTextBackground(1);
  con.GotoXY(80, 25);
  con.WriteChar('Z');
  EXPECT_EQ(con.Screen().Cell(5, 1).character, 'S');
  EXPECT_EQ(con.Screen().Cell(80, 24).character, 'Z');
  // The new bottom row is blank in the writer's colours; the cursor is at its start.
  EXPECT_EQ(con.Screen().Cell(80, 25), (console::TextCell{' ', 0x17}));
  EXPECT_EQ(con.Cursor().column, 1);
  EXPECT_EQ(con.Cursor().row, 25);
  // The whole trace is searched, so the test does not depend on where the scroll is logged among
  // the other events.
  EXPECT_NE(std::find(run.trace.lines.begin(), run.trace.lines.end(), "0 scroll"),
            run.trace.lines.end());
}

// One character written on row 5. The expected row tells a wrap or line feed (6) from a move
// within the line (5).
struct ControlCase {
  std::uint8_t code;
  int startColumn;
  int column, row;  // cursor after
  bool writesCell;
};

TEST(ConsoleWriter, ControlCodes) {
  const ControlCase cases[] = {
      {7, 10, 10, 5, false},                          // bell: cursor stays
      {8, 10, 9, 5, false},  {8, 1, 1, 5, false},     // backspace stops in column 1
      {13, 10, 1, 5, false}, {10, 10, 10, 6, false},  // line feed keeps the column
      {0, 10, 11, 5, true},  {'A', 80, 1, 6, true},   // code 0 is an ordinary cell
  };
  for (const ControlCase& c : cases) {
    HeadlessConsole run;
    run.console.GotoXY(c.startColumn, 5);
    // A copy, not a reference, because the comparison below needs the cells as they were. The
    // cursor is no part of it, so a code that only moves the cursor leaves the two equal.
    const console::TextScreen before = run.console.Screen();
    run.console.WriteChar(c.code);
    EXPECT_EQ(run.console.Cursor().column, c.column) << "code " << int(c.code);
    EXPECT_EQ(run.console.Cursor().row, c.row) << "code " << int(c.code);
    EXPECT_EQ(run.console.Screen() != before, c.writesCell) << "code " << int(c.code);
    if (c.writesCell) {
      EXPECT_EQ(run.console.Screen().Cell(c.startColumn, 5).character, c.code);
    }
  }
}

// The attribute byte holds the blink bit, three background bits and four foreground bits. Colour
// 20 is 16 + 4, giving 0x80 + 0x70 + 4 = 0xF4. Background 9 becomes 1 and leaves the rest, giving
// 0x94. Colour 8 is below 16, so it also clears blink, giving 0x18.
TEST(ConsoleWriter, ColoursFollowTheAttributeRules) {
  HeadlessConsole run;
  auto& con = run.console;
  EXPECT_EQ(con.TextAttr(), 0x07);
  con.SetTextBackground(7);
  con.SetTextColor(15);
  EXPECT_EQ(con.TextAttr(), 0x7F);
  con.SetTextColor(20);  // above 15: foreground 4 with the blink bit
  EXPECT_EQ(con.TextAttr(), 0xF4);
  con.SetTextBackground(9);  // mod 8, blink kept
  EXPECT_EQ(con.TextAttr(), 0x94);
  con.SetTextColor(8);
  EXPECT_EQ(con.TextAttr(), 0x18);
  con.ClearScreen();
  EXPECT_EQ(con.Screen().Cell(40, 13), (console::TextCell{' ', 0x18}));
  EXPECT_EQ(con.Cursor().column, 1);
}

TEST(ConsoleCopy, BytesPastTheScreenEndAreDropped) {
  HeadlessConsole run;
  auto& con = run.console;
  const console::TextScreen before = con.Screen();
  const auto image = Pattern(4000);
  // The target starts at byte 800, which is column 1 of row 6 at 160 bytes a row. Of the 3840
  // bytes asked for, 4000 - 800 = 3200 fit and the last 640 are dropped.
  con.CopyToScreen({"Pattern", image, 0}, 800, 3840);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const auto at = static_cast<std::size_t>(console::CellOffset(column, row));
      if (row < 6) {
        EXPECT_EQ(con.Screen().Cell(column, row), before.Cell(column, row)) << column << "," << row;
      } else {
        // The subtraction is unsigned and would wrap for rows 1 to 5, which the branch above keeps
        // away from it. Only the byte at the cell's offset is compared, not the one after it.
        EXPECT_EQ(con.Screen().bytes[at], image[at - 800]) << column << "," << row;
      }
    }
  }
  // The trace gives source offset, target offset and the length asked for, not the 3200 bytes that
  // were stored.
  EXPECT_EQ(run.trace.lines.back(), "0 copy Pattern 0 800 3840");
}

TEST(ConsoleCopy, ReadsFromAnOffsetIntoTheImage) {
  HeadlessConsole run;
  const auto image = Pattern(480);
  // From moves the start of the source, so 480 - 160 = 320 bytes remain and the copy ends exactly
  // at the image's end.
  run.console.CopyToScreen(console::ImageSource{"Doc", image}.From(160), 0, 320);
  EXPECT_TRUE(std::equal(image.begin() + 160, image.end(), run.console.Screen().bytes.begin()));
  EXPECT_EQ(run.trace.lines.back(), "0 copy Doc 160 0 320");
}

TEST(ConsoleKeys, ExtendedKeysComeAsZeroThenScanCode) {
  HeadlessConsole run("Left \"a\" code:0 Enter");
  auto& con = run.console;
  EXPECT_EQ(con.ReadKey(), 0);
  EXPECT_TRUE(con.KeyPressed());  // the scan code is still to come
  EXPECT_EQ(con.ReadKey(), 0x4B);
  EXPECT_EQ(con.ReadKey(), 'a');
  EXPECT_EQ(con.ReadKey(), 3);  // a key with character and scan code both 0
  EXPECT_EQ(con.ReadKey(), 13);
  // Reading on after the last scripted key ends the run with its own exit code instead of waiting
  // for input that cannot come.
  EXPECT_EQ(run.RunToExit([](console::Console& c) { c.ReadKey(); }), console::ExitScriptUsedUp);
}

TEST(ConsoleKeys, GroupsArriveTogetherAndFlushDiscardsOnlyWaitingKeys) {
  HeadlessConsole run("[Down Down Down] Up");
  auto& con = run.console;
  // This poll brings the first script item into the buffer. A bracketed group is one item, so all
  // three keys are waiting after it.
  EXPECT_TRUE(con.KeyPressed());
  EXPECT_EQ(con.WaitingKeys(), 3u);
  con.FlushKeyboard();
  EXPECT_EQ(con.WaitingKeys(), 0u);
  EXPECT_EQ(run.trace.lines.back(), "0 flush 3");
  EXPECT_EQ(con.ReadKey(), 0);  // the next script item is not waiting yet, so it survives
  EXPECT_EQ(con.ReadKey(), 0x48);
}

// One group puts all three events in the buffer together. The break prints ^C at the cursor, moves
// to the start of the next row and exits with 255, and the "y" behind it is discarded.
TEST(ConsoleKeys, CtrlBreakEndsAtNextReadWithCaretC) {
  HeadlessConsole run("[\"x\" Ctrl-Break \"y\"]");
  run.console.GotoXY(3, 4);
  const int code = run.RunToExit([](console::Console& c) {
    c.ReadKey();
    c.ReadKey();
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(run.console.Screen().Cell(3, 4).character, '^');
  EXPECT_EQ(run.console.Screen().Cell(4, 4).character, 'C');
  EXPECT_EQ(run.console.Cursor().column, 1);
  EXPECT_EQ(run.console.Cursor().row, 5);
  EXPECT_EQ(run.console.WaitingKeys(), 0u);
  EXPECT_EQ(run.trace.lines.back(), "0 exit 255");
}

// The two reads use up the zero and the scan code of Right. The caret then stands in the cell
// where 'Q' would have gone, so the run ended before that character was stored.
TEST(ConsoleKeys, CtrlBreakEndsAtNextWrite) {
  HeadlessConsole run("[Right Ctrl-Break]");
  const int code = run.RunToExit([](console::Console& c) {
    c.ReadKey();
    c.ReadKey();
    c.DelayMs(80);
    c.WriteChar('Q');
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(run.console.Screen().Cell(1, 1).character, '^');
}

TEST(ConsoleClock, DelayAdvancesVirtualTimeOnly) {
  HeadlessConsole run;
  run.console.DelayMs(80);
  run.console.DelayMs(800);
  EXPECT_EQ(run.console.NowMs(), 880);
  // An event carries the time at which it began: the second delay starts at 80 and ends at 880.
  EXPECT_EQ(run.trace.lines.back(), "80 delay 800");
}

TEST(ConsoleCursor, ShapeDecidesVisibility) {
  HeadlessConsole run;
  run.console.SetCursorShape(console::CursorShapeHidden);
  EXPECT_FALSE(run.console.Cursor().Visible());
  run.console.SetCursorShape(console::CursorShapeShown);
  EXPECT_TRUE(run.console.Cursor().Visible());
  EXPECT_EQ(run.trace.lines.back(), "0 shape 0x0506");
}

// The outer list has one entry for each script item, the inner one the keys that arrive together
// in it. Plain text "ab" is thus two items of one key, while [Up "hi"] is one item of three.
struct ScriptCase {
  const char* script;
  std::vector<std::vector<console::PcKey>> items;
};

TEST(KeyScript, ParsesTokens) {
  using console::CharacterKey;
  using console::ExtendedKey;
  const ScriptCase cases[] = {
      {"Enter Esc Backspace Tab",
       {{CharacterKey(13)}, {CharacterKey(27)}, {CharacterKey(8)}, {CharacterKey(9)}}},
      {"Home End PgUp PgDn F1 F12",
       {{ExtendedKey(0x47)},
        {ExtendedKey(0x4F)},
        {ExtendedKey(0x49)},
        {ExtendedKey(0x51)},
        {ExtendedKey(0x3B)},
        {ExtendedKey(0x86)}}},
      {"\"ab\"", {{CharacterKey('a')}, {CharacterKey('b')}}},
      {"\"\\\"\\\\\"", {{CharacterKey('"')}, {CharacterKey('\\')}}},
      {"\"\xC3\xA9\xE2\x96\x88\"", {{CharacterKey(0x82)}, {CharacterKey(219)}}},  // é, █
      {"code:255 code:0", {{CharacterKey(255)}, {CharacterKey(0)}}},
      {"[Up \"hi\"] Down",
       {{ExtendedKey(0x48), CharacterKey('h'), CharacterKey('i')}, {ExtendedKey(0x50)}}},
  };
  for (const ScriptCase& c : cases) {
    console::KeyScript script = console::KeyScript::Parse(c.script);
    for (const auto& expected : c.items) {
      // An assertion that stops the test, so that TakeNext is not called on a script with too few
      // items. The size check below likewise guards the indexing.
      ASSERT_FALSE(script.Empty()) << c.script;
      const auto item = script.TakeNext();
      ASSERT_EQ(item.size(), expected.size()) << c.script;
      for (std::size_t k = 0; k < item.size(); ++k) EXPECT_EQ(item[k].key, expected[k]) << c.script;
    }
    // Catches a parser that yields more items than expected, which the loop above would not
    // notice.
    EXPECT_TRUE(script.Empty()) << c.script;
  }
}

TEST(KeyScript, RejectsBadTokensQuotingThemSafely) {
  struct Case {
    std::string script;
    std::string says;  // the message holds this
  };
  // Far longer than a message may be. The quoted part keeps 40 characters, the opening quote and
  // 39 of the x's, and then "...".
  const std::string longText(50000, 'x');
  const Case cases[] = {
      {"Enterr", "unknown key in key script: \"Enterr\""},
      {"code:256", "bad key code in key script: \"code:256\""},
      {"code:x", "\"code:x\""},
      {"\"open", "unterminated text in key script: \"\\\"open\""},
      {"[Up", "[ without ]"},
      {"Up]", "] without ["},
      {"[[Up]]", "nested ["},
      {"\"\xE2\x82\xAC\"", "code page 437 code in key script: \"\xE2\x82\xAC\""},
      // Strict UTF-8: an overlong '/', a surrogate, a code point past U+10FFFF, a lone
      // continuation byte.
      {"\"\xC0\xAF\"", "not UTF-8 in key script: \"\\xc0\\xaf\""},
      {"\"\xED\xA0\x80\"", "\"\\xed\\xa0\\x80\""},
      {"\"\xF4\x90\x80\x80\"", "\"\\xf4\\x90\\x80\\x80\""},
      {"\"a\x80\"", "\"a\\x80\""},
      // A token that would steer the terminal reaches it escaped.
      {"\x1b"
       "clear\x07",
       "\"\\x1bclear\\x07\""},
      // A huge unterminated text is cut to a few dozen characters.
      {"\"" + longText, "\"\\\"" + std::string(39, 'x') + "...\""},
  };
  for (const Case& c : cases) {
    // Escaped here too, because a failing case would otherwise print its raw control bytes to the
    // terminal.
    SCOPED_TRACE(console::EscapedForMessage(c.script));
    try {
      console::KeyScript::Parse(c.script);
      // Reached only when nothing was thrown. It records a failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const console::KeyScriptError& error) {
      EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
      EXPECT_LT(error.message.size(), 200u);
      // The byte must be unsigned: a valid euro sign is quoted as it came, and its bytes above
      // 0x7F would be negative in a signed char and fail the comparison.
      for (unsigned char byte : error.message) EXPECT_GE(byte, 0x20) << error.message;
    }
  }
}

// One bad sequence makes the whole string undecodable, shown as nullopt. Overlong means that fewer
// bytes would do: C0 AF carries 0x2F, which fits in one.
TEST(Utf8, OneStrictDecoder) {
  struct Case {
    std::string bytes;
    std::optional<std::u32string> decoded;
  };
  const Case cases[] = {
      {"a\xC3\xA9\xE2\x96\x88\xF0\x9F\x98\x80", U"a\u00E9\u2588\U0001F600"},
      {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
       U"\u0080\u07FF\u0800\uFFFF\U0010FFFF"},  // the edges of each length
      {"\xC0\xAF", std::nullopt},               // overlong '/'
      {"\xC1\xBF", std::nullopt},               // overlong
      {"\xE0\x9F\xBF", std::nullopt},           // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", std::nullopt},       // overlong U+FFFF
      {"\xED\xA0\x80", std::nullopt},           // surrogate U+D800
      {"\xED\xBF\xBF", std::nullopt},           // surrogate U+DFFF
      {"\xF4\x90\x80\x80", std::nullopt},       // U+110000
      {"\xF5\x80\x80\x80", std::nullopt},       // lead byte past U+10FFFF
      {"\x80", std::nullopt},                   // continuation without a lead
      {"\xE2\x96", std::nullopt},               // cut short
      {"\xE2\x28\xA1", std::nullopt},           // lead then a non-continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(console::EscapedForMessage(c.bytes));
    EXPECT_EQ(console::DecodeUtf8(c.bytes), c.decoded);
  }
  // DecodeUtf8 refuses these two bytes outright, but decoding a single character tells a sequence
  // cut short, which more input could complete, from a malformed one.
  EXPECT_EQ(console::DecodeUtf8Character("\xE2\x96", 0).status,
            console::Utf8Character::Status::Incomplete);
}

TEST(Cp437, EveryCodeRoundTripsThroughUnicode) {
  // Coming back to the same code also proves that no two codes from 1 to 255 share a Unicode
  // character. Code 0 is left out.
  for (int code = 1; code < 256; ++code) {
    const auto back =
        console::Cp437FromUnicode(console::Cp437Unicode[static_cast<std::size_t>(code)]);
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code) << code;
  }
  EXPECT_EQ(console::Cp437ToUtf8("\x01\xDB\xFF"), "\xE2\x98\xBA\xE2\x96\x88\xC2\xA0");
  EXPECT_FALSE(console::Cp437FromUnicode(U'\u20AC').has_value());
}

}  // namespace
