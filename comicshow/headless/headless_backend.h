// The show without a window or a sound device: a virtual clock that jumps
// ahead whenever the show waits, and a scripted typist. What it shows and sounds can be
// recorded (comicshow/record/recorder.h) from Sound and the machine's screens.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "comicshow/machine/machine.h"
#include "comicshow/machine/speaker.h"

namespace comicshow {

struct HeadlessSettings {
  // The key that leaves the tone loop arrives while this tone sounds.
  int loopKeyTone = 1;
  Key loopKey{' ', 0};
  // Lines typed at the prompt, each ended by Enter.
  std::vector<std::string> answers{""};
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(HeadlessSettings settings);

  void Attach(Screen& screen, KeyBuffer& keys) override;
  std::int64_t StartTone(int frequencyHz, int ticks) override;
  void SilenceSpeaker() override;
  std::int64_t NowSample() override { return nowSample_; }
  void CollectKeys() override {}
  void WaitForKey() override;
  int Finish(int exitCode) override;

  // Called after tone `toneNumber` (from 1) has started.
  std::function<void(int toneNumber, const Screen&, KeyBuffer&)> onTone;

  const std::vector<ScheduledTone>& Tones() const { return tones_; }
  // The speaker's track without the tones that end by `fromSample`, and now: its sound up to
  // now is final.
  SoundSoFar Sound(std::int64_t fromSample = 0) const {
    return SoundSoFar{track_.From(fromSample), nowSample_};
  }

 private:
  HeadlessSettings settings_;
  const Screen* screen_ = nullptr;
  KeyBuffer* keys_ = nullptr;
  SpeakerTrack track_;
  std::vector<ScheduledTone> tones_;
  std::int64_t nowSample_ = 0;
  std::size_t nextAnswer_ = 0;
  std::vector<Key> typing_;
  std::size_t typed_ = 0;
};

}  // namespace comicshow
