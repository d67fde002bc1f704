// The show in a browser page: the screen in the page's canvas, the speaker through Web
// Audio, keys from the page's keydown events. Built only for the browser.
#pragma once

#include <cstdint>
#include <vector>

#include <emscripten.h>

#include "comicshow/machine/machine.h"
#include "comicshow/machine/speaker.h"
#include "comicshow/machine/text_pacer.h"

namespace comicshow {

class WebBackend : public Backend {
 public:
  void Attach(Screen& screen, KeyBuffer& keys) override;
  std::int64_t StartTone(int frequencyHz, int ticks) override;
  void SilenceSpeaker() override;
  std::int64_t NowSample() override;
  void CollectKeys() override;
  void WaitForKey() override;
  void ScreenDone(std::string_view name) override;
  int Finish(int exitCode) override;

 private:
  // Hands control to the page until a key arrives or timeoutMs pass (negative: no limit).
  void Wait(int timeoutMs);
  void Present();
  void Schedule(const ScheduledTone& tone);

  SpeakerTrack track_;
  const Screen* screen_ = nullptr;
  KeyBuffer* keys_ = nullptr;
  std::vector<std::uint8_t> rgba_;
  std::uint64_t shownVersion_ = ~std::uint64_t{0};
  TextPacer pacer_{[] { return emscripten_get_now(); }, [this](int ms) { Wait(ms); }};
  // The tone loop on the first screen, the title card, runs until any key; a tap there is a
  // key, and no longer once that screen is done.
  bool awaitingAnyKey_ = true;
};

}  // namespace comicshow
