// Text in a graphics mode went through the BIOS character writer, a glyph at a time into four
// bit planes: about 30 us a character on the machines of the time. A backend that shows the
// show live (the window, the page) keeps that pace, so the star border visibly runs.
#pragma once

#include <cstdint>
#include <functional>

#include "comicshow/machine/screen.h"

namespace comicshow {

inline constexpr double CharacterWriteMs = 0.030;
// How far text may run ahead of the clock before the backend shows it.
inline constexpr double TextFrameMs = 10.0;

class TextPacer {
 public:
  // nowMs: the backend's steady clock in milliseconds. catchUp(ms): shows what has been
  // written and lets the backend run (its events, its frames) for about that long.
  TextPacer(std::function<double()> nowMs, std::function<void(int ms)> catchUp);

  // Paces the text drawn on this screen from now on.
  void Attach(Screen& screen);

 private:
  void AfterText();

  std::function<double()> nowMs_;
  std::function<void(int ms)> catchUp_;
  const Screen* screen_ = nullptr;
  std::uint64_t pacedCharacters_ = 0;
  double textClockMs_ = 0;
};

}  // namespace comicshow
