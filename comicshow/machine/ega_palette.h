// The EGA's 16 palette registers and the 64 colours its 6-bit values select.
#pragma once

#include <array>
#include <cstdint>

namespace comicshow {

// What a mode switch loads into the 16 palette registers: the CGA-compatible
// colours, with entry 6 set to 20 so that "yellow" shows as brown.
inline constexpr std::array<std::uint8_t, 16> DefaultEgaPalette{0,  1,  2,  3,  4,  5,  20, 7,
                                                                56, 57, 58, 59, 60, 61, 62, 63};

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// An EGA colour value is r'g'b'RGB: bits 2, 1, 0 drive red, green and blue at
// two thirds of full strength, bits 5, 4, 3 add the remaining third.
constexpr Rgb EgaColorToRgb(int egaValue) {
  auto channel = [egaValue](int primaryBit, int secondaryBit) {
    int level = ((egaValue >> primaryBit) & 1) * 2 + ((egaValue >> secondaryBit) & 1);
    return static_cast<std::uint8_t>(level * 0x55);
  };
  return Rgb{channel(2, 5), channel(1, 4), channel(0, 3)};
}

}  // namespace comicshow
