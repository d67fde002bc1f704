// Browser keydown events (KeyboardEvent.key, Ctrl, Alt) in, PC keyboard buffer entries out.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/keys.h"
#include "console/web/web_keys.h"

namespace {

using console::InputEvent;

// The expected field is read by the first test alone. In the break test below it is nullopt in
// each row although an event must come, so there it does not mean "nothing".
struct DomKeyCase {
  const char* key;
  bool ctrl;
  bool alt;
  std::optional<console::PcKey> expected;  // none: the key gives nothing
};

TEST(WebKeys, MapsBrowserKeyNamesToPcCodes) {
  // With Ctrl, a letter gives its place in the alphabet in either case: g is 7, Z is 26. Ctrl-Z is
  // thus an ordinary key here, while the terminal decoder turns it into a suspend. Ctrl with a
  // digit gives nothing. Ctrl and Alt together count as AltGr, so "@" stays a plain character.
  const DomKeyCase cases[] = {
      {"ArrowRight", false, false, console::ExtendedKey(0x4D)},
      {"ArrowLeft", false, false, console::ExtendedKey(0x4B)},
      {"ArrowUp", false, false, console::ExtendedKey(0x48)},
      {"ArrowDown", false, false, console::ExtendedKey(0x50)},
      {"PageUp", false, false, console::ExtendedKey(0x49)},
      {"PageDown", false, false, console::ExtendedKey(0x51)},
      {"Home", false, false, console::ExtendedKey(0x47)},
      {"End", false, false, console::ExtendedKey(0x4F)},
      {"Insert", false, false, console::ExtendedKey(0x52)},
      {"Delete", false, false, console::ExtendedKey(0x53)},
      {"F1", false, false, console::ExtendedKey(0x3B)},
      {"F10", false, false, console::ExtendedKey(0x44)},
      {"F11", false, false, console::ExtendedKey(0x85)},
      {"F12", false, false, console::ExtendedKey(0x86)},
      {"Enter", false, false, console::CharacterKey(13)},
      {"Escape", false, false, console::CharacterKey(27)},
      {"Backspace", false, false, console::CharacterKey(8)},
      {"Tab", false, false, console::CharacterKey(9)},
      {"a", false, false, console::CharacterKey('a')},
      {"Z", false, false, console::CharacterKey('Z')},
      {" ", false, false, console::CharacterKey(' ')},
      {"\xC3\xA9", false, false, console::CharacterKey(0x82)},  // e acute, through code page 437
      {"\xC2\xA3", false, false, console::CharacterKey(0x9C)},  // pound sign
      {"g", true, false, console::CharacterKey(7)},
      {"Z", true, false, console::CharacterKey(26)},
      {"@", true, true, console::CharacterKey('@')},  // AltGr types its character
      {"x", false, true, std::nullopt},               // Alt-letter is the browser's
      {"\xE2\x82\xAC", false, false, std::nullopt},   // the euro sign is not in the ROM
      {"Shift", false, false, std::nullopt},
      {"Dead", false, false, std::nullopt},
      {"Unidentified", false, false, std::nullopt},
      {"1", true, false, std::nullopt},
  };
  for (const DomKeyCase& c : cases) {
    const std::optional<InputEvent> event = console::InputFromDomKey(c.key, c.ctrl, c.alt);
    SCOPED_TRACE(std::string("key '") + c.key + "' ctrl " + std::to_string(c.ctrl) + " alt " +
                 std::to_string(c.alt));
    // Has to be an ASSERT: once both sides agree and the event is there, expected is known to hold
    // a value and may be dereferenced below. The first mismatch ends the test, so later rows go
    // unchecked.
    ASSERT_EQ(event.has_value(), c.expected.has_value());
    if (!event) continue;
    EXPECT_EQ(event->kind, InputEvent::Kind::Key);
    EXPECT_EQ(event->key, *c.expected);
  }
}

// As in the terminal and the window: Ctrl-Pause, the Cancel key and Ctrl-C break.
TEST(WebKeys, CtrlPauseCancelAndCtrlCAreCtrlBreak) {
  // By the letter rule above Ctrl-C would be character 3; it must come as a break instead, with a
  // small or a capital letter. Cancel breaks with or without Ctrl.
  const DomKeyCase cases[] = {
      {"Pause", true, false, std::nullopt},   {"Cancel", true, false, std::nullopt},
      {"Cancel", false, false, std::nullopt}, {"c", true, false, std::nullopt},
      {"C", true, false, std::nullopt},
  };
  for (const DomKeyCase& c : cases) {
    const std::optional<InputEvent> event = console::InputFromDomKey(c.key, c.ctrl, c.alt);
    // Stops before the next line would read through an empty optional.
    ASSERT_TRUE(event.has_value()) << c.key;
    EXPECT_EQ(event->kind, InputEvent::Kind::CtrlBreak) << c.key;
  }
  // Pause needs Ctrl to break; alone it gives no event at all.
  EXPECT_FALSE(console::InputFromDomKey("Pause", false, false).has_value());
}

}  // namespace
