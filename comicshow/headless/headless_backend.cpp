#include "comicshow/headless/headless_backend.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "comicshow/record/image_files.h"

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
    if (nextAnswer_ == settings_.answers.size()) throw ProgramEnd{AnswersExhaustedExitCode};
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

void HeadlessBackend::AtMoment(ShowMoment moment) {
  if (onMoment) onMoment(moment, *screen_);
  if (settings_.recordDirectory.empty()) return;
  const char* name = moment == ShowMoment::ToneLoopLeft    ? RecordedFileNames[0]
                     : moment == ShowMoment::StarfieldDone ? RecordedFileNames[1]
                                                           : RecordedFileNames[2];
  const std::string path = (std::filesystem::path(settings_.recordDirectory) / name).string();
  errno = 0;
  if (!Report(WriteScreenPng(path, *screen_), path)) throw ProgramEnd{OutputFailedExitCode};
}

int HeadlessBackend::Finish(int exitCode) {
  SilenceSpeaker();
  if (settings_.recordDirectory.empty()) return exitCode;
  const std::string path =
      (std::filesystem::path(settings_.recordDirectory) / RecordedFileNames[3]).string();
  errno = 0;
  return Report(WriteWav(path, RenderSound()), path) ? exitCode : OutputFailedExitCode;
}

std::vector<std::int16_t> HeadlessBackend::RenderSound() {
  SpeakerTrack copy = track_;
  return RenderTrack(copy, nowSample_);
}

bool HeadlessBackend::Report(bool ok, const std::string& path) {
  if (!ok) {
    std::fprintf(stderr, "comicshow: cannot write %s: %s\n", path.c_str(),
                 errno != 0 ? std::strerror(errno) : "the picture or sound could not be encoded");
  }
  return ok;
}

}  // namespace comicshow
