// What a BBS caller's connection brings in: keys from the bytes a terminal program sends,
// telnet commands taken out and answered, and the drop files (DOOR32.SYS, DOOR.SYS).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/door/door_keys.h"
#include "console/door/drop_file.h"
#include "console/door/telnet.h"

namespace {

using console::InputEvent;

// Keys as text: "Enter", "Up", "'a'", "#130" for codes outside printable ASCII.
std::string Describe(const std::vector<InputEvent>& events) {
  std::string text;
  for (const InputEvent& event : events) {
    if (!text.empty()) text += ' ';
    // Handled before the table search, since a break is told by the event's kind and not by its
    // key.
    if (event.kind == InputEvent::Kind::CtrlBreak) {
      text += "Break";
      continue;
    }
    bool named = false;
    // The table is searched before the character is looked at, so a key listed there appears by
    // name and only the others fall through to a quoted character or a number.
    for (const console::NamedKey& key : console::ExtendedKeys) {
      if (key.key == event.key) {
        text += key.name;
        named = true;
        break;
      }
    }
    if (named) continue;
    const int code = event.key.character;
    text += code >= 0x20 && code < 0x7F ? "'" + std::string(1, char(code)) + "'"
                                        : "#" + std::to_string(code);
  }
  return text;
}

// Feeds one decoder read by read, as a connection may split the bytes anywhere. A CR gives Enter
// at once and swallows one LF or NUL after it, even from the next read. In the overlong case 40 +
// 24 parameter bytes reach the limit of 64, the sequence is dropped, and the '2' after it is an
// ordinary key.
TEST(DoorKeys, BytesAsTheyArrive) {
  struct Case {
    std::vector<std::string> reads;  // one Feed each
    bool expire;                     // the escape delay runs out after the last
    std::string keys;
  };
  const Case cases[] = {
      {{"ab\x82\xdb\xff"}, false, "'a' 'b' #130 #219 #255"},  // code page 437 as is
      {{"\r", "\n", std::string("\r\0x", 3), "\rx"}, false, "Enter Enter 'x' Enter 'x'"},
      {{std::string("\r\0", 2), "\n"}, false, "Enter Enter"},  // the LF after CR NUL is a line
      {{"\n\n"}, false, "Enter Enter"},
      {{"\x7f\x08"}, false, "Backspace Backspace"},
      {{"\x03"}, false, "Break"},
      {{"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F"}, false, "Up Down Right Left Home End"},
      {{"\x1bOA\x1bOD\x1bOH\x1bOF"}, false, "Up Left Home End"},
      {{"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~"}, false, "Home Insert Delete End PgUp PgDn"},
      {{"\x1b[V\x1b[U\x1b[K"}, false, "PgUp PgDn End"},  // the ANSI-BBS forms
      {{"\x1b[1;5C"}, false, "Right"},                   // a modifier is dropped
      {{"\x1b", "[", "6", "~"}, false, "PgDn"},          // split across reads
      {{"\x1b"}, false, ""},                             // may still become a key
      {{"\x1b"}, true, "Esc"},
      {{"\x1b["}, true, "Esc '['"},
      {{"\x1bx"}, false, "Esc 'x'"},
      // Ctrl-C acts at once wherever it comes in a sequence, which is dropped.
      {{"\x1b\x03x"}, false, "Break 'x'"},
      {{"\x1b[\x03x"}, false, "Break 'x'"},
      {{"\x1bO\x03x"}, false, "Break 'x'"},
      {{"\x1b[1;5\x03x"}, false, "Break 'x'"},
      {{"\x1b[", "\x03"}, false, "Break"},
      // A sequence longer than any key is dropped at 64 parameter bytes, however it comes.
      {{"\x1b[" + std::string(64, '1') + "2x"}, false, "'2' 'x'"},
      {{"\x1b[" + std::string(40, '1'), std::string(24, '1') + "2"}, false, "'2'"},
      {{"\x1b[99~\x1b[?1;2c"
        "a"},
       false,
       "'a'"},  // unknown sequences dropped whole
  };
  for (const Case& test : cases) {
    // A new decoder for every case, because a half-received sequence or a CR waiting for its
    // partner would carry over into the next.
    console::DoorKeyDecoder decoder;
    std::vector<InputEvent> events;
    for (const std::string& read : test.reads) {
      for (const InputEvent& event : decoder.Feed(read)) events.push_back(event);
    }
    if (test.expire) {
      // Expire gives up on a sequence still held and returns its bytes as keys: ESC alone becomes
      // Esc, and ESC [ becomes Esc and '['.
      for (const InputEvent& event : decoder.Expire()) events.push_back(event);
    }
    std::string input;
    // The bar marks where each read ended, so a failure message shows how the input was split.
    for (const std::string& read : test.reads) input += read + "|";
    EXPECT_EQ(Describe(events), test.keys) << testing::PrintToString(input);
  }
}

// The answer to the door's ESC [ c is no key; the decoder keeps its parameters.
TEST(DoorKeys, DeviceAttributesAnswer) {
  // The attributes are the text between ESC [ and the final c, with the leading ? or = kept. They
  // stay nullopt until an answer has come.
  struct Case {
    std::string received;
    std::optional<std::string> attributes;
    std::string keys;
  };
  const Case cases[] = {
      {"a\x1b[=67;84;101;114;109;1;316cb", "=67;84;101;114;109;1;316", "'a' 'b'"},
      {"\x1b[?1;2c", "?1;2", ""},
      {"\x1b[?62;22c\r", "?62;22", "Enter"},
      {"\x1b[c\x1b[0c", std::nullopt, ""},  // no ? or =: not an answer
  };
  for (const Case& test : cases) {
    console::DoorKeyDecoder decoder;
    std::vector<InputEvent> events;
    // One byte in each call, so the decoder has to gather the parameters across many calls.
    for (char c : test.received) {
      for (const InputEvent& event : decoder.Feed(std::string(1, c))) events.push_back(event);
    }
    EXPECT_EQ(decoder.DeviceAttributes(), test.attributes) << testing::PrintToString(test.received);
    EXPECT_EQ(Describe(events), test.keys) << testing::PrintToString(test.received);
  }
}

// Takes ints because a value such as 255 would be a narrowing error in a braced list of signed
// chars. Appending byte by byte keeps zeros, which would end a string literal's text.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// IAC starts every command. WILL and WONT speak of the sender's own side, DO and DONT of the other
// side, and SB to SE enclose the data of one option.
constexpr int Iac = 255, Will = 251, Wont = 252, Do = 253, Dont = 254, Sb = 250, Se = 240;
constexpr int Echo = 1, Sga = 3, Binary = 0, Naws = 31, Ttype = 24, Linemode = 34;

// The two WILLs cover what the door itself does; DO NAWS asks the client to report its window
// size. A second call returns nothing, so the questions are not repeated.
TEST(Telnet, OffersEchoAndNoGoAheadAndAsksForTheSize) {
  console::TelnetCodec codec;
  EXPECT_EQ(codec.Offer(), Bytes({Iac, Will, Echo, Iac, Will, Sga, Iac, Do, Naws}));
  EXPECT_EQ(codec.Offer(), "");  // asked once
}

TEST(Telnet, AnswersAndStripsCommands) {
  // The data is what remains for the key decoder once commands are removed, and the replies are
  // all the bytes owed to the client. Agreement already in force gets no reply, since two ends
  // that acknowledge each other's acknowledgements would never stop.
  struct Case {
    std::string name;
    std::string received;
    std::string data;
    std::string replies;
  };
  const Case cases[] = {
      {"acknowledgements of our offer need no answer", Bytes({Iac, Do, Echo, 'a', Iac, Do, Sga}),
       "a", ""},
      {"the client's own offers: refused unless we can use them; NAWS was asked for",
       Bytes({Iac, Will, Naws, Iac, Will, Ttype, Iac, Will, Sga, Iac, Will, Binary}), "",
       Bytes({Iac, Dont, Ttype, Iac, Do, Sga, Iac, Do, Binary})},
      {"requests for what we do not do", Bytes({Iac, Do, Linemode, Iac, Do, Naws}), "",
       Bytes({Iac, Wont, Linemode, Iac, Wont, Naws})},
      {"interrupt and break are Ctrl-C", Bytes({'a', Iac, 244, Iac, 243}), "a\x03\x03", ""},
      {"binary output when asked", Bytes({Iac, Do, Binary}), "", Bytes({Iac, Will, Binary})},
      {"refusal of an offer is taken silently", Bytes({Iac, Dont, Echo}), "", ""},
      {"subnegotiation dropped whole, IAC IAC inside it too",
       Bytes({'x', Iac, Sb, Naws, 0, 80, Iac, Iac, 25, Iac, Se, 'y'}), "xy", ""},
      {"a doubled IAC is data 255", Bytes({'a', Iac, Iac, 'b'}), Bytes({'a', 255, 'b'}), ""},
      {"two-byte commands dropped (NOP, AYT, GA)", Bytes({Iac, 241, 'q', Iac, 246, Iac, 249}), "q",
       ""},
      {"a repeated request changes nothing", Bytes({Iac, Will, Sga, Iac, Will, Sga}), "",
       Bytes({Iac, Do, Sga})},
  };
  for (const Case& test : cases) {
    console::TelnetCodec codec;
    // Makes the offers first, so that DO ECHO counts as their acknowledgement and WILL NAWS as the
    // answer to our request. The returned bytes are ignored here and do not appear in the replies.
    codec.Offer();
    std::string replies;
    // Byte by byte: every command split at every point.
    std::string data;
    // Receive returns the data bytes and appends its answers to the same string, so the replies
    // add up over the calls. A lone IAC yields nothing until the next byte tells whether it is a
    // command or data 255.
    for (char c : test.received) data += codec.Receive(std::string(1, c), replies);
    EXPECT_EQ(data, test.data) << test.name;
    EXPECT_EQ(replies, test.replies) << test.name;
  }
}

// The first DO only acknowledges the offer and draws no reply. DONT turns the option off and is
// confirmed with WONT, so the DO after it is a new request and must be answered with WILL.
TEST(Telnet, EchoTurnedOffAndOnAgain) {
  console::TelnetCodec codec;
  codec.Offer();
  std::string replies;
  codec.Receive(Bytes({Iac, Do, Echo}), replies);
  EXPECT_TRUE(codec.OursOn(Echo));
  codec.Receive(Bytes({Iac, Dont, Echo, Iac, Do, Echo}), replies);
  EXPECT_EQ(replies, Bytes({Iac, Wont, Echo, Iac, Will, Echo}));
  EXPECT_TRUE(codec.OursOn(Echo));
}

// NAWS: the size reported in a subnegotiation, 255 doubled inside it; a client that refuses
// settles the question too.
TEST(Telnet, WindowSize) {
  // Settled means that there is nothing more to wait for: a size has come or the client has
  // refused. Refusal leaves 0 by 0, so a settled size may still be unknown. Each dimension is two
  // bytes, high byte first, so 1, 44 is 1 * 256 + 44 = 300.
  struct Case {
    std::string name;
    std::string received;
    bool settled;
    int columns, rows;
  };
  const Case cases[] = {
      {"no answer yet", "", false, 0, 0},
      {"agreed, no size yet", Bytes({Iac, Will, Naws}), false, 0, 0},
      {"80x24", Bytes({Iac, Will, Naws, Iac, Sb, Naws, 0, 80, 0, 24, Iac, Se}), true, 80, 24},
      {"255 doubled", Bytes({Iac, Will, Naws, Iac, Sb, Naws, 0, Iac, Iac, 1, 44, Iac, Se}), true,
       255, 300},
      {"refused", Bytes({Iac, Wont, Naws}), true, 0, 0},
      {"a size without agreement is not taken", Bytes({Iac, Sb, Naws, 0, 80, 0, 24, Iac, Se}),
       false, 0, 0},
      {"cut short", Bytes({Iac, Will, Naws, Iac, Sb, Naws, 0, 80, Iac, Se}), false, 0, 0},
  };
  for (const Case& test : cases) {
    console::TelnetCodec codec;
    codec.Offer();
    std::string replies;
    // Split at every byte, so the doubled 255 inside the size arrives in two calls and must still
    // count as one byte.
    for (char c : test.received) codec.Receive(std::string(1, c), replies);
    EXPECT_EQ(codec.WindowSizeSettled(), test.settled) << test.name;
    EXPECT_EQ(codec.WindowColumns(), test.columns) << test.name;
    EXPECT_EQ(codec.WindowRows(), test.rows) << test.name;
  }
}

// Without the doubling the client would take a data byte 255 for the start of a command. Two such
// bytes become four, while 0xDB passes unchanged.
TEST(Telnet, DoublesIacInOutput) {
  EXPECT_EQ(console::TelnetCodec::Escape(Bytes({'a', 255, 255, 0xDB})),
            Bytes({'a', 255, 255, 255, 255, 0xDB}));
}

// A DOOR.SYS of the given number of lines (CR LF), the port on line 1 and the lines given.
std::string DoorSys(std::size_t lineCount, std::string_view port,
                    std::map<std::size_t, std::string> lines, std::string_view end = "\r\n") {
  std::string text;
  for (std::size_t line = 1; line <= lineCount; ++line) {
    text += line == 1 ? std::string(port) : lines.contains(line) ? lines[line] : "x";
    text += end;
  }
  return text;
}

// Both forms of drop file, told apart by what line 1 holds.
TEST(DropFile, Door32AndDoorSysLines) {
  struct Case {
    std::string text;
    bool ok;
    int commType, handle;
    std::optional<std::int64_t> secondsLeft;
    bool asciiOnly;
    std::string error;
  };
  const std::map<std::size_t, std::string> seconds{{18, "75"}, {19, "1"}, {20, "GR"}};
  const Case cases[] = {
      {"2\r\n5\r\n38400\r\nBoard 1.0\r\n7\r\nPat Sample\r\nZed\r\n100\r\n60\r\n1\r\n3\r\n", true, 2,
       5, 3600, false, ""},
      {"1\n7\n\n\n\n\n\n\n1\n0\n", true, 1, 7, 60, true, ""},  // LF only; emulation 0
      {"0\r\n0\r\n", true, 0, 0, std::nullopt, false, ""},
      {" 2 \r\n 12\r\n", true, 2, 12, std::nullopt, false, ""},
      {"0\n0\n\n\n\n\n\n\nlots\n2\n", true, 0, 0, std::nullopt, false, ""},
      {"0\n0\n\n\n\n\n\n\n99999\n1\n", true, 0, 0, std::nullopt, false, ""},
      {DoorSys(52, "COM0:", seconds), true, 0, -1, 75, false, ""},
      {DoorSys(31, "COM1:", seconds, "\n"), true, 0, -1, 75, false, ""},
      {DoorSys(52, "COM2", {{18, "0"}, {19, "2"}, {20, "NG"}}), true, 0, -1, 0, true, ""},
      {DoorSys(31, "COM0:", {{18, "?"}, {19, "2"}, {20, "GR"}}), true, 0, -1, 120, false, ""},
      {DoorSys(19, "COM0:", seconds), false, 0, 0, std::nullopt, false, "at least 20 lines"},
      {"2\r\n", false, 0, 0, std::nullopt, false, "handle on line 2"},
      {"", false, 0, 0, std::nullopt, false, "empty"},
      {"3\r\n5\r\n", false, 0, 0, std::nullopt, false, "line 1"},
      {"telnet\r\n5\r\n", false, 0, 0, std::nullopt, false, "'telnet'"},
      {"\x1b[2J\x1b]0;x\x07\r\n5\r\n", false, 0, 0, std::nullopt, false,
       "'\\x1b[2J\\x1b]0;x\\x07'"},
      {"2\r\n-1\r\n", false, 0, 0, std::nullopt, false, "line 2"},
      {"2\r\n5x\r\n", false, 0, 0, std::nullopt, false, "'5x'"},
  };
  for (const Case& test : cases) {
    std::string error;
    const std::optional<console::DropFile> drop = console::ParseDropFile(test.text, error);
    // Stops the test on a mismatch, because the checks below read through the optional.
    ASSERT_EQ(drop.has_value(), test.ok) << testing::PrintToString(test.text) << " " << error;
    if (!drop) {
      EXPECT_NE(error.find(test.error), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(static_cast<int>(drop->commType), test.commType) << testing::PrintToString(test.text);
    EXPECT_EQ(drop->handle, test.handle) << testing::PrintToString(test.text);
    EXPECT_EQ(drop->secondsLeft, test.secondsLeft) << testing::PrintToString(test.text);
    EXPECT_EQ(drop->asciiOnly, test.asciiOnly) << testing::PrintToString(test.text);
  }
}

}  // namespace
