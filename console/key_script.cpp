#include "console/key_script.h"

#include <cctype>
#include <charconv>

#include "console/cp437.h"

namespace console {

namespace {

std::optional<InputEvent> NamedEvent(std::string_view token) {
  if (token == "Ctrl-Break") return InputEvent::CtrlBreak();
  for (const NamedKey& named : ExtendedKeys) {
    if (named.name == token) return InputEvent::Key(named.key);
  }
  return std::nullopt;
}

// Reads a quoted text starting at text[pos] == '"'; appends one key per character.
std::size_t ParseQuoted(std::string_view text, std::size_t pos, std::vector<InputEvent>& keys) {
  std::string raw;
  std::size_t i = pos + 1;
  for (; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
    raw += text[i];
  }
  if (i >= text.size())
    throw KeyScriptError{"unterminated text in key script: " + std::string(text.substr(pos))};
  const auto decoded = DecodeUtf8(raw);
  if (!decoded) throw KeyScriptError{"text is not UTF-8 in key script: " + raw};
  for (char32_t cp : *decoded) {
    const auto code = cp == 0 ? std::optional<std::uint8_t>(0) : Cp437FromUnicode(cp);
    if (!code) throw KeyScriptError{"character without a code page 437 code in: " + raw};
    keys.push_back(InputEvent::Key(CharacterKey(*code)));
  }
  return i + 1;
}

}  // namespace

KeyScript KeyScript::Parse(std::string_view script) {
  std::deque<ScriptItem> items;
  ScriptItem group;
  bool inGroup = false;
  std::size_t i = 0;
  auto add = [&](std::vector<InputEvent> keys) {
    if (inGroup) {
      group.insert(group.end(), keys.begin(), keys.end());
    } else {
      // Typed text arrives a character at a time, each when the program asks.
      for (const InputEvent& key : keys) items.push_back({key});
    }
  };
  while (i < script.size()) {
    const char c = script[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '[') {
      if (inGroup) throw KeyScriptError{"nested [ in key script"};
      inGroup = true;
      ++i;
    } else if (c == ']') {
      if (!inGroup) throw KeyScriptError{"] without [ in key script"};
      if (!group.empty()) items.push_back(group);
      group.clear();
      inGroup = false;
      ++i;
    } else if (c == '"') {
      std::vector<InputEvent> keys;
      i = ParseQuoted(script, i, keys);
      add(keys);
    } else {
      std::size_t end = i;
      while (end < script.size() && !std::isspace(static_cast<unsigned char>(script[end])) &&
             script[end] != '[' && script[end] != ']' && script[end] != '"') {
        ++end;
      }
      const std::string_view token = script.substr(i, end - i);
      if (token.starts_with("code:")) {
        const std::string_view digits = token.substr(5);
        unsigned value = 256;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc() || ptr != digits.data() + digits.size() || value > 255) {
          throw KeyScriptError{"bad key code in key script: " + std::string(token)};
        }
        add({InputEvent::Key(CharacterKey(static_cast<std::uint8_t>(value)))});
      } else if (auto event = NamedEvent(token)) {
        add({*event});
      } else {
        throw KeyScriptError{"unknown key in key script: " + std::string(token)};
      }
      i = end;
    }
  }
  if (inGroup) throw KeyScriptError{"[ without ] in key script"};
  return KeyScript(std::move(items));
}

ScriptItem KeyScript::TakeNext() {
  ScriptItem item = std::move(items_.front());
  items_.pop_front();
  return item;
}

}  // namespace console
