#include "console/window/window_display.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/export/vga_render.h"
#include "console/posix/posix_tty.h"
#include "console/window/window_desktop.h"
#include "console/window/window_keys.h"
#include "console/window/window_signals.h"

namespace console {

namespace {

constexpr int PictureWidthPx = ScreenColumns * VgaCellWidthPx;  // 720
constexpr int PictureHeightPx = ScreenRows * VgaCellHeightPx;   // 400

// The bell: a square wave at the pitch of the PC BIOS's beep (timer count 1331 of the
// 1.193182 MHz clock, 896 Hz), short, at a moderate level.
constexpr int BeepSampleRateHz = 44100;
constexpr int BeepFrequencyHz = 896;
constexpr int BeepLengthMs = 200;
constexpr std::int16_t BeepAmplitude = 6000;

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

const char* const NoDisplayMessage =
    "--window needs a display, and DISPLAY (or WAYLAND_DISPLAY) is not set; "
    "run without --window to use the terminal";

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class WindowDisplay final : public Display {
 public:
  WindowDisplay(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* frame,
                std::string endedTitle)
      : window_(window),
        renderer_(renderer),
        frame_(frame),
        endedTitle_(std::move(endedTitle)),
        startMs_(SteadyMs()) {
    pixels_.resize(static_cast<std::size_t>(PictureWidthPx * PictureHeightPx));
    NoteWindowOpen(true);
    Draw();
  }

  ~WindowDisplay() override { Restore(); }

  void Present(const TextScreen& screen, const CursorState& cursor) override {
    screen_ = screen;
    cursor_ = cursor;
    havePicture_ = true;
    Draw();
  }

  std::vector<InputEvent> WaitForInput(int timeoutMs) override {
    std::vector<InputEvent> events;
    if (restored_) return events;
    try {
      WaitForEvents(timeoutMs, events);
    } catch (const WindowConnectionLost&) {
      lost_ = true;
    }
    // Without its X connection the window is gone, as when closed.
    if (lost_ && !lostTold_) {
      lostTold_ = true;
      hidden_ = true;
      events.push_back(InputEvent::CtrlBreak());
    }
    return events;
  }

  // The run came to its own end with the person at the keyboard: the last picture stays,
  // and the title says so, until a key or the window's close (or a signal) ends the wait.
  void AwaitDismissal() override {
    if (restored_ || hidden_ || lost_) return;
    try {
      SDL_SetWindowTitle(window_, endedTitle_.c_str());
      // Keys typed before the end was shown are no answer to it.
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    } catch (const WindowConnectionLost&) {
      lost_ = true;
      return;
    }
    awaitingDismissal_ = true;
    while (WaitForInput(-1).empty()) {
    }
  }

 private:
  void WaitForEvents(int timeoutMs, std::vector<InputEvent>& events) {
    const std::optional<std::int64_t> deadlineMs =
        timeoutMs >= 0 ? std::optional(SteadyMs() + timeoutMs) : std::nullopt;
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event, events);
    while (events.empty()) {
      const std::int64_t now = SteadyMs();
      FollowPhases(now);
      if (deadlineMs && now >= *deadlineMs) break;
      // Asleep until an event, the deadline, or the next change the picture must show
      // by itself (a blink phase, the end of a beep): nothing else wakes the window.
      std::optional<std::int64_t> wakeMs = deadlineMs;
      if (const std::optional<std::int64_t> changeMs = NextChangeMs(now)) {
        wakeMs = wakeMs ? std::min(*wakeMs, *changeMs) : *changeMs;
      }
      const int got = wakeMs
                          ? SDL_WaitEventTimeout(
                                &event, static_cast<int>(std::max<std::int64_t>(*wakeMs - now, 1)))
                          : SDL_WaitEvent(&event);
      if (got) {
        Handle(event, events);
        while (SDL_PollEvent(&event)) Handle(event, events);
      }
    }
  }

 public:
  void Bell() override {
    if (restored_ || !OpenAudio()) return;
    std::vector<std::int16_t> samples(BeepSampleRateHz * BeepLengthMs / 1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Half periods counted from the sample number: the pitch holds on average, not
      // rounded to a whole number of samples.
      const std::size_t halfPeriods = i * 2 * BeepFrequencyHz / BeepSampleRateHz;
      samples[i] = halfPeriods % 2 == 0 ? BeepAmplitude : -BeepAmplitude;
    }
    SDL_QueueAudio(audio_, samples.data(), static_cast<Uint32>(samples.size() * sizeof samples[0]));
    SDL_PauseAudioDevice(audio_, 0);
    beepEndMs_ = std::max(beepEndMs_.value_or(0), SteadyMs()) + BeepLengthMs;
  }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
    HoldEndingSignals();
    NoteWindowOpen(false);
    if (lost_ || WindowTakenAway()) {
      // Nothing may go to the X server about the window any more: the sound device goes,
      // the rest with the program.
      if (audio_ != 0) SDL_CloseAudioDevice(audio_);
      return;
    }
    // The input method lets go of the window before the window goes.
    SDL_StopTextInput();
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
    SDL_DestroyTexture(frame_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

 private:
  // The phases as far as they show: a hidden cursor, or a screen with nothing blinking,
  // looks the same in either phase.
  BlinkPhases PhasesAt(std::int64_t nowMs) const {
    const BlinkPhases phases = VgaBlinkPhasesAt(nowMs - startMs_);
    return {CursorShows() && phases.cursorOn, !blinking_ || phases.textOn};
  }

  bool CursorShows() const {
    const CursorLines lines = VgaCursorLines(cursor_.shape);
    return havePicture_ && cursor_.Visible() && lines.first <= lines.last;
  }

  bool AnythingBlinks() const {
    for (std::size_t at = 1; at < screen_.bytes.size(); at += 2) {
      if (Blinks(screen_.bytes[at])) return true;
    }
    return false;
  }

  // When the picture next changes by itself, if it does.
  std::optional<std::int64_t> NextChangeMs(std::int64_t nowMs) const {
    std::optional<std::int64_t> next;
    auto consider = [&](int phaseFrames) {
      const std::int64_t frame = (nowMs - startMs_) * VgaFramesPerSecond / 1000;
      const std::int64_t nextFrame = (frame / phaseFrames + 1) * phaseFrames;
      // The first millisecond in which the frame count has reached nextFrame.
      const std::int64_t atMs =
          startMs_ + (nextFrame * 1000 + VgaFramesPerSecond - 1) / VgaFramesPerSecond;
      next = next ? std::min(*next, atMs) : atMs;
    };
    if (!hidden_ && havePicture_) {
      if (CursorShows()) consider(VgaCursorPhaseFrames);
      if (blinking_) consider(VgaBlinkPhaseFrames);
    }
    if (beepEndMs_) next = next ? std::min(*next, *beepEndMs_) : *beepEndMs_;
    return next;
  }

  void FollowPhases(std::int64_t nowMs) {
    if (beepEndMs_ && nowMs >= *beepEndMs_) {
      // Paused while silent, so the sound device wakes nothing between beeps.
      if (SDL_GetQueuedAudioSize(audio_) == 0) {
        SDL_PauseAudioDevice(audio_, 1);
        beepEndMs_.reset();
      } else {
        beepEndMs_ = nowMs + 10;
      }
    }
    if (PhasesAt(nowMs) != drawnPhases_) Draw();
  }

  void Handle(const SDL_Event& event, std::vector<InputEvent>& events) {
    switch (event.type) {
      case SDL_QUIT:
        Close(events);
        return;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            Close(events);
            return;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
            Draw();
            return;
          default:
            return;
        }
      case SDL_KEYDOWN:
        if (awaitingDismissal_ && DismissesTheEnd(event.key.keysym)) {
          events.push_back(InputEvent::CtrlBreak());
          return;
        }
        OnKey(event.key.keysym, events);
        return;
      case SDL_TEXTINPUT:
        OnWindowText(event.text.text, events);
        return;
      case SDL_SYSWMEVENT:
        // Another client destroyed the window: as closed.
        if (WindowWasDestroyed(event)) Close(events);
        return;
      default:
        if (event.type == SignalEventType()) {
          // Ctrl-C where the window was started from is Ctrl-Break, as in the terminal.
          events.push_back(event.user.code == SIGINT
                               ? InputEvent::CtrlBreak()
                               : InputEvent::Terminate(128 + event.user.code));
        }
        return;
    }
  }

  // Closing the window is Ctrl-Break: the program ends as it does on that key, and the
  // window goes at once rather than showing the last moments.
  void Close(std::vector<InputEvent>& events) {
    if (hidden_) return;
    hidden_ = true;
    SDL_HideWindow(window_);
    events.push_back(InputEvent::CtrlBreak());
  }

  void OnKey(const SDL_Keysym& key, std::vector<InputEvent>& events) {
    const bool alt = (key.mod & KMOD_ALT) != 0;
    if (alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER)) {
      ToggleFullScreen();
      return;
    }
    OnWindowKey(key, events);
  }

  // Full screen is the window manager's to give. Without one, nobody acts on SDL's request,
  // and the window itself covers the display instead, without its border, and goes back to
  // where and how large it was.
  void ToggleFullScreen() {
    if (!fullScreen_) {
      fullScreen_ = true;
      coveringDisplay_ = !HasWindowManager(window_);
      if (!coveringDisplay_) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
      }
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
      SDL_Rect bounds{0, 0, windowed_.w, windowed_.h};
      SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds);
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
      SDL_RaiseWindow(window_);
      return;
    }
    fullScreen_ = false;
    if (!coveringDisplay_) {
      SDL_SetWindowFullscreen(window_, 0);
      return;
    }
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }

  bool OpenAudio() {
    if (audio_ != 0) return true;
    if (audioTried_) return false;
    audioTried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = BeepSampleRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 1024;
    SDL_AudioSpec obtained{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    return audio_ != 0;  // no sound device: the bell is silent
  }

  // Renders the model as the VGA shows it at this moment and puts it in the window.
  void Draw() {
    if (restored_ || hidden_ || lost_) return;
    try {
      DrawPicture();
    } catch (const WindowConnectionLost&) {
      lost_ = true;  // told at the next wait for input
    }
  }

  void DrawPicture() {
    blinking_ = havePicture_ && AnythingBlinks();
    const BlinkPhases phases = PhasesAt(SteadyMs());
    drawnPhases_ = phases;
    if (havePicture_) {
      const RgbImage image = ComposeVgaPicture(screen_, cursor_, phases);
      for (std::size_t i = 0; i < pixels_.size(); ++i) {
        pixels_[i] = 0xFF000000u | (Uint32{image.rgb[3 * i]} << 16) |
                     (Uint32{image.rgb[3 * i + 1]} << 8) | Uint32{image.rgb[3 * i + 2]};
      }
    }
    SDL_UpdateTexture(frame_, nullptr, pixels_.data(), PictureWidthPx * 4);

    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    const PictureLayout layout = LayOutPicture(outputWidth, outputHeight);
    if (!FitSharpTexture(layout)) return;
    SDL_SetRenderTarget(renderer_, sharp_);
    SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{layout.x, layout.y, layout.width, layout.height};
    SDL_RenderCopy(renderer_, sharp_, nullptr, &target);
    SDL_RenderPresent(renderer_);
  }

  // The intermediate picture, scaled by whole factors; made again when the factors change.
  bool FitSharpTexture(const PictureLayout& layout) {
    const int width = PictureWidthPx * layout.wholeX;
    const int height = PictureHeightPx * layout.wholeY;
    if (sharp_ != nullptr && sharpWidth_ == width && sharpHeight_ == height) return true;
    if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
    sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width,
                               height);
    if (sharp_ == nullptr) return false;
    SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(sharp_, SDL_BLENDMODE_NONE);  // opaque: plain copies
    sharpWidth_ = width;
    sharpHeight_ = height;
    return true;
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* frame_;
  std::string endedTitle_;
  SDL_Texture* sharp_ = nullptr;
  int sharpWidth_ = 0;
  int sharpHeight_ = 0;
  SDL_AudioDeviceID audio_ = 0;
  bool audioTried_ = false;
  std::optional<std::int64_t> beepEndMs_;
  std::int64_t startMs_;
  std::vector<Uint32> pixels_;
  TextScreen screen_{};
  CursorState cursor_{};
  bool havePicture_ = false;
  bool blinking_ = false;
  BlinkPhases drawnPhases_{};
  bool hidden_ = false;
  bool restored_ = false;
  bool awaitingDismissal_ = false;
  bool lost_ = false;      // the X connection is gone
  bool lostTold_ = false;  // and the console has been told
  bool fullScreen_ = false;
  bool coveringDisplay_ = false;
  SDL_Rect windowed_{};
};

}  // namespace

PictureLayout LayOutPicture(int drawableWidth, int drawableHeight) {
  PictureLayout layout;
  if (drawableWidth * 3 >= drawableHeight * 4) {
    layout.height = drawableHeight;
    layout.width = drawableHeight * 4 / 3;
  } else {
    layout.width = drawableWidth;
    layout.height = drawableWidth * 3 / 4;
  }
  layout.x = (drawableWidth - layout.width) / 2;
  layout.y = (drawableHeight - layout.height) / 2;
  layout.wholeX = std::max(1, layout.width / PictureWidthPx);
  layout.wholeY = std::max(1, layout.height / PictureHeightPx);
  return layout;
}

std::unique_ptr<Display> OpenWindowDisplay(const WindowIdentity& identity, std::string& error) {
  // Without a display SDL quietly picks its offscreen driver; a user who asked for a
  // driver by name gets what they asked for.
  const bool driverChosen = EnvironmentSet("SDL_VIDEODRIVER");
  if (!driverChosen && !EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY")) {
    error = NoDisplayMessage;
    return nullptr;
  }
  // Signals go to the forwarding thread only: blocked here, before SDL starts threads of
  // its own, which inherit the mask.
  StartSignalForwarding();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A 720x400 picture needs no GL stack, which under a software GL costs dozens of threads
  // and tens of megabytes. SDL_RENDER_DRIVER in the environment still wins over this.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  // The software renderer draws into the window's surface; left to itself, SDL would put
  // that surface on screen through a GL texture, loading the very stack avoided above.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The session says which of its displays to use; SDL would otherwise try each in turn
  // (Wayland's says on standard error why it will not do when X11's server is away).
  const bool x11 = EnvironmentSet("DISPLAY");
  const bool wayland = EnvironmentSet("WAYLAND_DISPLAY");
  if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    const char* name = x11 ? "DISPLAY" : "WAYLAND_DISPLAY";
    const char* value = std::getenv(name);
    error = std::string("--window cannot open a window on ") + name + "=" + (value ? value : "") +
            " (" + SDL_GetError() + ")";
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driverChosen && driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_Quit();
    error = NoDisplayMessage;
    return nullptr;
  }
  RegisterSignalEvent();
  const WindowPlacement placement =
      OpeningPlacement(driver != nullptr && std::strcmp(driver, "x11") == 0);
  SDL_Window* window =
      SDL_CreateWindow(identity.title.c_str(), placement.frameX, placement.frameY, placement.width,
                       placement.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* frame =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   PictureWidthPx, PictureHeightPx)
               : nullptr;
  if (frame == nullptr) {
    error = std::string("--window cannot open a window (") + SDL_GetError() + ")";
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, 320, 240);
  SetWindowIcon(window, identity.iconRgb, identity.iconSizePx);
  WatchWindowConnection(window);
  SDL_ShowWindow(window);
  SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
  SDL_StartTextInput();
  return std::make_unique<WindowDisplay>(window, renderer, frame, identity.endedTitle);
}

}  // namespace console
