// The readable image source: what the artist writes is what the program gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/source_format.h"

namespace {

TEST(ImageSource, WrittenSourceReadsBackByteForByte) {
  // Two rows using every allowed code and every colour pair there is.
  std::vector<std::uint8_t> codes;
  for (int code = 0; code < 256; ++code) {
    if (screens::IsAllowedImageCharacter(static_cast<std::uint8_t>(code))) {
      codes.push_back(static_cast<std::uint8_t>(code));
    }
  }
  // The 107 codes have to fit into the 160 cells below, or the wrap-around would leave some of
  // them untested.
  ASSERT_EQ(codes.size(), 95u + 12u);
  std::vector<std::uint8_t> bytes(2 * 160);
  for (std::size_t cell = 0; cell < 160; ++cell) {
    bytes[cell * 2] = codes[cell % codes.size()];
    // Values 0x00 to 0x7F are all the attributes with the top bit clear; 160 cells are enough to
    // reach each of the 128.
    bytes[cell * 2 + 1] = static_cast<std::uint8_t>(cell % 128);
  }
  const std::vector<std::string> comment{"a comment", ""};
  const std::string text = screens::WriteImageSource(bytes, 2, comment);
  // Searching backwards from position 0 makes this a starts-with test. The empty comment line must
  // come out as a bare "#", with no trailing space.
  EXPECT_EQ(text.rfind("# a comment\n#\n[characters]\n|", 0), 0u) << text;
  const screens::ParseResult parsed = screens::ParseImageSource(text, 2);
  ASSERT_FALSE(parsed.error) << parsed.error->message;
  EXPECT_EQ(parsed.bytes, bytes);
}

TEST(ImageSource, ToleratesCommentsBlankLinesLowerCaseDigitsAndCrLf) {
  const std::string row(80, ' ');
  const std::string text = "# one row\r\n\r\n[characters]\r\n|" + row + "|\r\n# between\r\n" +
                           "[foreground]\r\n|" + std::string(79, 'a') + "f|\r\n[background]\r\n|" +
                           std::string(80, '7') + "|";
  const screens::ParseResult parsed = screens::ParseImageSource(text, 1);
  ASSERT_FALSE(parsed.error) << parsed.error->message;
  // Odd bytes are attributes, background in the high digit and foreground in the low one: '7' and
  // 'a' give 0x7A. Byte 159 belongs to the 80th cell, 79 * 2 + 1, whose 'f' gives 0x7F.
  EXPECT_EQ(parsed.bytes[1], 0x7A);
  EXPECT_EQ(parsed.bytes[159], 0x7F);
}

TEST(ImageSource, RefusesWhatTheImagesMayNotHold) {
  struct Case {
    std::string characters, foreground, background;
    int row, column;
    std::string message;
  };
  const std::string blanks(80, ' '), grey(80, '7'), black(80, '0');
  // Each case spoils one layer of an otherwise valid row. Columns count characters, not bytes: 79
  // blanks and a three-byte box corner put the error at column 80. A row of 81 is reported at its
  // first surplus cell, a row of 79 at the first missing one, and text that does not decode at
  // column 0.
  const Case cases[] = {
      {"\x01" + blanks.substr(1), grey, black, 1, 1, "character '\\x01' (U+0001)"},  // a smiley
      {"\x1b" + blanks.substr(1), grey, black, 1, 1, "character '\\x1b' (U+001B)"},  // escaped
      {blanks.substr(1) + "\xe2\x95\x94", grey, black, 1, 80, "U+2554"},             // a box corner
      {blanks, grey.substr(1) + "x", black, 1, 80, "not a colour 0-F"},
      {blanks, grey, "9" + black.substr(1), 1, 1, "blink"},
      {blanks, grey, black + "0", 1, 81, "81 cells"},
      {blanks, grey, black.substr(0, 79), 1, 80, "79 cells"},
      {"\xff" + blanks.substr(1), grey, black, 1, 0, "UTF-8"},
      // The one strict decoder: an overlong blank and a surrogate are not UTF-8.
      {"\xc0\xa0" + blanks.substr(1), grey, black, 1, 0, "UTF-8"},
      {"\xed\xa0\x80" + blanks.substr(1), grey, black, 1, 0, "UTF-8"},
  };
  for (const Case& c : cases) {
    const std::string text = "[characters]\n|" + c.characters + "|\n[foreground]\n|" +
                             c.foreground + "|\n[background]\n|" + c.background + "|\n";
    const screens::ParseResult parsed = screens::ParseImageSource(text, 1);
    ASSERT_TRUE(parsed.error) << c.message;
    // A refused source must not hand back a partly filled image.
    EXPECT_TRUE(parsed.bytes.empty());
    EXPECT_EQ(parsed.error->row, c.row) << c.message;
    // Any reported column beyond 81 is compared as 81.
    EXPECT_EQ(std::min(parsed.error->column, 81), c.column) << c.message;
    EXPECT_NE(parsed.error->message.find(c.message), std::string::npos) << parsed.error->message;
    // Messages quote the input, so a raw control byte could reach the terminal through them.
    // Reading the bytes as unsigned keeps those above 0x7F from looking negative and failing.
    for (unsigned char byte : parsed.error->message) EXPECT_GE(byte, 0x20) << c.message;
  }
  // A wrong layer name is quoted with its control bytes escaped.
  const screens::ParseResult named = screens::ParseImageSource("[chara\x1b[2Jcters]\n", 1);
  ASSERT_TRUE(named.error);
  EXPECT_NE(named.error->message.find("found '[chara\\x1b[2Jcters]'"), std::string::npos)
      << named.error->message;
  // A layer missing, or out of order.
  const std::string row = "|" + blanks + "|\n";
  for (const std::string& text : {"[characters]\n" + row + "[foreground]\n" + row,
                                  "[foreground]\n" + row + "[characters]\n" + row}) {
    const screens::ParseResult parsed = screens::ParseImageSource(text, 1);
    // Only the refusal is checked here, not its place or wording.
    ASSERT_TRUE(parsed.error) << text;
  }
}

}  // namespace
