// PC keyboard codes as the BIOS keyboard buffer holds them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace console {

// One entry of the keyboard buffer. A character key carries its code; an extended key has
// character 0 and its scan code; Ctrl-Break leaves an entry with both 0.
struct PcKey {
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

constexpr PcKey CharacterKey(std::uint8_t code) {
  return {code, 0};
}
constexpr PcKey ExtendedKey(std::uint8_t scanCode) {
  return {0, scanCode};
}

inline constexpr std::uint8_t KeyBackspace = 8;
inline constexpr std::uint8_t KeyTab = 9;
inline constexpr std::uint8_t KeyEnter = 13;
inline constexpr std::uint8_t KeyEscape = 27;

struct NamedKey {
  std::string_view name;
  PcKey key;
};

// Scan codes of the extended keys, by the names that key scripts use.
// clang-format off
inline constexpr std::array<NamedKey, 26> ExtendedKeys{{
    {"F1", ExtendedKey(0x3B)},     {"F2", ExtendedKey(0x3C)},     {"F3", ExtendedKey(0x3D)},
    {"F4", ExtendedKey(0x3E)},     {"F5", ExtendedKey(0x3F)},     {"F6", ExtendedKey(0x40)},
    {"F7", ExtendedKey(0x41)},     {"F8", ExtendedKey(0x42)},     {"F9", ExtendedKey(0x43)},
    {"F10", ExtendedKey(0x44)},    {"Home", ExtendedKey(0x47)},   {"Up", ExtendedKey(0x48)},
    {"PgUp", ExtendedKey(0x49)},   {"Left", ExtendedKey(0x4B)},   {"Right", ExtendedKey(0x4D)},
    {"End", ExtendedKey(0x4F)},    {"Down", ExtendedKey(0x50)},   {"PgDn", ExtendedKey(0x51)},
    {"Insert", ExtendedKey(0x52)}, {"Delete", ExtendedKey(0x53)}, {"F11", ExtendedKey(0x85)},
    {"F12", ExtendedKey(0x86)},    {"Enter", CharacterKey(13)},   {"Esc", CharacterKey(27)},
    {"Backspace", CharacterKey(8)}, {"Tab", CharacterKey(9)},
}};
// clang-format on

constexpr std::uint8_t ScanCodeOf(std::string_view name) {
  for (const auto& named : ExtendedKeys) {
    if (named.name == name) return named.key.scanCode;
  }
  return 0;
}

inline constexpr std::uint8_t ScanHome = ScanCodeOf("Home");
inline constexpr std::uint8_t ScanUp = ScanCodeOf("Up");
inline constexpr std::uint8_t ScanPgUp = ScanCodeOf("PgUp");
inline constexpr std::uint8_t ScanLeft = ScanCodeOf("Left");
inline constexpr std::uint8_t ScanRight = ScanCodeOf("Right");
inline constexpr std::uint8_t ScanEnd = ScanCodeOf("End");
inline constexpr std::uint8_t ScanDown = ScanCodeOf("Down");
inline constexpr std::uint8_t ScanPgDn = ScanCodeOf("PgDn");
inline constexpr std::uint8_t ScanInsert = ScanCodeOf("Insert");
inline constexpr std::uint8_t ScanDelete = ScanCodeOf("Delete");

}  // namespace console
