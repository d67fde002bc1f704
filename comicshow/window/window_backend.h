// The show in an SDL2 window, with the speaker synthesised in the audio callback.
#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "comicshow/machine/machine.h"
#include "comicshow/machine/speaker.h"
#include "comicshow/machine/text_pacer.h"
#include "comicshow/window/sharp_scaler.h"

namespace comicshow {

class WindowBackend : public Backend {
 public:
  // Opens the window and the sound device; on failure returns null and says why in `error`.
  static std::unique_ptr<WindowBackend> Open(std::string& error);
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  void Attach(Screen& screen, KeyBuffer& keys) override;
  std::int64_t StartTone(int frequencyHz, int ticks) override;
  void SilenceSpeaker() override;
  std::int64_t NowSample() override;
  void CollectKeys() override;
  void WaitForKey() override;
  int Finish(int exitCode) override;

 private:
  using Clock = std::chrono::steady_clock;

  WindowBackend() = default;
  void OpenAudio();
  // Opens the sound device into audio_, stopped; says why not in `reason`.
  bool OpenAudioDevice(std::string& reason);
  static void FillAudio(void* self, Uint8* stream, int length);
  std::int64_t ClockSampleLocked();
  // Opens the sound device again if it was resting, its clock carried on.
  void WakeAudioLocked();
  // Closes the sound device once nothing is left to sound, so an idle show
  // wakes nothing; returns the wait until it can, or 0 once it has.
  int RestAudioWhenSilent();
  // Handles waiting events and shows the model; waits up to `timeoutMs` for
  // the first event (forever when negative).
  void Service(int timeoutMs);
  void HandleEvent(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& event);
  void ToggleFullScreen();
  // The size of what can really be drawn on, in pixels.
  void DrawableSize(int& width, int& height);
  // Shows the model if it changed (or the window needs it) and a frame is due.
  void PresentIfDue();
  bool PresentPending() const;
  void Present();
  void Close();
  void StopSignalWatcher();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SharpScaler scaler_;
  SDL_AudioDeviceID audio_ = 0;
  std::int64_t audioBufferSamples_ = 0;

  std::mutex speakerLock_;
  SpeakerTrack track_;  // guarded by speakerLock_
  // A sound device could be opened; audio_ is 0 while it rests.
  bool soundAvailable_ = false;
  // While no device runs, the clock goes on from here on the wall.
  std::int64_t restedAtSample_ = 0;  // guarded by speakerLock_
  Clock::time_point restedAt_;       // guarded by speakerLock_

  const Screen* screen_ = nullptr;
  KeyBuffer* keys_ = nullptr;
  TextPacer pacer_{
      [] {
        return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
      },
      [this](int ms) { Service(ms); }};
  std::uint64_t shownVersion_ = ~std::uint64_t{0};
  bool mustRedraw_ = true;
  // Where the picture was last drawn in the window.
  SDL_Rect shownPlace_{-1, -1, 0, 0};
  // The renderer draws into a surface that keeps its pixels between frames
  // (SDL's software renderer), so a frame may redraw only what changed.
  bool keepsFrames_ = false;
  Clock::time_point nextFrame_;
  // Full screen made by the show itself where no window manager can do it.
  bool ownFullScreen_ = false;
  SDL_Rect windowedPlace_{};
  std::thread signalWatcher_;
};

}  // namespace comicshow
