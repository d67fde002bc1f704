#include "comicshow/record/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "comicshow/record/image_files.h"
#include "comicshow/record/output_files.h"

namespace comicshow {

namespace {

// One line naming the file and the reason (errno, or 0 for a failure without one).
void Report(const std::string& path, int error) {
  std::fprintf(stderr, "comicshow: cannot write %s: %s\n", path.c_str(),
               error != 0 ? std::strerror(error) : "the picture or sound could not be encoded");
}

}  // namespace

Recorder::Recorder(std::string directory, std::function<SoundSoFar(std::int64_t)> sound)
    : directory_(std::move(directory)),
      sound_(std::move(sound)),
      wav_(PathIn(directory_, RecordedSoundName)) {
  work_.Start();
}

void Recorder::ScreenDone(std::string_view name, const Screen& screen) {
  // The sound so far first, to be rendered while the picture is encoded here, from the screen
  // as it stands (the show draws on at once).
  RenderSoundSoFar();
  work_.Add(
      [this, png = EncodeScreenPng(screen), path = PathIn(directory_, std::string(name) + ".png")] {
        if (!failedPicture_.empty()) return;
        errno = 0;
        if (!WriteFileBytes(path, png)) {
          failedPicture_ = path;
          pictureError_ = errno;
        }
      });
}

void Recorder::ToneStarted(std::int64_t startSample) {
  // Handing work on wakes its thread, which costs the show more than copying the tones does:
  // the pieces are three quarters of a second or more, one at a time (a quarter measured
  // slower in the starfield, a second and a half left more to render at the end).
  if (startSample - soundHandedOn_ >= SampleRateHz * 3 / 4 && !work_.Busy()) RenderSoundSoFar();
}

void Recorder::RenderSoundSoFar() {
  SoundSoFar sound = sound_(soundHandedOn_);
  soundHandedOn_ = sound.endSample;
  soundPiecesLeft_.fetch_add(1, std::memory_order_relaxed);
  work_.Add([this, sound = std::move(sound)]() mutable {
    // Counted off however the rendering ends: the show's end waits for the count.
    struct CountedOff {
      std::atomic<int>& left;
      ~CountedOff() {
        left.fetch_sub(1, std::memory_order_release);
        left.notify_all();
      }
    } countedOff{soundPiecesLeft_};
    Render(std::move(sound));
  });
}

void Recorder::Render(SoundSoFar sound) {
  tape_.Render(std::move(sound),
               [this](std::span<const std::int16_t> samples) { wav_.Add(samples); });
}

int Recorder::AtEnd(int exitCode) {
  std::optional<int> soundError;
  const auto finishSound = [&] {
    Render(sound_(soundHandedOn_));
    soundError = wav_.Finish();
  };
  // The thread renders the pieces of sound before the pictures handed on after them. Once it
  // is done with them it is told to end after the pictures, and the rest of the sound and the
  // WAV's header are written here meanwhile.
  for (int left = soundPiecesLeft_.load(std::memory_order_acquire); left != 0;
       left = soundPiecesLeft_.load(std::memory_order_acquire)) {
    soundPiecesLeft_.wait(left, std::memory_order_acquire);
  }
  work_.Close();
  finishSound();
  work_.Finish();
  bool written = true;
  if (!failedPicture_.empty()) {
    Report(failedPicture_, pictureError_);
    written = false;
  }
  if (soundError) {
    Report(PathIn(directory_, RecordedSoundName), *soundError);
    written = false;
  }
  return written ? exitCode : ExitOutputFailed;
}

}  // namespace comicshow
