/*
 * Slows text to CharacterWriteMs a character: each callback set through SetAfterText adds the new
 * characters' cost to a text clock, and once that runs TextFrameMs or more ahead of nowMs_,
 * catchUp_ is called until real time reaches it.
 */
#include "comicshow/machine/text_pacer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace comicshow {

TextPacer::TextPacer(std::function<double()> nowMs, std::function<void(int ms)> catchUp)
    : nowMs_(std::move(nowMs)), catchUp_(std::move(catchUp)) {}

void TextPacer::Attach(Screen& screen) {
  screen_ = &screen;
  pacedCharacters_ = screen.CharactersDrawn();
  textClockMs_ = nowMs_();
  screen.SetAfterText([this] { AfterText(); });
}

void TextPacer::AfterText() {
  const std::uint64_t drawn = screen_->CharactersDrawn();
  const auto written = static_cast<double>(drawn - pacedCharacters_);
  pacedCharacters_ = drawn;
  double nowMs = nowMs_();
  // Idle time earns no credit, as a clock that lags restarts from now. 400 characters add 12 ms,
  // enough to wait.
  textClockMs_ = std::max(textClockMs_, nowMs) + written * CharacterWriteMs;
  if (textClockMs_ - nowMs < TextFrameMs) return;
  // Show what has been written so far, then let the clock catch up.
  while (nowMs < textClockMs_) {
    catchUp_(std::max(1, static_cast<int>(std::ceil(textClockMs_ - nowMs))));
    nowMs = nowMs_();
  }
}

}  // namespace comicshow
