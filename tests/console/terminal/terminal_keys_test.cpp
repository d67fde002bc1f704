// Key decoding: the byte strings terminals send, in to PC key codes out; the same table
// through the terminal display in a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/terminal/terminal_keys.h"
#include "harness/pty_session.h"

namespace {

using console::InputEvent;

// Key codes as ReadKey hands them out: an extended key is 0 then its scan code; a
// Ctrl-Break is 3.
std::vector<int> Codes(const std::vector<InputEvent>& events) {
  std::vector<int> codes;
  for (const InputEvent& event : events) {
    if (event.kind == InputEvent::Kind::CtrlBreak) {
      // A break is told by its kind alone; the key beside it is not looked at. It becomes the
      // single number 3, so these lists cannot tell a break from a key whose character is 3.
      codes.push_back(3);
    } else if (event.key.character != 0) {
      codes.push_back(event.key.character);
    } else {
      // The 0 marks an extended key, so one such key adds two numbers: Up gives {0, Up}. The size
      // of a list therefore counts codes, not keys.
      codes.push_back(0);
      codes.push_back(event.key.scanCode);
    }
  }
  return codes;
}

// Makes a case's bytes readable in failure messages: "\x1b[A" becomes "ESC [ A ". Bytes are taken
// as unsigned char because a plain char may be negative from 0x80 up, and 0xE9 would then print as
// more than two hex digits.
std::string Printable(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char hex[8];
    if (c == 0x1B) {
      text += "ESC ";
    } else if (c > 0x20 && c < 0x7F) {
      // 0x20 is outside this range on purpose: a blank separates the bytes here, so a real blank
      // has to show as \x20.
      text += static_cast<char>(c);
      text += ' ';
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X ", c);
      text += hex;
    }
  }
  return text;
}

// One row serves three tests, so its codes must hold when the bytes are decoded at once, when they
// come one at a time, and when they pass through the display. The last of these leaves out rows
// with a 3 among their codes. The bytes are built from a literal and end at its first NUL, so a
// row cannot hold a zero byte.
struct KeyCase {
  const char* what;
  std::string bytes;
  std::vector<int> codes;
};

// Bare scan codes: the table writes the 0 in front of each one itself.
constexpr int Up = console::ScanUp, Down = console::ScanDown, Left = console::ScanLeft,
              Right = console::ScanRight, Home = console::ScanHome, End = console::ScanEnd,
              PgUp = console::ScanPgUp, PgDn = console::ScanPgDn, Ins = console::ScanInsert,
              Del = console::ScanDelete;
constexpr int F1 = console::ScanCodeOf("F1"), F2 = console::ScanCodeOf("F2"),
              F3 = console::ScanCodeOf("F3"), F4 = console::ScanCodeOf("F4"),
              F5 = console::ScanCodeOf("F5"), F6 = console::ScanCodeOf("F6"),
              F7 = console::ScanCodeOf("F7"), F8 = console::ScanCodeOf("F8"),
              F9 = console::ScanCodeOf("F9"), F10 = console::ScanCodeOf("F10"),
              F11 = console::ScanCodeOf("F11"), F12 = console::ScanCodeOf("F12");

// Each case's bytes arrive together, as a terminal writes one key's sequence.
const std::vector<KeyCase> KeyCases{
    {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, Up, 0, Down, 0, Right, 0, Left}},
    {"application-mode arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {0, Up, 0, Down, 0, Right, 0, Left}},
    {"modified arrows", "\x1b[1;5A\x1b[1;2D", {0, Up, 0, Left}},
    {"rxvt shifted arrows", "\x1b[a\x1bOd", {0, Up, 0, Left}},
    {"Home, four ways", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {0, Home, 0, Home, 0, Home, 0, Home}},
    {"End, four ways", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {0, End, 0, End, 0, End, 0, End}},
    {"page keys", "\x1b[5~\x1b[6~\x1b[5;5~", {0, PgUp, 0, PgDn, 0, PgUp}},
    {"rxvt modified page keys", "\x1b[5^\x1b[6$\x1b[5@", {0, PgUp, 0, PgDn, 0, PgUp}},
    {"Insert and Delete", "\x1b[2~\x1b[3~", {0, Ins, 0, Del}},
    {"F1-F4 as VT100 PF keys", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, F1, 0, F2, 0, F3, 0, F4}},
    {"F1-F4 with modifier", "\x1b[1;2P\x1b[1;5S", {0, F1, 0, F4}},
    {"F1-F5 rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {0, F1, 0, F2, 0, F3, 0, F4, 0, F5}},
    {"F1-F5 Linux console",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {0, F1, 0, F2, 0, F3, 0, F4, 0, F5}},
    {"F6-F12",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {0, F6, 0, F7, 0, F8, 0, F9, 0, F10, 0, F11, 0, F12}},
    {"Enter as CR and as LF", "\r\n", {13, 13}},
    {"Backspace as DEL and as BS", "\x7f\x08", {8, 8}},
    {"Tab and Ctrl-letters", "\t\x01\x19", {9, 1, 25}},
    {"printable ASCII", "aZ ~", {'a', 'Z', ' ', '~'}},
    {"UTF-8 through code page 437",
     "\xc3\xa9\xc3\xbc\xe2\x96\x91\xe2\x95\x94",
     {0x82, 0x81, 0xB0, 0xC9}},
    {"no code page 437 code: dropped",
     "\xe2\x82\xac"
     "x",
     {'x'}},
    {"Latin-1 byte (not UTF-8)", "\xe9x", {0x82, 'x'}},
    {"unknown sequences swallowed", "\x1b[99~\x1b[?1;2c\x1b[200~x\x1b[M", {'x'}},
    {"keypad in application mode", "\x1bOq\x1bOM", {'1', 13}},
    {"Escape then a letter, typed quickly", "\x1bxy", {27, 'x', 'y'}},
    {"Escape then a digit and a blank", "\x1b\x37 ", {27, '7', ' '}},  // 0x37 is '7'
    {"surrogate bytes are not UTF-8: Latin-1", "\xed\xa0\x80", {0xA1, 0xFF}},
    {"overlong form is not UTF-8: Latin-1", "\xe0\x80\xafx", {0x85, 'x'}},
    {"Escape twice", "\x1b\x1b", {27, 27}},
    {"Ctrl-C", "\x03", {3}},
    // Ctrl-C inside a sequence still coming breaks at once; the sequence is dropped.
    {"Ctrl-C after ESC [", "\x1b[\x03x", {3, 'x'}},
    {"Ctrl-C after ESC O", "\x1bO\x03x", {3, 'x'}},
    {"Ctrl-C inside a sequence's parameters", "\x1b[1;5\x03\x1b[A", {3, 0, Up}},
    {"Ctrl-C after ESC O and a modifier", "\x1bO5\x03", {3}},
    {"Ctrl-C after the Linux console's ESC [ [", "\x1b[[\x03", {3}},
    {"Ctrl-C right after ESC", "\x1b\x03", {3}},
    // Not inside a sequence: what came before is whole, and stays what it was.
    {"Ctrl-C after Escape and a digit",
     "\x1b"
     "0\x03",
     {27, '0', 3}},
    {"Ctrl-C after an rxvt shifted key", "\x1b[2$\x03", {0, Ins, 3}},
};

TEST(DecodeTerminalKeys, WholeSequences) {
  for (const KeyCase& test : KeyCases) {
    SCOPED_TRACE(std::string(test.what) + ": " + Printable(test.bytes));
    // With true the decoder may not hold back a tail that could still grow: the second Escape of
    // "Escape twice" must come out as 27 in this very call.
    const console::KeyDecodeResult result = console::DecodeTerminalKeys(test.bytes, true);
    EXPECT_EQ(Codes(result.events), test.codes);
    // Dropped bytes count as consumed too. The euro sign gives no code, yet its three bytes and
    // the x after it must add up to 4; otherwise a caller would be handed the same bytes again.
    EXPECT_EQ(result.consumed, test.bytes.size());
    EXPECT_FALSE(result.incomplete);
  }
}

TEST(DecodeTerminalKeys, ByteByByteGivesTheSameKeys) {
  // A slow link splits a sequence anywhere: the decoder waits for the rest.
  for (const KeyCase& test : KeyCases) {
    SCOPED_TRACE(std::string(test.what) + ": " + Printable(test.bytes));
    std::string pending;
    std::vector<InputEvent> events;
    for (char byte : test.bytes) {
      // Pending holds just the bytes not yet consumed. For "\x1b[A" it grows to three bytes over
      // three calls, the third gives Up and consumes them all, and pending is empty again. Without
      // the erase below, a finished key would be decoded a second time.
      pending += byte;
      console::KeyDecodeResult result = console::DecodeTerminalKeys(pending, false);
      events.insert(events.end(), result.events.begin(), result.events.end());
      pending.erase(0, result.consumed);
      // Checked after the erase: the decoder must report a wait exactly when it left bytes behind,
      // at every possible split of the sequence.
      EXPECT_EQ(result.incomplete, !pending.empty());
    }
    // Settles what could still have become something longer, such as a trailing Escape. When the
    // loop has used up everything, pending is empty and this call must add no events.
    const console::KeyDecodeResult rest = console::DecodeTerminalKeys(pending, true);
    events.insert(events.end(), rest.events.begin(), rest.events.end());
    EXPECT_EQ(Codes(events), test.codes);
  }
}

TEST(DecodeTerminalKeys, UnfinishedSequenceWaitsThenEndsAsTyped) {
  // The two lists do not overlap: afterDelay holds what the leftover bytes give, not the whole
  // input. For "a\x1b" the first call gives 'a' and consumes one byte, so just 27 is left for
  // later.
  struct Case {
    std::string bytes;
    std::vector<int> whileWaiting;
    std::vector<int> afterDelay;
  };
  const std::vector<Case> cases{
      {"\x1b", {}, {27}},       {"a\x1b", {'a'}, {27}},
      {"\x1b[", {}, {27, '['}}, {"\x1b[1;5", {}, {27, '[', '1', ';', '5'}},
      {"\x1bO", {}, {27, 'O'}}, {"\x1b[[", {}, {27, '[', '['}},
      {"\xc3", {}, {}},          // half a UTF-8 character, then as Latin-1: no code page 437 code
      {"\xe2\x96", {}, {0x83}},  // then a lone 0xE2 is Latin-1 a-circumflex
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Printable(test.bytes));
    const console::KeyDecodeResult waiting = console::DecodeTerminalKeys(test.bytes, false);
    EXPECT_TRUE(waiting.incomplete);
    EXPECT_EQ(Codes(waiting.events), test.whileWaiting);
    std::string rest = test.bytes.substr(waiting.consumed);
    std::vector<InputEvent> events;
    while (!rest.empty()) {  // the display decodes again what follows the lone ESC
      const console::KeyDecodeResult done = console::DecodeTerminalKeys(rest, true);
      ASSERT_FALSE(done.incomplete);
      // A call that consumed nothing would leave rest as it was and the loop would never end, so
      // this has to be an ASSERT.
      ASSERT_GT(done.consumed, 0u);
      events.insert(events.end(), done.events.begin(), done.events.end());
      rest.erase(0, done.consumed);
    }
    EXPECT_EQ(Codes(events), test.afterDelay);
  }
}

// The suspend flag is the sole sign of Ctrl-Z: no code 26 appears among the events. The 'a' before
// it is still delivered, and the two bytes consumed are that 'a' and the Ctrl-Z itself, so
// decoding the rest does not suspend again.
TEST(DecodeTerminalKeys, CtrlZStopsDecodingAndAsksForASuspend) {
  const console::KeyDecodeResult result = console::DecodeTerminalKeys("a\x1a\x1b[A", true);
  EXPECT_TRUE(result.suspend);
  EXPECT_EQ(Codes(result.events), std::vector<int>{'a'});
  EXPECT_EQ(result.consumed, 2u);  // the arrow is decoded after the suspend
  EXPECT_FALSE(console::DecodeTerminalKeys("\x1b[A", true).suspend);
}

TEST(DecodeTerminalKeys, CountsCharactersWithoutACodePage437Code) {
  // Euro sign, multiplication sign, an emoji; then a Latin-1 byte that has no code either.
  const console::KeyDecodeResult result =
      console::DecodeTerminalKeys("\xe2\x82\xac\xc3\x97x\xf0\x9f\x98\x80\xaf", true);
  EXPECT_EQ(Codes(result.events), std::vector<int>{'x'});
  // Counts characters, not bytes: three UTF-8 characters of 3, 2 and 4 bytes and one single byte
  // make 4, not 10.
  EXPECT_EQ(result.unmapped, 4);
}

TEST(DecodeTerminalKeys, TerminalDescriptionKeysComeFirst) {
  // The first string is Home in the table above; here the passed list must win and make it End.
  // The second shows that a listed string need not look like a usual key sequence.
  const std::vector<console::TerminalKeyString> keys{
      {"\x1b[1~", console::ExtendedKey(End)},  // a terminal whose find key is End
      {"\x1bZZ", console::ExtendedKey(F1)},
  };
  // Passing false shows that a full match is given out at once, with no wait for more bytes.
  const console::KeyDecodeResult found = console::DecodeTerminalKeys("\x1b[1~\x1bZZ", false, keys);
  EXPECT_EQ(Codes(found.events), (std::vector<int>{0, End, 0, F1}));
  // The start of a listed string has to wait as well, or the rest of that key would arrive as
  // separate characters.
  EXPECT_TRUE(console::DecodeTerminalKeys("\x1bZ", false, keys).incomplete);
}

// The same keys typed into the terminal display of a running program.
class TerminalDisplayKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files. Neither
    // file is created here, because the tests take the appearance of the state file as the sign
    // that the program is up.
    directory_ =
        std::filesystem::temp_directory_path() / ("terminal_keys_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
    log_ = directory_ / "keys.log";
    state_ = directory_ / "state.bin";
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // Reads the whole log afresh at each call, so it can be polled. While there is no log yet the
  // stream fails and the list is empty.
  std::vector<int> Logged() const {
    std::ifstream in(log_);
    std::vector<int> codes;
    for (int code; in >> code;) codes.push_back(code);
    return codes;
  }

  harness::PtyOptions ProbeOptions() const {
    harness::PtyOptions options;
    // The order matters: the probe gets the log's path first, then the state file's.
    options.arguments = {log_, state_};
    return options;
  }

  std::filesystem::path directory_, log_, state_;
};

TEST_F(TerminalDisplayKeys, EachFormArrivesAsItsPcCodes) {
  harness::PtySession session(TERMINAL_PROBE_BINARY, ProbeOptions());
  ASSERT_TRUE(session.WaitUntil([&] { return std::filesystem::exists(state_); }));
  // Grows along with the log, which one session fills for all the cases. Comparing the whole of it
  // also catches a late stray code from an earlier case.
  std::vector<int> expected;
  for (const KeyCase& test : KeyCases) {
    // Ctrl-C ends the probe.
    if (std::find(test.codes.begin(), test.codes.end(), 3) != test.codes.end()) continue;
    SCOPED_TRACE(std::string(test.what) + ": " + Printable(test.bytes));
    session.Send(test.bytes);
    expected.insert(expected.end(), test.codes.begin(), test.codes.end());
    // Waits for at least the expected count, so surplus codes end the wait and show up in the
    // comparison below. It also keeps one case's bytes from running into the next one's.
    ASSERT_TRUE(session.WaitUntil([&] { return Logged().size() >= expected.size(); }))
        << "codes so far: " << ::testing::PrintToString(Logged());
    EXPECT_EQ(Logged(), expected);
  }
  session.Send("q");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitCode(), 0);
}

TEST_F(TerminalDisplayKeys, CtrlCAndSigintBreakTheProgram) {
  // Both ways must end alike, with the same exit code and the same ^C on the screen.
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGINT" : "Ctrl-C byte");
    harness::PtySession session(TERMINAL_PROBE_BINARY, ProbeOptions());
    ASSERT_TRUE(session.WaitUntil([&] { return std::filesystem::exists(state_); }));
    if (bySignal) {
      session.Signal(SIGINT);
    } else {
      session.Send("\x03");
    }
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitCode(), 255);
    EXPECT_NE(session.Screen().Text().find("^C"), std::string::npos) << session.Screen().Text();
    // Both runs share the directory. A state file left from the first would satisfy the second
    // run's wait at once, and the break could be sent before the program is ready.
    std::filesystem::remove(state_);
  }
}

}  // namespace
