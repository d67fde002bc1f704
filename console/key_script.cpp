#include "console/key_script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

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

std::string Quote(std::string_view text, std::size_t maxCharacters = 40) {
  return "\"" + EscapedForMessage(text, maxCharacters) + "\"";
}

// A path is shown whole (escaped): the system bounds its length.
constexpr std::size_t MaxPathCharacters = 4096;

// Reads a quoted text starting at text[pos] == '"'; hands over one key per character.
// Returns the position after the closing quote.
template <typename Add>
std::size_t ParseQuoted(std::string_view text, std::size_t pos, Add add) {
  std::string raw;
  std::size_t i = pos + 1;
  for (; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
    raw += text[i];
  }
  if (i >= text.size()) {
    throw KeyScriptError{"unterminated text in key script: " + Quote(text.substr(pos))};
  }
  for (std::size_t at = 0; at < raw.size();) {
    const Utf8Character character = DecodeUtf8Character(raw, at);
    if (character.status != Utf8Character::Status::Valid) {
      throw KeyScriptError{"text is not UTF-8 in key script: " + Quote(raw)};
    }
    const char32_t cp = character.codePoint;
    const auto code = cp == 0 ? std::optional<std::uint8_t>(0) : Cp437FromUnicode(cp);
    if (!code) {
      throw KeyScriptError{"character without a code page 437 code in key script: " +
                           Quote(raw.substr(at, character.length)) + " in " + Quote(raw)};
    }
    add(InputEvent::Key(CharacterKey(*code)));
    at += character.length;
  }
  return i + 1;
}

}  // namespace

std::string ReadKeyScriptFile(const std::string& path) {
  auto fail = [&](const std::string& reason) -> KeyScriptError {
    return KeyScriptError{"cannot read key script " + Quote(path, MaxPathCharacters) + ": " +
                          reason};
  };
  // Without O_NONBLOCK a FIFO with no writer would hold the open until one came.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw fail(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw fail(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) throw fail(std::strerror(EISDIR));
  if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
    throw fail("not a regular file or a pipe");
  }
  const std::string tooBig =
      "larger than the limit of " + std::to_string(MaxKeyScriptFileBytes) + " bytes";
  if (S_ISREG(status.st_mode) &&
      static_cast<std::uintmax_t>(status.st_size) > MaxKeyScriptFileBytes) {
    throw fail(tooBig);
  }
  if (S_ISFIFO(status.st_mode)) {
    // A pipe whose writer has not come yet: wait for it (read would find the end at once).
    // Linux reports no hang-up on a pipe no writer has opened since this open.
    pollfd waiting{fd, POLLIN, 0};
    while (::poll(&waiting, 1, -1) < 0) {
      if (errno != EINTR) throw fail(std::strerror(errno));
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Read one byte past the limit: a pipe, or a file still growing, says its size only so.
  std::string text;
  char buffer[65536];
  while (text.size() <= MaxKeyScriptFileBytes) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      throw fail(std::strerror(errno));
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  if (text.size() > MaxKeyScriptFileBytes) throw fail(tooBig);
  return text;
}

KeyScript KeyScript::Parse(std::string_view script) {
  KeyScript result;
  std::vector<ScriptKey>& keys = result.keys_;
  bool inGroup = false;
  std::size_t groupStart = 0;
  // Outside a group every key is an item of its own: typed text arrives a character at a
  // time, each when the program asks.
  auto add = [&](const InputEvent& event) {
    const bool ctrlBreak = event.kind == InputEvent::Kind::CtrlBreak;
    keys.push_back({event.key, static_cast<std::uint8_t>((inGroup ? 0 : EndsItem) |
                                                         (ctrlBreak ? CtrlBreak : 0))});
  };
  std::size_t i = 0;
  while (i < script.size()) {
    const char c = script[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '[') {
      if (inGroup) throw KeyScriptError{"nested [ in key script"};
      inGroup = true;
      groupStart = keys.size();
      ++i;
    } else if (c == ']') {
      if (!inGroup) throw KeyScriptError{"] without [ in key script"};
      if (keys.size() > groupStart) keys.back().flags |= EndsItem;
      inGroup = false;
      ++i;
    } else if (c == '"') {
      i = ParseQuoted(script, i, add);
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
          throw KeyScriptError{"bad key code in key script: " + Quote(token)};
        }
        add(InputEvent::Key(CharacterKey(static_cast<std::uint8_t>(value))));
      } else if (auto event = NamedEvent(token)) {
        add(*event);
      } else {
        throw KeyScriptError{"unknown key in key script: " + Quote(token)};
      }
      i = end;
    }
  }
  if (inGroup) throw KeyScriptError{"[ without ] in key script"};
  keys.shrink_to_fit();
  return result;
}

ScriptItem KeyScript::TakeNext() {
  ScriptItem item;
  while (next_ < keys_.size()) {
    const ScriptKey& key = keys_[next_++];
    item.push_back((key.flags & CtrlBreak) != 0 ? InputEvent::CtrlBreak()
                                                : InputEvent::Key(key.key));
    if ((key.flags & EndsItem) != 0) break;
  }
  return item;
}

}  // namespace console
