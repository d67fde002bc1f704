#include "applyform/application_form.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "screens/catalogue.h"
#include "tests/applyform/form_layout.h"
#include "tests/applyform/form_test_support.h"

namespace applyform {
namespace {

using testsupport::DrawnField;
using testsupport::DrawnFields;
using testsupport::ExampleLines;
using testsupport::ExampleTyped;
using testsupport::ReadBytes;
using testsupport::ScriptedConsole;
using testsupport::Visible;
using testsupport::WithLineEnds;

// The lines of a file, split at each CR LF (the last one ends the last line).
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2) {
    lines.push_back(bytes.substr(from, at - from));
  }
  EXPECT_EQ(from, bytes.size()) << "bytes after the last line end";
  return lines;
}

// The example's lines with every answer taken out: labelled lines keep their 21 characters,
// the "Other Nets" line its joining blank, the essay lines nothing.
std::vector<std::string> EmptyLines() {
  std::vector<std::string> lines = ExampleLines;
  for (std::size_t i = 6; i < 33; ++i) {
    if (lines[i].size() > 21) lines[i].resize(21);
  }
  lines[31] += ' ';
  for (std::size_t i = 36; i < 41; ++i) lines[i].clear();
  return lines;
}

// One script item list per field: each fragment is followed by the Enter that ends it.
std::string ScriptOf(const std::array<std::string, 31>& fragments) {
  std::string script;
  for (const std::string& fragment : fragments) script += fragment + " Enter ";
  return script;
}

std::array<std::string, 31> Quoted(const std::array<std::string, 31>& typed) {
  std::array<std::string, 31> fragments;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (!typed[i].empty()) fragments[i] = '"' + typed[i] + '"';
  }
  return fragments;
}

const std::string AllEnter = ScriptOf({});

class ApplicationForm : public testsupport::InTempDirectory {
 protected:
  // Runs the form once and expects it to return.
  void Run(ScriptedConsole& scripted) {
    EXPECT_EQ(testsupport::HaltCodeOf([&] { RunApplicationForm(scripted.console); }), -1)
        << "the form ended the program";
  }
};

TEST_F(ApplicationForm, WorkedExampleByteForByte) {
  ScriptedConsole scripted(ScriptOf(Quoted(ExampleTyped)));
  Run(scripted);
  EXPECT_EQ(Entries(), std::vector<std::string>{"ZED-vnt!.app"});
  const std::string expected = WithLineEnds(ExampleLines);
  ASSERT_EQ(expected.size(), 1067u);
  EXPECT_EQ(Visible(ReadBytes("ZED-vnt!.app")), Visible(expected));
}

TEST_F(ApplicationForm, AllEmptyAnswers) {
  ScriptedConsole scripted(AllEnter);
  Run(scripted);
  EXPECT_EQ(Entries(), std::vector<std::string>{"-vnt!.app"});
  const std::string bytes = ReadBytes("-vnt!.app");
  EXPECT_EQ(bytes.size(), 853u);
  EXPECT_EQ(Visible(bytes), Visible(WithLineEnds(EmptyLines())));
}

struct PrefixCase {
  const char* typed;  // key script of the prefix field
  std::string fileName;
};

// Short prefixes are not padded; a fourth character is not taken; bytes other than printable
// ASCII name the file by the glyph they show.
const PrefixCase PrefixCases[] = {
    {"\"a\"", "a-vnt!.app"},
    {"\"ab\"", "ab-vnt!.app"},
    {"\"abcd\"", "abc-vnt!.app"},
    {"\"a b\"", "a b-vnt!.app"},
    {"\"..\"", "..-vnt!.app"},
    {"code:130 code:219", "\u00E9\u2588-vnt!.app"},
    {"Esc Tab code:7", "\u2190\u25CB\u2022-vnt!.app"},
    {"\"\\\\\"", "\\-vnt!.app"},
};

class PrefixTable : public ApplicationForm, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(PrefixTable, NamesTheFile) {
  std::array<std::string, 31> fragments{};
  fragments[30] = GetParam().typed;
  ScriptedConsole scripted(ScriptOf(fragments));
  Run(scripted);
  EXPECT_EQ(Entries(), std::vector<std::string>{GetParam().fileName});
  EXPECT_EQ(ReadBytes(Dir() / GetParam().fileName).size(), 853u);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, PrefixTable, ::testing::ValuesIn(PrefixCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Whatever was typed reaches the file as typed: blanks at the end, Escape, Tab, the two
// halves of an arrow key, code page 437 bytes.
TEST_F(ApplicationForm, AnswersKeptAsTyped) {
  std::array<std::string, 31> fragments{};
  fragments[0] = "\"Zed  \"";                   // alias
  fragments[1] = "Esc Tab \"x\"";               // realName
  fragments[4] = "code:130 code:219 code:255";  // city
  fragments[6] = "Left";                        // country
  fragments[22] = "\"a \"";                     // otherNets1
  fragments[23] = "\" b\"";                     // otherNets2
  fragments[29] = "\"last  \"";                 // essay5
  ScriptedConsole scripted(ScriptOf(fragments));
  Run(scripted);
  std::vector<std::string> expected = EmptyLines();
  expected[6] += "Zed  ";
  expected[7] += "\x1B\tx";
  expected[10] += "\x82\xDB\xFF";
  expected[12] += std::string("\0K", 2);
  expected[31] = "Other Nets         : a   b";
  expected[40] = "last  ";
  EXPECT_EQ(Visible(ReadBytes("-vnt!.app")), Visible(WithLineEnds(expected)));
}

TEST_F(ApplicationForm, ReplacesAnExistingFile) {
  testsupport::WriteBytes("ab-vnt!.app", std::string(5000, 'o'));
  std::array<std::string, 31> fragments{};
  fragments[30] = "\"ab\"";
  ScriptedConsole scripted(ScriptOf(fragments));
  Run(scripted);
  EXPECT_EQ(Visible(ReadBytes("ab-vnt!.app")), Visible(WithLineEnds(EmptyLines())));
}

// A second run on the same console asks every field afresh; nothing of the first remains,
// and its file replaces the first one.
TEST_F(ApplicationForm, SecondRunStartsEmpty) {
  std::array<std::string, 31> first = Quoted(ExampleTyped);
  std::array<std::string, 31> second{};
  second[30] = "\"ZED\"";
  ScriptedConsole scripted(ScriptOf(first) + ScriptOf(second));
  Run(scripted);
  const std::size_t firstRunKeys = scripted.trace.keyReads.size();
  Run(scripted);
  EXPECT_EQ(Visible(ReadBytes("ZED-vnt!.app")), Visible(WithLineEnds(EmptyLines())));
  // The first key of the second run is read on page 1's first field, still showing its dots.
  ASSERT_GT(scripted.trace.keyReads.size(), firstRunKeys);
  const auto& firstRead = scripted.trace.keyReads[firstRunKeys];
  EXPECT_EQ(firstRead.column, 14);
  EXPECT_EQ(firstRead.row, 9);
  EXPECT_EQ(firstRead.underCursor.character, '.');
}

// The prompt that is white while each field is read, in reading order ("" on the essay page).
const std::array<std::string_view, 31> WhilePrompt{"alias",
                                                   "real name",
                                                   "age",
                                                   "voice phone number",
                                                   "city",
                                                   "state",
                                                   "country",
                                                   "city/state abbreviation",
                                                   "your current affils",
                                                   "email address used",
                                                   "how should we contact you?",
                                                   "bbs name",
                                                   "baud rate(s)",
                                                   "phone number(s)",
                                                   "type of mailer",
                                                   "up 24 hours",
                                                   "megs online",
                                                   "number of users",
                                                   "length bbs up",
                                                   "main focus of bbs",
                                                   "bbs affils",
                                                   "bbs affils",
                                                   "other nets",
                                                   "other nets",
                                                   "bbs rating (1-10)",
                                                   "",
                                                   "",
                                                   "",
                                                   "",
                                                   "",
                                                   ""};

// Follows the trace of an all-Enter run: each page copy brings the image back; at every key,
// the prompt of the field being read must stand white (0x7F) and every other prompt of the
// page must be as the image has it or written back in dark grey (0x78).
TEST_F(ApplicationForm, PromptWhileReadDarkGreyAfter) {
  ScriptedConsole scripted(AllEnter);
  Run(scripted);

  std::map<std::pair<int, int>, std::pair<int, unsigned>> written;  // since the last copy
  int page = 0;
  std::size_t field = 0;
  std::vector<std::string> copies;
  auto promptState = [&](const DrawnField& f) {
    // 'W' all white, 'g' all dark grey, 'i' as the image left it, '?' anything else.
    std::string seen;
    for (std::size_t k = 0; k < f.prompt.size(); ++k) {
      auto it = written.find({f.promptColumn + static_cast<int>(k), f.promptRow});
      if (it == written.end()) {
        seen += 'i';
      } else if (it->second.first != static_cast<unsigned char>(f.prompt[k])) {
        seen += '?';
      } else {
        seen += it->second.second == 0x7F ? 'W' : it->second.second == 0x78 ? 'g' : '?';
      }
    }
    if (seen.find_first_not_of(seen.front()) != std::string::npos) return '?';
    return seen.front();
  };
  auto checkPage = [&](std::string_view when) {
    for (const DrawnField& f : DrawnFields) {
      if (f.page != page || f.prompt.empty()) continue;
      const bool active = field < WhilePrompt.size() && WhilePrompt[field] == f.prompt &&
                          DrawnFields[field].page == page;
      const char state = promptState(f);
      if (active) {
        EXPECT_EQ(state, 'W') << "\"" << f.prompt << "\" " << when << " field " << field;
      } else {
        EXPECT_TRUE(state == 'g' || state == 'i')
            << "\"" << f.prompt << "\" is " << state << " " << when << " field " << field;
      }
    }
  };
  for (const std::string& line : scripted.trace.events) {
    if (line.starts_with("copy ")) {
      checkPage("before the next page");
      written.clear();
      ++page;
      copies.push_back(line);
    } else if (line.starts_with("cell ")) {
      int column, row, character;
      unsigned attr;
      ASSERT_EQ(std::sscanf(line.c_str(), "cell %d %d %d %x", &column, &row, &character, &attr), 4);
      written[{column, row}] = {character, attr};
      // The essay page is never written on in an all-Enter run: no prompt turns white.
      EXPECT_NE(page, 3) << line;
    } else if (line == "key 13") {
      checkPage("while read");
      ++field;
    }
  }
  EXPECT_EQ(field, 31u);
  EXPECT_EQ(copies, (std::vector<std::string>{
                        "copy " + std::string(screens::FormPage1.name) + " 0 0 4000",
                        "copy " + std::string(screens::FormPage2.name) + " 0 0 4000",
                        "copy " + std::string(screens::EssayPage.name) + " 0 0 4000"}));
}

// Every answer is read at its field's first dot, in white on light grey.
TEST_F(ApplicationForm, EachFieldReadAtItsFirstDot) {
  ScriptedConsole scripted(AllEnter);
  Run(scripted);
  ASSERT_EQ(scripted.trace.keyReads.size(), DrawnFields.size());
  for (std::size_t i = 0; i < DrawnFields.size(); ++i) {
    const auto& read = scripted.trace.keyReads[i];
    EXPECT_EQ(std::make_pair(read.column, read.row),
              std::make_pair(DrawnFields[i].inputColumn, DrawnFields[i].inputRow))
        << "field " << i;
    EXPECT_EQ(read.underCursor, (console::TextCell{'.', 0x78})) << "field " << i;
  }
  EXPECT_EQ(scripted.console.TextAttr(), 0x7F);
}

// Three characters fill the age field: the cursor rests on its "]" and the fourth is dropped.
TEST_F(ApplicationForm, AgeStopsAtThree) {
  std::array<std::string, 31> fragments{};
  fragments[2] = "\"1234\"";
  ScriptedConsole scripted(ScriptOf(fragments));
  Run(scripted);
  // Keys: two Enters, then 1 2 3 4 and the age's Enter.
  const auto& atFourth = scripted.trace.keyReads[5];
  const auto& atEnter = scripted.trace.keyReads[6];
  for (const auto& read : {atFourth, atEnter}) {
    EXPECT_EQ(read.column, 15);
    EXPECT_EQ(read.row, 11);
    EXPECT_EQ(read.underCursor.character, ']');
  }
  EXPECT_EQ(LinesOf(ReadBytes("-vnt!.app")).at(8), "Age                : 123");
}

// Escape is an answer's character, not a way out; the form goes on to the next field.
TEST_F(ApplicationForm, EscapeDoesNotLeave) {
  std::array<std::string, 31> fragments{};
  for (std::string& fragment : fragments) fragment = "Esc";
  ScriptedConsole scripted(ScriptOf(fragments));
  Run(scripted);
  EXPECT_EQ(Entries(), std::vector<std::string>{"\u2190-vnt!.app"});
  const std::vector<std::string> lines = LinesOf(ReadBytes("\u2190-vnt!.app"));
  ASSERT_EQ(lines.size(), 41u);
  EXPECT_EQ(lines[6], "Alias              : \x1B");
  EXPECT_EQ(lines[31], "Other Nets         : \x1B \x1B");
  EXPECT_EQ(lines[40], "\x1B");
}

// Ctrl-Break ends the program (the console writes "^C", code 255); no file appears.
TEST_F(ApplicationForm, CtrlBreakWritesNoFile) {
  for (const char* script : {"\"Zed\" Ctrl-Break Enter", "[Enter Enter Enter] Enter Ctrl-Break"}) {
    ScriptedConsole scripted(std::string(script) + " " + AllEnter);
    EXPECT_EQ(testsupport::HaltCodeOf([&] { RunApplicationForm(scripted.console); }),
              console::ExitCtrlBreak)
        << script;
    EXPECT_TRUE(Entries().empty()) << script;
  }
}

}  // namespace
}  // namespace applyform
