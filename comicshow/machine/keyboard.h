// The BIOS keyboard buffer and the key codes it holds.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace comicshow {

// One keystroke as the BIOS stores it: an ASCII code, or 0 and a scan code
// for a key without one (arrows, function keys...).
struct Key {
  std::uint8_t code = 0;
  std::uint8_t scanCode = 0;
  bool Extended() const { return code == 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

inline constexpr std::uint8_t EnterCode = 13;
inline constexpr std::uint8_t BackspaceCode = 8;
inline constexpr std::uint8_t TabCode = 9;
inline constexpr std::uint8_t EscapeCode = 27;

// Scan codes the BIOS reports for the keys that have no ASCII code.
enum class ExtendedKey : std::uint8_t {
  F1 = 59,
  F2 = 60,
  F3 = 61,
  F4 = 62,
  F5 = 63,
  F6 = 64,
  F7 = 65,
  F8 = 66,
  F9 = 67,
  F10 = 68,
  Home = 71,
  Up = 72,
  PageUp = 73,
  Left = 75,
  Right = 77,
  End = 79,
  Down = 80,
  PageDown = 81,
  Insert = 82,
  Delete = 83,
  F11 = 133,
  F12 = 134,
};

constexpr Key MakeExtendedKey(ExtendedKey key) {
  return Key{0, static_cast<std::uint8_t>(key)};
}

// "0 72" for an extended key, "13" for Enter: the codes a program reads.
std::string KeyCodesText(const Key& key);

class KeyBuffer {
 public:
  // The BIOS ring buffer has room for 15 keystrokes; it drops the rest.
  static constexpr std::size_t Capacity = 15;

  bool Push(const Key& key);
  std::optional<Key> Take();
  bool Empty() const { return keys_.empty(); }
  std::size_t Size() const { return keys_.size(); }

 private:
  std::deque<Key> keys_;
};

}  // namespace comicshow
