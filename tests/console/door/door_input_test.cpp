// What a BBS caller's connection brings in: keys from the bytes a terminal program sends,
// telnet commands taken out and answered, and the DOOR32.SYS drop file.
#include <gtest/gtest.h>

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
    if (event.kind == InputEvent::Kind::CtrlBreak) {
      text += "Break";
      continue;
    }
    bool named = false;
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
      {{"\x1b[99~\x1b[?1;2c"
        "a"},
       false,
       "'a'"},  // unknown sequences dropped whole
  };
  for (const Case& test : cases) {
    console::DoorKeyDecoder decoder;
    std::vector<InputEvent> events;
    for (const std::string& read : test.reads) {
      for (const InputEvent& event : decoder.Feed(read)) events.push_back(event);
    }
    if (test.expire) {
      for (const InputEvent& event : decoder.Expire()) events.push_back(event);
    }
    std::string input;
    for (const std::string& read : test.reads) input += read + "|";
    EXPECT_EQ(Describe(events), test.keys) << testing::PrintToString(input);
  }
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

constexpr int Iac = 255, Will = 251, Wont = 252, Do = 253, Dont = 254, Sb = 250, Se = 240;
constexpr int Echo = 1, Sga = 3, Binary = 0, Naws = 31, Ttype = 24, Linemode = 34;

TEST(Telnet, OffersEchoAndNoGoAhead) {
  console::TelnetCodec codec;
  EXPECT_EQ(codec.Offer(), Bytes({Iac, Will, Echo, Iac, Will, Sga}));
  EXPECT_EQ(codec.Offer(), "");  // asked once
}

TEST(Telnet, AnswersAndStripsCommands) {
  struct Case {
    std::string name;
    std::string received;
    std::string data;
    std::string replies;
  };
  const Case cases[] = {
      {"acknowledgements of our offer need no answer", Bytes({Iac, Do, Echo, 'a', Iac, Do, Sga}),
       "a", ""},
      {"the client's own offers: refused unless we can use them",
       Bytes({Iac, Will, Naws, Iac, Will, Ttype, Iac, Will, Sga, Iac, Will, Binary}), "",
       Bytes({Iac, Dont, Naws, Iac, Dont, Ttype, Iac, Do, Sga, Iac, Do, Binary})},
      {"requests for what we do not do", Bytes({Iac, Do, Linemode, Iac, Do, Naws}), "",
       Bytes({Iac, Wont, Linemode, Iac, Wont, Naws})},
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
    codec.Offer();
    std::string replies;
    // Byte by byte: every command split at every point.
    std::string data;
    for (char c : test.received) data += codec.Receive(std::string(1, c), replies);
    EXPECT_EQ(data, test.data) << test.name;
    EXPECT_EQ(replies, test.replies) << test.name;
  }
}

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

TEST(Telnet, DoublesIacInOutput) {
  EXPECT_EQ(console::TelnetCodec::Escape(Bytes({'a', 255, 255, 0xDB})),
            Bytes({'a', 255, 255, 255, 255, 0xDB}));
}

TEST(DropFile, Door32Lines) {
  struct Case {
    std::string text;
    bool ok;
    int commType, handle;
    std::string alias, node;
  };
  const Case cases[] = {
      {"2\r\n5\r\n38400\r\nBoard 1.0\r\n7\r\nPat Sample\r\nZed\r\n100\r\n60\r\n1\r\n3\r\n", true, 2,
       5, "Zed", "3"},
      {"1\n7\n", true, 1, 7, "", ""},  // LF only, alias and node left out
      {"0\r\n0\r\n", true, 0, 0, "", ""},
      {" 2 \r\n 12\r\n", true, 2, 12, "", ""},
      {"2\r\n", false, 0, 0, "", ""},
      {"", false, 0, 0, "", ""},
      {"3\r\n5\r\n", false, 0, 0, "", ""},
      {"telnet\r\n5\r\n", false, 0, 0, "", ""},
      {"2\r\n-1\r\n", false, 0, 0, "", ""},
      {"2\r\n5x\r\n", false, 0, 0, "", ""},
  };
  for (const Case& test : cases) {
    std::string error;
    const std::optional<console::DropFile> drop = console::ParseDoor32(test.text, error);
    ASSERT_EQ(drop.has_value(), test.ok) << testing::PrintToString(test.text) << " " << error;
    if (!drop) {
      EXPECT_NE(error, "");
      continue;
    }
    EXPECT_EQ(static_cast<int>(drop->commType), test.commType);
    EXPECT_EQ(drop->handle, test.handle);
    EXPECT_EQ(drop->alias, test.alias);
    EXPECT_EQ(drop->node, test.node);
  }
}

}  // namespace
