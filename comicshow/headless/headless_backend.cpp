#include "comicshow/headless/headless_backend.h"

#include <algorithm>

namespace comicshow {

HeadlessBackend::HeadlessBackend(HeadlessSettings settings) : settings_(std::move(settings)) {}

void HeadlessBackend::Attach(Screen& screen, KeyBuffer& keys) {
  screen_ = &screen;
  keys_ = &keys;
}

std::int64_t HeadlessBackend::StartTone(int frequencyHz, int ticks) {
  // Waiting for the previous tone is a jump of the clock to its end.
  nowSample_ = std::max(nowSample_, track_.EndSample());
  const ScheduledTone tone = track_.Add(frequencyHz, ticks, nowSample_);
  tones_.push_back(tone);
  const int toneNumber = static_cast<int>(tones_.size());
  if (toneNumber == settings_.loopKeyTone) keys_->Push(settings_.loopKey);
  if (onTone) onTone(toneNumber, *screen_, *keys_);
  return tone.startSample;
}

void HeadlessBackend::SilenceSpeaker() {
  track_.CutAt(nowSample_);
}

void HeadlessBackend::WaitForKey() {
  // The typist answers once the speaker has gone quiet, so the recording
  // holds every tone that was started.
  nowSample_ = std::max(nowSample_, track_.EndSample());
  if (typed_ == typing_.size()) {
    if (nextAnswer_ == settings_.answers.size()) throw ProgramEnd{ExitAnswersUsedUp};
    typing_.clear();
    for (char character : settings_.answers[nextAnswer_]) {
      typing_.push_back(Key{static_cast<std::uint8_t>(character), 0});
    }
    typing_.push_back(Key{EnterCode, 0});
    typed_ = 0;
    ++nextAnswer_;
  }
  keys_->Push(typing_[typed_++]);
}

int HeadlessBackend::Finish(int exitCode) {
  SilenceSpeaker();
  return exitCode;
}

}  // namespace comicshow
