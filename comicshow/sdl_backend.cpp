#include "sdl_backend.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace comicshow {

namespace {

constexpr int DefaultWindowWidth = 960;
constexpr int DefaultWindowHeight = 720;
// The callback's block: small, so a tone can be queued just before the
// previous one runs out; one block is about 12 ms.
constexpr int AudioBlockSamples = 512;
// Text in a graphics mode went through the BIOS character writer, a glyph
// at a time into four bit planes: about 30 us a character on the machines of
// the time. The window keeps that pace, so the star border visibly runs.
constexpr auto CharacterWriteTime = std::chrono::microseconds(30);
// How far text may run ahead of the clock before the window shows it.
constexpr auto TextFrameTime = std::chrono::milliseconds(10);

struct ExtendedKeyMapping {
  SDL_Keycode sdlKey;
  ExtendedKey key;
};

constexpr std::array<ExtendedKeyMapping, 22> ExtendedKeys{{
    {SDLK_F1, ExtendedKey::F1},         {SDLK_F2, ExtendedKey::F2},
    {SDLK_F3, ExtendedKey::F3},         {SDLK_F4, ExtendedKey::F4},
    {SDLK_F5, ExtendedKey::F5},         {SDLK_F6, ExtendedKey::F6},
    {SDLK_F7, ExtendedKey::F7},         {SDLK_F8, ExtendedKey::F8},
    {SDLK_F9, ExtendedKey::F9},         {SDLK_F10, ExtendedKey::F10},
    {SDLK_F11, ExtendedKey::F11},       {SDLK_F12, ExtendedKey::F12},
    {SDLK_HOME, ExtendedKey::Home},     {SDLK_UP, ExtendedKey::Up},
    {SDLK_PAGEUP, ExtendedKey::PageUp}, {SDLK_LEFT, ExtendedKey::Left},
    {SDLK_RIGHT, ExtendedKey::Right},   {SDLK_END, ExtendedKey::End},
    {SDLK_DOWN, ExtendedKey::Down},     {SDLK_PAGEDOWN, ExtendedKey::PageDown},
    {SDLK_INSERT, ExtendedKey::Insert}, {SDLK_DELETE, ExtendedKey::Delete},
}};

volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void NoteSignal(int signalNumber) {
  pendingSignal = signalNumber;
}

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

const char* const NoDisplayMessage =
    "no display: DISPLAY (or WAYLAND_DISPLAY) is not set; "
    "run 'comicshow --headless --record DIR' to play without a window";

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::Open(std::string& error) {
  // Without a display SDL quietly picks its offscreen driver; a user who asked
  // for a driver by name gets what they asked for.
  const bool driverChosen = EnvironmentSet("SDL_VIDEODRIVER");
  if (!driverChosen && !EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY")) {
    error = NoDisplayMessage;
    return nullptr;
  }
  // SDL would turn SIGINT and SIGTERM into a close of the window; they end
  // the show with 128 + the signal number instead, like any other program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot open a window (") + SDL_GetError() +
            "); run 'comicshow --headless --record DIR' to play without one";
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driverChosen && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_Quit();
    error = NoDisplayMessage;
    return nullptr;
  }
  std::unique_ptr<SdlBackend> backend(new SdlBackend());
  backend->window_ =
      SDL_CreateWindow("comicshow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       DefaultWindowWidth, DefaultWindowHeight, SDL_WINDOW_RESIZABLE);
  if (backend->window_) {
    SDL_SetWindowMinimumSize(backend->window_, 320, 240);
    backend->renderer_ = SDL_CreateRenderer(backend->window_, -1, 0);
    if (!backend->renderer_) {
      backend->renderer_ = SDL_CreateRenderer(backend->window_, -1, SDL_RENDERER_SOFTWARE);
    }
  }
  if (backend->renderer_) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    backend->texture_ = SDL_CreateTexture(backend->renderer_, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight);
  }
  if (!backend->texture_) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    return nullptr;
  }
  SDL_StartTextInput();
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

  backend->start_ = std::chrono::steady_clock::now();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec wanted{};
    wanted.freq = SampleRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = AudioBlockSamples;
    wanted.callback = &SdlBackend::FillAudio;
    wanted.userdata = backend.get();
    SDL_AudioSpec obtained{};
    backend->audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (backend->audio_) backend->audioBufferSamples_ = obtained.samples;
  }
  if (!backend->audio_) {
    std::fprintf(stderr, "comicshow: warning: no sound device (%s); the show plays silently\n",
                 SDL_GetError());
  } else {
    SDL_PauseAudioDevice(backend->audio_, 0);
  }
  return backend;
}

SdlBackend::~SdlBackend() {
  Close();
}

void SdlBackend::Close() {
  if (audio_) {
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
  }
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  SDL_Quit();
}

void SdlBackend::Attach(Screen& screen, KeyBuffer& keys) {
  screen_ = &screen;
  keys_ = &keys;
  pacedCharacters_ = screen.CharactersDrawn();
  screen.SetAfterText([this] { PaceText(); });
}

void SdlBackend::PaceText() {
  const std::uint64_t drawn = screen_->CharactersDrawn();
  const auto written = static_cast<long>(drawn - pacedCharacters_);
  pacedCharacters_ = drawn;
  auto now = std::chrono::steady_clock::now();
  textClock_ = std::max(textClock_, now) + written * CharacterWriteTime;
  if (textClock_ - now < TextFrameTime) return;
  // Show what has been written so far, then let the clock catch up.
  while (now < textClock_) {
    const auto remainingMs = std::chrono::ceil<std::chrono::milliseconds>(textClock_ - now).count();
    Service(static_cast<int>(std::max<std::int64_t>(remainingMs, 1)));
    now = std::chrono::steady_clock::now();
  }
}

void SdlBackend::FillAudio(void* self, Uint8* stream, int length) {
  auto* backend = static_cast<SdlBackend*>(self);
  std::lock_guard guard(backend->speakerLock_);
  // The callback's running sample count is the show's clock: tones are placed
  // on it, so they sound back to back however the blocks fall.
  backend->track_.Render(reinterpret_cast<std::int16_t*>(stream),
                         static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

std::int64_t SdlBackend::ClockSampleLocked() {
  if (audio_) return track_.Position();
  // Without a sound device the wall clock stands in, at the same pace.
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * SampleRateHz /
         1000000;
}

std::int64_t SdlBackend::NowSample() {
  std::lock_guard guard(speakerLock_);
  return ClockSampleLocked();
}

std::int64_t SdlBackend::StartTone(int frequencyHz, int ticks) {
  // Wake up a little before the previous tone ends: the next one must be
  // queued before the callback renders the block in which it begins.
  const std::int64_t leadSamples = audio_ ? 2 * audioBufferSamples_ : 0;
  // Build the tone's wave table now, not while the callback waits on the lock.
  WavetableForFrequency(frequencyHz);
  for (;;) {
    std::int64_t remaining = 0;
    {
      std::lock_guard guard(speakerLock_);
      remaining = track_.EndSample() - leadSamples - ClockSampleLocked();
      if (remaining <= 0) return track_.Add(frequencyHz, ticks, ClockSampleLocked()).startSample;
    }
    const auto waitMs =
        static_cast<int>(std::clamp<std::int64_t>(remaining * 1000 / SampleRateHz, 1, 100));
    Service(waitMs);
  }
}

void SdlBackend::SilenceSpeaker() {
  std::lock_guard guard(speakerLock_);
  track_.CutAt(ClockSampleLocked());
}

void SdlBackend::CollectKeys() {
  Service(0);
}

void SdlBackend::WaitForKey() {
  while (keys_->Empty()) Service(100);
}

int SdlBackend::Finish(int exitCode) {
  SilenceSpeaker();
  Close();
  return exitCode;
}

void SdlBackend::Service(int timeoutMs) {
  if (pendingSignal) {
    SilenceSpeaker();
    throw ProgramEnd{128 + pendingSignal};
  }
  Present();
  SDL_Event event;
  if (timeoutMs > 0 ? SDL_WaitEventTimeout(&event, timeoutMs) : SDL_PollEvent(&event)) {
    HandleEvent(event);
    while (SDL_PollEvent(&event)) HandleEvent(event);
  }
  Present();
}

void SdlBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      SilenceSpeaker();
      throw ProgramEnd{WindowClosedExitCode};
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        SilenceSpeaker();
        throw ProgramEnd{WindowClosedExitCode};
      }
      mustRedraw_ = true;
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

void SdlBackend::HandleKeyDown(const SDL_KeyboardEvent& event) {
  const SDL_Keycode sym = event.keysym.sym;
  const Uint16 modifiers = event.keysym.mod;
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (modifiers & KMOD_ALT)) {
    if (!event.repeat) {
      const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      mustRedraw_ = true;
    }
    return;
  }
  if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
    keys_->Push(Key{EnterCode, 0});
  } else if (sym == SDLK_BACKSPACE) {
    keys_->Push(Key{BackspaceCode, 0});
  } else if (sym == SDLK_TAB) {
    keys_->Push(Key{TabCode, 0});
  } else if (sym == SDLK_ESCAPE) {
    keys_->Push(Key{EscapeCode, 0});
  } else if ((modifiers & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) {
    // Ctrl with a letter gives the control code of that letter, 1 to 26.
    keys_->Push(Key{static_cast<std::uint8_t>(sym - SDLK_a + 1), 0});
  } else {
    for (const ExtendedKeyMapping& mapping : ExtendedKeys) {
      if (mapping.sdlKey == sym) keys_->Push(MakeExtendedKey(mapping.key));
    }
  }
}

void SdlBackend::Present() {
  if (!screen_ || !renderer_) return;
  if (!mustRedraw_ && screen_->Version() == shownVersion_) return;
  shownVersion_ = screen_->Version();
  mustRedraw_ = false;
  std::array<Uint32, 16> colors{};
  for (int i = 0; i < 16; ++i) {
    const Rgb rgb = EgaColorToRgb(screen_->Palette()[i]);
    colors[i] = 0xFF000000U | (Uint32{rgb.red} << 16) | (Uint32{rgb.green} << 8) | rgb.blue;
  }
  void* texturePixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &texturePixels, &pitch) == 0) {
    const auto& pixels = screen_->Pixels();
    for (int y = 0; y < ScreenHeight; ++y) {
      auto* line = reinterpret_cast<Uint32*>(static_cast<Uint8*>(texturePixels) + y * pitch);
      for (int x = 0; x < ScreenWidth; ++x) line[x] = colors[pixels[y * ScreenWidth + x]];
    }
    SDL_UnlockTexture(texture_);
  }
  // An EGA monitor spread the 640x350 picture over a 4:3 tube; keep that
  // shape at any window size and fill the rest with black.
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  int pictureWidth = std::min(outputWidth, outputHeight * 4 / 3);
  int pictureHeight = pictureWidth * 3 / 4;
  const SDL_Rect target{(outputWidth - pictureWidth) / 2, (outputHeight - pictureHeight) / 2,
                        pictureWidth, pictureHeight};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

}  // namespace comicshow
