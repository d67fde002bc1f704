#include "comicshow/window/window_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "comicshow/window/window_keys.h"
#include "comicshow/window/window_opening.h"
#include "comicshow/window/x11_window.h"

namespace comicshow {

namespace {

constexpr int DefaultWindowWidth = 960;
constexpr int DefaultWindowHeight = 720;
constexpr const char* WindowTitle = "Vantornet comic show";
// The callback's block: small, so a tone can be queued just before the
// previous one runs out; one block is about 12 ms.
constexpr int AudioBlockSamples = 512;
// The window shows the model at most this often, however fast it changes.
constexpr auto FrameTime = std::chrono::milliseconds(16);

volatile std::sig_atomic_t pendingSignal = 0;
// A waiting SDL event loop does not return for a signal; the handler writes a
// byte here, and a thread that sleeps on the other end turns it into an event.
int signalPipe[2] = {-1, -1};
constexpr char SignalByte = 's';
constexpr char StopByte = 'q';

extern "C" void NoteSignal(int signalNumber) {
  // The first request is the cause the show ends with; later ones are only noted.
  if (pendingSignal == 0) pendingSignal = signalNumber;
  if (signalPipe[1] >= 0) {
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &SignalByte, 1);
    errno = savedErrno;
  }
}

void WatchSignals() {
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(signalPipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == StopByte) return;
    if (ConnectionLost()) continue;  // nothing may go to the X server any more
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
  }
}

}  // namespace

std::unique_ptr<WindowBackend> WindowBackend::Open(std::string& error) {
  // Without a display SDL quietly picks its offscreen driver; a user who asked
  // for a driver by name gets what they asked for.
  const bool driverChosen = EnvironmentSet("SDL_VIDEODRIVER");
  if (!driverChosen && !EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY")) {
    error = NoDisplayMessage();
    return nullptr;
  }
  // SDL would turn SIGINT and SIGTERM into a close of the window; they end
  // the show with 128 + the signal number instead, like any other program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A 640x350 picture needs no GL stack: SDL's own software renderer draws it
  // without the threads and the memory a software GL costs. SDL_RENDER_DRIVER
  // still picks another one.
  if (!EnvironmentSet("SDL_RENDER_DRIVER")) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Otherwise SDL backs the window's own surface with a GL texture, which
    // loads the GL stack all the same.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  bool videoStarted = false;
  {
    // Drivers that find no server print their own lines (libwayland's about
    // XDG_RUNTIME_DIR, for one); the one line below says what matters.
    QuietStandardError quiet;
    videoStarted = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  }
  if (!videoStarted) {
    error = std::string("cannot open a window (") + SDL_GetError() + "); " + WithoutWindowHint;
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driverChosen && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_Quit();
    error = UnreachableDisplayMessage();
    return nullptr;
  }
  std::unique_ptr<WindowBackend> backend(new WindowBackend());
  backend->window_ = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      DefaultWindowWidth, DefaultWindowHeight,
                                      SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (backend->window_) {
    SDL_SetWindowMinimumSize(backend->window_, 320, 240);
    SetIcon(backend->window_);
    PlaceOnDesktop(backend->window_);
    backend->renderer_ = SDL_CreateRenderer(backend->window_, -1, 0);
    if (!backend->renderer_) {
      backend->renderer_ = SDL_CreateRenderer(backend->window_, -1, SDL_RENDERER_SOFTWARE);
    }
  }
  if (backend->renderer_) {
    // A GL renderer makes the X window anew: the one to watch is the one shown.
    WatchConnection(backend->window_);
    SDL_ShowWindow(backend->window_);
  }
  if (!backend->renderer_) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    return nullptr;
  }
  SDL_RendererInfo info{};
  backend->keepsFrames_ = SDL_GetRendererInfo(backend->renderer_, &info) == 0 && info.name &&
                          std::strcmp(info.name, "software") == 0;
  SDL_StartTextInput();
  if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC) == 0) {
    // A handler must never block: with the pipe full, one more byte is not needed.
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    backend->signalWatcher_ = std::thread(WatchSignals);
  }
  // Every signal that would end the show by default, but for the program's own faults (and
  // SIGQUIT's core dump), ends it through the same way out: silence, the window closed,
  // 128 + N. The write faults are ignored by main.
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                           SIGIO, SIGPWR, SIGXCPU, SIGSTKFLT}) {
    std::signal(signalNumber, NoteSignal);
  }
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    std::signal(signalNumber, NoteSignal);
  }

  backend->restedAt_ = Clock::now();
  backend->OpenAudio();
  return backend;
}

bool WindowBackend::OpenAudioDevice(std::string& reason) {
  QuietStandardError quiet;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    reason = SDL_GetError();
    return false;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = SampleRateHz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = AudioBlockSamples;
  wanted.callback = &WindowBackend::FillAudio;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (!audio_) {
    reason = SDL_GetError();
    return false;
  }
  audioBufferSamples_ = obtained.samples;
  return true;
}

void WindowBackend::OpenAudio() {
  std::string reason;
  soundAvailable_ = OpenAudioDevice(reason);
  if (!soundAvailable_) {
    std::fprintf(stderr, "comicshow: warning: no sound device (%s); the show plays silently\n",
                 reason.c_str());
    return;
  }
  SDL_PauseAudioDevice(audio_, 0);
}

WindowBackend::~WindowBackend() {
  Close();
}

void WindowBackend::Close() {
  if (audio_) {
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
  }
  if (WindowGone()) {
    // Without its X connection, or destroyed by another client, the window
    // cannot be taken down: what is left of it goes with the program.
    window_ = nullptr;
    StopSignalWatcher();
    return;
  }
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  StopSignalWatcher();
  SDL_Quit();
}

void WindowBackend::StopSignalWatcher() {
  if (signalWatcher_.joinable()) {
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &StopByte, 1);
    signalWatcher_.join();
  }
}

void WindowBackend::Attach(Screen& screen, KeyBuffer& keys) {
  screen_ = &screen;
  keys_ = &keys;
  pacer_.Attach(screen);
}

void WindowBackend::FillAudio(void* self, Uint8* stream, int length) {
  auto* backend = static_cast<WindowBackend*>(self);
  std::lock_guard guard(backend->speakerLock_);
  // The callback's running sample count is the show's clock: tones are placed
  // on it, so they sound back to back however the blocks fall.
  backend->track_.Render(reinterpret_cast<std::int16_t*>(stream),
                         static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

std::int64_t WindowBackend::ClockSampleLocked() {
  if (audio_) return track_.Position();
  // Without a running sound device the wall clock stands in, at the same pace.
  const auto elapsed = Clock::now() - restedAt_;
  return restedAtSample_ + std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() *
                               SampleRateHz / 1000000;
}

void WindowBackend::WakeAudioLocked() {
  if (audio_ || !soundAvailable_) return;
  const std::int64_t nowSample = ClockSampleLocked();
  std::string reason;
  if (!OpenAudioDevice(reason)) {
    std::fprintf(
        stderr, "comicshow: warning: the sound device went away (%s); the show plays on silently\n",
        reason.c_str());
    soundAvailable_ = false;
    return;
  }
  // What the device did not make while it rested was silence; the callback
  // goes on from the clock as it stood when the device came back.
  track_.SkipTo(nowSample);
  SDL_PauseAudioDevice(audio_, 0);
}

int WindowBackend::RestAudioWhenSilent() {
  SDL_AudioDeviceID closing = 0;
  {
    std::lock_guard guard(speakerLock_);
    if (!audio_) return 0;
    // The callback renders ahead of what is heard; once it has rendered past
    // the last tone's end, only silence is left in the device.
    const std::int64_t remaining = track_.EndSample() - track_.Position();
    if (remaining > 0) return static_cast<int>(remaining * 1000 / SampleRateHz) + 1;
    restedAtSample_ = track_.Position();
    restedAt_ = Clock::now();
    closing = audio_;
    audio_ = 0;
  }
  // A paused SDL device still runs its thread, feeding silence; a closed one
  // wakes nothing. Closing waits for the callback, so not under the lock.
  SDL_CloseAudioDevice(closing);
  return 0;
}

std::int64_t WindowBackend::NowSample() {
  std::lock_guard guard(speakerLock_);
  return ClockSampleLocked();
}

std::int64_t WindowBackend::StartTone(int frequencyHz, int ticks) {
  // Wake up a little before the previous tone ends: the next one must be
  // queued before the callback renders the block in which it begins.
  const std::int64_t leadSamples = audio_ ? 2 * audioBufferSamples_ : 0;
  // Build the tone's wave table now, not while the callback waits on the lock.
  if (soundAvailable_) WavetableForFrequency(frequencyHz);
  for (;;) {
    std::int64_t remaining = 0;
    {
      std::lock_guard guard(speakerLock_);
      remaining = track_.EndSample() - leadSamples - ClockSampleLocked();
      if (remaining <= 0) {
        WakeAudioLocked();
        return track_.Add(frequencyHz, ticks, ClockSampleLocked()).startSample;
      }
    }
    const auto waitMs =
        static_cast<int>(std::clamp<std::int64_t>(remaining * 1000 / SampleRateHz, 1, 100));
    Service(waitMs);
  }
}

void WindowBackend::SilenceSpeaker() {
  std::lock_guard guard(speakerLock_);
  track_.CutAt(ClockSampleLocked());
}

void WindowBackend::CollectKeys() {
  Service(0);
}

void WindowBackend::WaitForKey() {
  while (keys_->Empty()) {
    // Nothing moves while the show waits for a key: once the last tone has
    // sounded, the wait is for an event alone, with no timer to wake it.
    const int untilSilentMs = RestAudioWhenSilent();
    Service(untilSilentMs > 0 ? untilSilentMs : -1);
  }
}

int WindowBackend::Finish(int exitCode) {
  SilenceSpeaker();
  Close();
  return exitCode;
}

bool WindowBackend::PresentPending() const {
  return screen_ && (mustRedraw_ || screen_->Version() != shownVersion_);
}

void WindowBackend::Service(int timeoutMs) {
  if (pendingSignal) {
    SilenceSpeaker();
    throw ProgramEnd{128 + pendingSignal};
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    PresentIfDue();
    // A change that came too soon after the last frame is shown when the next
    // one is due, so the wait ends then at the latest.
    const auto now = Clock::now();
    std::optional<Clock::time_point> wakeAt;
    if (timeoutMs >= 0) wakeAt = deadline;
    if (PresentPending()) wakeAt = wakeAt ? std::min(*wakeAt, nextFrame_) : nextFrame_;
    int waitMs = -1;
    if (wakeAt) {
      waitMs = static_cast<int>(std::max<std::int64_t>(
          std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - now).count(), 0));
    }
    SDL_Event event;
    const bool got = waitMs < 0   ? SDL_WaitEvent(&event) != 0
                     : waitMs > 0 ? SDL_WaitEventTimeout(&event, waitMs) != 0
                                  : SDL_PollEvent(&event) != 0;
    if (got) {
      HandleEvent(event);
      while (SDL_PollEvent(&event)) HandleEvent(event);
    }
    if (pendingSignal) {
      SilenceSpeaker();
      throw ProgramEnd{128 + pendingSignal};
    }
    if (got || (timeoutMs >= 0 && Clock::now() >= deadline)) break;
  }
  PresentIfDue();
}

void WindowBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      SilenceSpeaker();
      throw ProgramEnd{ExitWindowClosed};
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        SilenceSpeaker();
        throw ProgramEnd{ExitWindowClosed};
      }
      mustRedraw_ = true;
      break;
    case SDL_SYSWMEVENT:
      // Another client destroyed the window: as closed.
      if (WindowDestroyed(event)) {
        SilenceSpeaker();
        throw ProgramEnd{ExitWindowClosed};
      }
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      // Printable keys arrive as text, with the keyboard layout applied.
      for (const char* c = event.text.text; *c; ++c) {
        const auto code = static_cast<unsigned char>(*c);
        if (code >= 0x20 && code < 0x7F) keys_->Push(Key{code, 0});
      }
      break;
    default:
      break;
  }
}

void WindowBackend::HandleKeyDown(const SDL_KeyboardEvent& event) {
  const SDL_Keycode sym = event.keysym.sym;
  const Uint16 modifiers = event.keysym.mod;
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (modifiers & KMOD_ALT)) {
    if (!event.repeat) ToggleFullScreen();
    return;
  }
  if (const std::optional<Key> key = KeyOfKeyDown(sym, modifiers)) keys_->Push(*key);
}

void WindowBackend::ToggleFullScreen() {
  mustRedraw_ = true;
  if (ownFullScreen_) {
    ownFullScreen_ = false;
    SDL_SetWindowSize(window_, windowedPlace_.w, windowedPlace_.h);
    SDL_SetWindowPosition(window_, windowedPlace_.x, windowedPlace_.y);
    return;
  }
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
  if (full || HasWindowManager(window_)) {
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // Full screen is the window manager's to grant; with none, SDL would take
  // the window for screen-sized while it stays as it was. The window is made
  // to cover its display instead, and put back on the second toggle.
  SDL_Rect display{};
  if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &display) != 0) return;
  SDL_GetWindowPosition(window_, &windowedPlace_.x, &windowedPlace_.y);
  SDL_GetWindowSize(window_, &windowedPlace_.w, &windowedPlace_.h);
  ownFullScreen_ = true;
  SDL_SetWindowPosition(window_, display.x, display.y);
  SDL_SetWindowSize(window_, display.w, display.h);
}

void WindowBackend::DrawableSize(int& width, int& height) {
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  // SDL's idea of the size can be ahead of the window's (a full-screen
  // request nobody granted); drawing beyond the real window would crop the
  // picture, so the smaller of the two counts.
  int realWidth = 0;
  int realHeight = 0;
  if (X11WindowSize(window_, realWidth, realHeight)) {
    width = std::min(width, realWidth);
    height = std::min(height, realHeight);
  }
}

void WindowBackend::PresentIfDue() {
  if (!PresentPending() || Clock::now() < nextFrame_) return;
  Present();
  nextFrame_ = Clock::now() + FrameTime;
}

void WindowBackend::Present() {
  if (!screen_ || !renderer_) return;
  shownVersion_ = screen_->Version();
  bool whole = mustRedraw_ || !keepsFrames_;
  mustRedraw_ = false;
  int outputWidth = 0;
  int outputHeight = 0;
  DrawableSize(outputWidth, outputHeight);
  const PictureRect place = FitPicture(outputWidth, outputHeight);
  if (place.width <= 0 || place.height <= 0) return;
  if (!texture_ || place.width != scaler_.Width() || place.height != scaler_.Height()) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 place.width, place.height);
    if (!texture_) return;
    scaler_.Resize(place.width, place.height);
    whole = true;
  }
  const SDL_Rect target{place.x, place.y, place.width, place.height};
  if (target.x != shownPlace_.x || target.y != shownPlace_.y) whole = true;
  shownPlace_ = target;
  // Only the part of the scaled picture that changed goes into the texture.
  const SharpScaler::Region changed = scaler_.Update(*screen_);
  if (!changed.Empty()) {
    const SDL_Rect rect{changed.x, changed.y, changed.width, changed.height};
    const std::uint32_t* first =
        &scaler_.Pixels()[static_cast<std::size_t>(changed.y) * scaler_.Width() + changed.x];
    SDL_UpdateTexture(texture_, &rect, first, scaler_.Width() * static_cast<int>(sizeof(Uint32)));
  }
  if (whole) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  } else if (!changed.Empty()) {
    // The software renderer draws into the window's own surface, which keeps
    // the last frame: only the changed part needs drawing again.
    const SDL_Rect source{changed.x, changed.y, changed.width, changed.height};
    const SDL_Rect part{target.x + changed.x, target.y + changed.y, changed.width, changed.height};
    SDL_RenderCopy(renderer_, texture_, &source, &part);
  } else {
    return;
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace comicshow
