/*
 * Keystrokes leave in the order they came: a full buffer refuses the new key and keeps the old
 * ones, and an empty one yields nullopt.
 */
#include "comicshow/machine/keyboard.h"

namespace comicshow {

std::string KeyCodesText(const Key& key) {
  if (key.Extended()) return "0 " + std::to_string(key.scanCode);
  return std::to_string(key.code);
}

bool KeyBuffer::Push(const Key& key) {
  if (keys_.size() >= Capacity) return false;
  keys_.push_back(key);
  return true;
}

std::optional<Key> KeyBuffer::Take() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace comicshow
