// The show in an SDL2 window, with the speaker synthesised in the audio callback.
#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "machine.h"
#include "speaker.h"

namespace comicshow {

class SdlBackend : public Backend {
 public:
  // Opens the window and the sound device; on failure returns null and says why in `error`.
  static std::unique_ptr<SdlBackend> Open(std::string& error);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  void Attach(Screen& screen, KeyBuffer& keys) override;
  std::int64_t StartTone(int frequencyHz, int ticks) override;
  void SilenceSpeaker() override;
  std::int64_t NowSample() override;
  void CollectKeys() override;
  void WaitForKey() override;
  int Finish(int exitCode) override;

 private:
  SdlBackend() = default;
  static void FillAudio(void* self, Uint8* stream, int length);
  std::int64_t ClockSampleLocked();
  // Handles waiting events and redraws if needed; waits up to `timeoutMs` for the first.
  void Service(int timeoutMs);
  void HandleEvent(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& event);
  void Present();
  void PaceText();
  void Close();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  std::int64_t audioBufferSamples_ = 0;
  std::chrono::steady_clock::time_point start_;

  std::mutex speakerLock_;
  SpeakerTrack track_;  // guarded by speakerLock_

  const Screen* screen_ = nullptr;
  KeyBuffer* keys_ = nullptr;
  std::uint64_t pacedCharacters_ = 0;
  std::chrono::steady_clock::time_point textClock_;
  std::uint64_t shownVersion_ = ~std::uint64_t{0};
  bool mustRedraw_ = true;
};

}  // namespace comicshow
