#include "console/web/web_display.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "console/export/vga_render.h"
#include "console/web/web_keys.h"

// The page (web/page.js) keeps the keydown events in a queue and wakes a waiting program.
// While the program waits, the page's event loop runs: Asyncify unwinds the wasm stack at
// the await and rewinds it when the promise resolves.
EM_ASYNC_JS(void, PageWaitForEvent, (int timeoutMs), { await Page.waitForEvent(timeoutMs); });

// Returns 0 when no event waits; otherwise 1, plus 2 with Ctrl, 4 with Alt and 8 for a
// character typed as text (the page's text entry, where a phone's keyboard types), and the
// key's name or the character in keyOut.
EM_JS(int, PageTakeEvent, (char* keyOut, int keySize), {
  const event = Page.takeEvent();
  if (!event) return 0;
  stringToUTF8(event.key, keyOut, keySize);
  return 1 | (event.ctrl ? 2 : 0) | (event.alt ? 4 : 0) | (event.text ? 8 : 0);
});

EM_JS(void, PageShowImage, (const std::uint8_t* rgba, int widthPx, int heightPx),
      { Page.showImage(HEAPU8.subarray(rgba, rgba + widthPx * heightPx * 4), widthPx, heightPx); });

EM_JS(void, PageBell, (), { Page.bell(); });

namespace console {

namespace {

class WebDisplay final : public Display {
 public:
  void Present(const TextScreen& screen, const CursorState& cursor) override {
    screen_ = screen;
    cursor_ = cursor;
    hasScreen_ = true;
    Draw();
  }

  std::vector<InputEvent> WaitForInput(int timeoutMs) override {
    const double startMs = emscripten_get_now();
    for (;;) {
      std::vector<InputEvent> events = TakeEvents();
      if (!events.empty() || timeoutMs == 0) return events;
      const double nowMs = emscripten_get_now();
      double waitMs = timeoutMs < 0 ? -1.0 : startMs + timeoutMs - nowMs;
      if (timeoutMs >= 0 && waitMs <= 0) return events;
      if (Blinking()) {
        // Wake at the next change of the blink phase to redraw, and only then.
        const std::int64_t frame = ElapsedMs() * VgaFramesPerSecond / 1000;
        const std::int64_t nextChange = (frame / VgaCursorPhaseFrames + 1) * VgaCursorPhaseFrames;
        const double changeMs =
            startMs_ + std::ceil(nextChange * 1000.0 / VgaFramesPerSecond) - nowMs;
        waitMs = waitMs < 0 ? changeMs : std::min(waitMs, changeMs);
      }
      PageWaitForEvent(waitMs < 0 ? -1 : static_cast<int>(std::ceil(std::max(waitMs, 1.0))));
      if (Blinking()) Draw();
    }
  }

  void Bell() override { PageBell(); }

  void Restore() override {
    // The last picture stays in the canvas, without a blinking cursor over it.
    cursor_.shape = CursorShapeHidden;
    if (hasScreen_) Draw();
  }

 private:
  std::int64_t ElapsedMs() const {
    return static_cast<std::int64_t>(emscripten_get_now() - startMs_);
  }

  bool AnyBlinkingCharacter() const {
    for (std::size_t at = 1; at < screen_.bytes.size(); at += 2) {
      if (Blinks(screen_.bytes[at])) return true;
    }
    return false;
  }

  bool Blinking() const { return hasScreen_ && (cursor_.Visible() || AnyBlinkingCharacter()); }

  // The picture as the VGA puts it out now: the phases only where something blinks, so a
  // screen without a cursor or blinking characters is drawn once.
  void Draw() {
    const BlinkPhases now = VgaBlinkPhasesAt(ElapsedMs());
    const BlinkPhases phases{cursor_.Visible() && now.cursorOn,
                             now.textOn || !AnyBlinkingCharacter()};
    if (drawn_ && screen_.bytes == drawnScreen_.bytes && cursor_ == drawnCursor_ &&
        phases == drawnPhases_) {
      return;
    }
    const RgbImage image = ComposeVgaPicture(screen_, cursor_, phases);
    rgba_.resize(static_cast<std::size_t>(image.widthPx * image.heightPx * 4));
    for (std::size_t from = 0, to = 0; from < image.rgb.size(); from += 3, to += 4) {
      rgba_[to] = image.rgb[from];
      rgba_[to + 1] = image.rgb[from + 1];
      rgba_[to + 2] = image.rgb[from + 2];
      rgba_[to + 3] = 0xFF;
    }
    PageShowImage(rgba_.data(), image.widthPx, image.heightPx);
    drawn_ = true;
    drawnScreen_ = screen_;
    drawnCursor_ = cursor_;
    drawnPhases_ = phases;
  }

  std::vector<InputEvent> TakeEvents() {
    std::vector<InputEvent> events;
    char key[64];
    for (int taken = PageTakeEvent(key, sizeof key); taken != 0;
         taken = PageTakeEvent(key, sizeof key)) {
      const std::optional<InputEvent> event =
          InputFromDomKey(key, (taken & 2) != 0, (taken & 4) != 0);
      if (event) {
        events.push_back(*event);
      } else if ((taken & 8) != 0) {
        // Typed text with a character no PC key types is not lost without a sign, as in the
        // terminal: the bell rings.
        Bell();
      }
    }
    return events;
  }

  TextScreen screen_{};
  CursorState cursor_{};
  bool hasScreen_ = false;
  std::vector<std::uint8_t> rgba_;
  bool drawn_ = false;
  TextScreen drawnScreen_{};
  CursorState drawnCursor_{};
  BlinkPhases drawnPhases_{};
  double startMs_ = emscripten_get_now();  // the blink phases count from here
};

}  // namespace

double PageClock::NowPageMs() {
  return emscripten_get_now();
}

std::int64_t PageClock::NowMs() const {
  return static_cast<std::int64_t>(NowPageMs() - startMs_);
}

std::vector<InputEvent> PageClock::WaitUntil(std::int64_t deadlineMs, KeySource& keys) {
  const double leftMs = static_cast<double>(deadlineMs) - (NowPageMs() - startMs_);
  if (leftMs <= 0) return {};
  return keys.TypedMeanwhile(static_cast<int>(std::ceil(leftMs)));
}

std::unique_ptr<Display> OpenWebDisplay() {
  return std::make_unique<WebDisplay>();
}

}  // namespace console
