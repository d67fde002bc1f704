#include "comicshow/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "comicshow/web/web_keys.h"

// The page (web/page.js) queues keydown events and wakes a waiting show; while the show
// waits, Asyncify has unwound its stack and the page's event loop runs.
EM_ASYNC_JS(void, PageWaitForEvent, (int timeoutMs), { await Page.waitForEvent(timeoutMs); });

// Returns 0 when no event waits; otherwise 1, plus 2 with Ctrl, 4 with Alt, 8 for a character
// typed as text (the page's text entry) and 16 for a tap on the page, which is no key.
EM_JS(int, PageTakeEvent, (char* keyOut, int keySize), {
  const event = Page.takeEvent();
  if (!event) return 0;
  stringToUTF8(event.key, keyOut, keySize);
  return 1 | (event.ctrl ? 2 : 0) | (event.alt ? 4 : 0) | (event.text ? 8 : 0) |
         (event.tap ? 16 : 0);
});

EM_JS(void, PageBell, (), { Page.bell(); });

EM_JS(void, PageShowImage, (const std::uint8_t* rgba, int widthPx, int heightPx),
      { Page.showImage(HEAPU8.subarray(rgba, rgba + widthPx * heightPx * 4), widthPx, heightPx); });

// The show's clock in samples: the audio device's once sound runs, the page's until then.
EM_JS(double, PageClockSample, (), { return Page.clockSample(); });

EM_JS(void, PagePlaySamples, (const std::int16_t* samples, int count, double startSample),
      { Page.playSamples(HEAP16.subarray(samples >> 1, (samples >> 1) + count), startSample); });

EM_JS(void, PageSilenceFrom, (double sample), { Page.silenceFrom(sample); });

EM_JS(void, PageRestSpeaker, (), { Page.restSpeaker(); });

namespace comicshow {

namespace {

// Each tone is handed to the audio device this long before the one before it ends (about
// 23 ms, two of the window's audio blocks), so it is queued before the device needs it.
constexpr std::int64_t ToneLeadSamples = 1024;

}  // namespace

void WebBackend::Attach(Screen& screen, KeyBuffer& keys) {
  screen_ = &screen;
  keys_ = &keys;
  pacer_.Attach(screen);
}

std::int64_t WebBackend::NowSample() {
  return static_cast<std::int64_t>(PageClockSample());
}

std::int64_t WebBackend::StartTone(int frequencyHz, int ticks) {
  // Build the tone's wave table before the wait, not after it.
  WavetableForFrequency(frequencyHz);
  // Asked while the speaker still sounds, the tone follows the one before it to the sample,
  // as on the PC, even when the page wakes late (a long task, a slow timer): the device
  // then skips what is already past. Asked after a pause, it starts now.
  const std::int64_t askedAt = NowSample();
  const std::int64_t startAt = std::max(askedAt, track_.EndSample());
  for (std::int64_t now = askedAt; startAt - ToneLeadSamples > now; now = NowSample()) {
    Wait(static_cast<int>(
        std::max<std::int64_t>((startAt - ToneLeadSamples - now) * 1000 / SampleRateHz, 1)));
  }
  const ScheduledTone tone = track_.Add(frequencyHz, ticks, startAt);
  Schedule(tone);
  return tone.startSample;
}

void WebBackend::Schedule(const ScheduledTone& tone) {
  // A quiet speaker renders silence up to the tone; nothing of it needs to reach the device.
  std::vector<std::int16_t> rest(4096);
  while (track_.Position() < tone.startSample) {
    const auto count = std::min<std::int64_t>(tone.startSample - track_.Position(),
                                              static_cast<std::int64_t>(rest.size()));
    track_.Render(rest.data(), static_cast<std::size_t>(count));
  }
  const std::int64_t from = track_.Position();
  const std::vector<std::int16_t> samples = RenderTrack(track_, tone.endSample);
  if (samples.empty()) return;
  PagePlaySamples(samples.data(), static_cast<int>(samples.size()), static_cast<double>(from));
}

void WebBackend::SilenceSpeaker() {
  const std::int64_t now = NowSample();
  track_.CutAt(now);
  PageSilenceFrom(static_cast<double>(now));
}

void WebBackend::CollectKeys() {
  char key[64];
  for (int taken = PageTakeEvent(key, sizeof key); taken != 0;
       taken = PageTakeEvent(key, sizeof key)) {
    if ((taken & 16) != 0) {
      // A tap on the page is a key only where the show waits for any key, on the title card:
      // there is nothing else to tap, and later taps must not type into the closing prompt.
      if (awaitingAnyKey_ && keys_->Empty()) keys_->Push(*KeyFromDomKey(" ", false, false));
      continue;
    }
    const std::optional<Key> pressed = KeyFromDomKey(key, (taken & 2) != 0, (taken & 4) != 0);
    if (pressed) {
      keys_->Push(*pressed);
    } else if ((taken & 8) != 0) {
      PageBell();  // a typed character without an ASCII code is not lost without a sign
    }
  }
  Present();
}

void WebBackend::Wait(int timeoutMs) {
  Present();
  PageWaitForEvent(timeoutMs);
  CollectKeys();
}

void WebBackend::WaitForKey() {
  // No tone can be asked for while the show waits for a key: once what is queued has played
  // out, the page may suspend its sound device until the next one.
  PageRestSpeaker();
  while (keys_->Empty()) Wait(-1);
}

void WebBackend::ScreenDone(std::string_view) {
  awaitingAnyKey_ = false;
}

int WebBackend::Finish(int exitCode) {
  SilenceSpeaker();
  Present();
  return exitCode;
}

void WebBackend::Present() {
  if (!screen_ || screen_->Version() == shownVersion_) return;
  shownVersion_ = screen_->Version();
  std::array<Rgb, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = EgaColorToRgb(screen_->Palette()[i]);
  rgba_.resize(static_cast<std::size_t>(ScreenWidth * ScreenHeight * 4));
  const auto& pixels = screen_->Pixels();
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const Rgb& rgb = colours[pixels[i]];
    rgba_[i * 4] = rgb.red;
    rgba_[i * 4 + 1] = rgb.green;
    rgba_[i * 4 + 2] = rgb.blue;
    rgba_[i * 4 + 3] = 0xFF;
  }
  PageShowImage(rgba_.data(), ScreenWidth, ScreenHeight);
}

}  // namespace comicshow
