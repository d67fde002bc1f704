#include "console/web_display.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "console/cga_palette.h"
#include "console/vga_render.h"
#include "console/web_keys.h"

// The page (web/page.js) keeps the keydown events in a queue and wakes a waiting program.
// While the program waits, the page's event loop runs: Asyncify unwinds the wasm stack at
// the await and rewinds it when the promise resolves.
EM_ASYNC_JS(void, PageWaitForEvent, (int timeoutMs), { await Page.waitForEvent(timeoutMs); });

// Returns 0 when no event waits; otherwise 1, plus 2 with Ctrl and 4 with Alt, and the key's
// name in keyOut.
EM_JS(int, PageTakeEvent, (char* keyOut, int keySize), {
  const event = Page.takeEvent();
  if (!event) return 0;
  stringToUTF8(event.key, keyOut, keySize);
  return 1 | (event.ctrl ? 2 : 0) | (event.alt ? 4 : 0);
});

EM_JS(void, PageShowImage, (const std::uint8_t* rgba, int widthPx, int heightPx),
      { Page.showImage(HEAPU8.subarray(rgba, rgba + widthPx * heightPx * 4), widthPx, heightPx); });

EM_JS(void, PageBell, (), { Page.bell(); });

namespace console {

namespace {

// The VGA's vertical refresh in the 400-line text modes. The cursor blinks at 1/16 of it (8
// frames on, 8 off) and blinking characters at 1/32.
constexpr double FrameRateHz = 70.0;
constexpr int CursorPhaseFrames = 8;
constexpr int CharacterBlinkPhaseFrames = 16;

class WebDisplay final : public Display {
 public:
  void Present(const TextScreen& screen, const CursorState& cursor) override {
    screen_ = screen;
    cursor_ = cursor;
    hasScreen_ = true;
    Draw(Frame());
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
        const long frame = Frame();
        const long nextChange = (frame / CursorPhaseFrames + 1) * CursorPhaseFrames;
        const double changeMs = std::ceil(nextChange * 1000.0 / FrameRateHz) - nowMs;
        waitMs = waitMs < 0 ? changeMs : std::min(waitMs, changeMs);
      }
      PageWaitForEvent(waitMs < 0 ? -1 : static_cast<int>(std::ceil(std::max(waitMs, 1.0))));
      if (Blinking()) Draw(Frame());
    }
  }

  void Bell() override { PageBell(); }

  void Restore() override {
    // The last picture stays in the canvas, without a blinking cursor over it.
    cursor_.shape = CursorShapeHidden;
    if (hasScreen_) Draw(0);
  }

 private:
  static long Frame() { return static_cast<long>(emscripten_get_now() * FrameRateHz / 1000.0); }

  bool AnyBlinkingCharacter() const {
    for (std::size_t at = 1; at < screen_.bytes.size(); at += 2) {
      if (Blinks(screen_.bytes[at])) return true;
    }
    return false;
  }

  bool Blinking() const { return hasScreen_ && (cursor_.Visible() || AnyBlinkingCharacter()); }

  void Draw(long frame) {
    const bool cursorOn = (frame / CursorPhaseFrames) % 2 == 0;
    // The phase only matters where something blinks: a screen without either is drawn once.
    const bool charactersOn =
        (frame / CharacterBlinkPhaseFrames) % 2 == 0 || !AnyBlinkingCharacter();
    const bool cursorShown = cursor_.Visible() && cursorOn;
    if (drawn_ && screen_.bytes == drawnScreen_.bytes && cursor_ == drawnCursor_ &&
        cursorShown == drawnCursorShown_ && charactersOn == drawnCharactersOn_) {
      return;
    }
    const RgbImage image = RenderTextCells(screen_.bytes, ScreenRows, charactersOn);
    rgba_.resize(static_cast<std::size_t>(image.widthPx * image.heightPx * 4));
    for (std::size_t from = 0, to = 0; from < image.rgb.size(); from += 3, to += 4) {
      rgba_[to] = image.rgb[from];
      rgba_[to + 1] = image.rgb[from + 1];
      rgba_[to + 2] = image.rgb[from + 2];
      rgba_[to + 3] = 0xFF;
    }
    if (cursorShown) DrawCursor(image.widthPx);
    PageShowImage(rgba_.data(), image.widthPx, image.heightPx);
    drawn_ = true;
    drawnScreen_ = screen_;
    drawnCursor_ = cursor_;
    drawnCursorShown_ = cursorShown;
    drawnCharactersOn_ = charactersOn;
  }

  // The CRTC draws the cursor over the scan lines from the start line (high byte, bits 0-4)
  // to the end line (low byte) of the cell, across all nine columns, in the cell's foreground.
  void DrawCursor(int widthPx) {
    const int startLine = (cursor_.shape >> 8) & 0x1F;
    const int endLine = cursor_.shape & 0x1F;
    const Rgb colour = CgaPalette[static_cast<std::size_t>(
        Foreground(screen_.Cell(cursor_.column, cursor_.row).attribute))];
    for (int line = startLine; line <= endLine && line < VgaCellHeightPx; ++line) {
      const int y = (cursor_.row - 1) * VgaCellHeightPx + line;
      for (int x = 0; x < VgaCellWidthPx; ++x) {
        const auto at =
            static_cast<std::size_t>((y * widthPx + (cursor_.column - 1) * VgaCellWidthPx + x) * 4);
        rgba_[at] = colour.red;
        rgba_[at + 1] = colour.green;
        rgba_[at + 2] = colour.blue;
      }
    }
  }

  static std::vector<InputEvent> TakeEvents() {
    std::vector<InputEvent> events;
    char key[64];
    for (int taken = PageTakeEvent(key, sizeof key); taken != 0;
         taken = PageTakeEvent(key, sizeof key)) {
      const std::optional<InputEvent> event =
          InputFromDomKey(key, (taken & 2) != 0, (taken & 4) != 0);
      if (event) events.push_back(*event);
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
  bool drawnCursorShown_ = false;
  bool drawnCharactersOn_ = true;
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
