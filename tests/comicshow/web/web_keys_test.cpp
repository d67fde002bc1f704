// Browser keydown events (KeyboardEvent.key, Ctrl, Alt) in, BIOS keystrokes out.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "comicshow/web/web_keys.h"

namespace comicshow {
namespace {

struct DomKeyCase {
  const char* key;
  bool ctrl;
  bool alt;
  // An empty optional equals only another empty one, so a row with nullopt fails if the key gives
  // any keystroke at all, even one of two zeros.
  std::optional<Key> expected;  // none: the key gives nothing
};

TEST(WebKeys, MapsBrowserKeyNamesToTheCodesTheBiosStores) {
  // Keys that type no character expect 0 first and a code second, as ArrowRight gives {0, 77}; the
  // others expect the character first and 0 second. Ctrl with a letter gives its place in the
  // alphabet in either case: a gives 1, Z gives 26.
  const DomKeyCase cases[] = {
      {"ArrowRight", false, false, Key{0, 77}},
      {"ArrowUp", false, false, Key{0, 72}},
      {"PageDown", false, false, Key{0, 81}},
      {"Delete", false, false, Key{0, 83}},
      {"F1", false, false, Key{0, 59}},
      {"F12", false, false, Key{0, 134}},
      {"Enter", false, false, Key{EnterCode, 0}},
      {"Backspace", false, false, Key{BackspaceCode, 0}},
      {"Escape", false, false, Key{EscapeCode, 0}},
      {"Tab", false, false, Key{TabCode, 0}},
      {" ", false, false, Key{' ', 0}},
      {",", false, false, Key{',', 0}},
      {"~", false, false, Key{'~', 0}},
      {"a", true, false, Key{1, 0}},
      {"Z", true, false, Key{26, 0}},
      {"q", false, true, std::nullopt},
      {"\xC3\xA9", false, false, std::nullopt},  // beyond ASCII: the BIOS had no code for it
      {"Shift", false, false, std::nullopt},
      {"Dead", false, false, std::nullopt},
  };
  for (const DomKeyCase& c : cases) {
    // Names the row in a failure, since every row is checked by the same line.
    SCOPED_TRACE(std::string("key '") + c.key + "' ctrl " + std::to_string(c.ctrl) + " alt " +
                 std::to_string(c.alt));
    EXPECT_EQ(KeyFromDomKey(c.key, c.ctrl, c.alt), c.expected);
  }
}

}  // namespace
}  // namespace comicshow
