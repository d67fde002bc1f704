// The show recorded (--record): each screen as a picture once it is complete, and the
// speaker's sound from the start to the end. It watches the machine; the show knows nothing
// of it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "comicshow/machine/machine.h"
#include "comicshow/machine/screen.h"
#include "comicshow/machine/speaker.h"
#include "comicshow/record/background_work.h"
#include "comicshow/record/wav_file.h"

namespace comicshow {

// The files a recording writes into its directory: one picture per screen, by the screen's
// name, and the sound.
inline constexpr std::array<const char*, 4> RecordedFileNames{"title.png", "starfield.png",
                                                              "comic.png", "show.wav"};
inline constexpr const char* RecordedSoundName = "show.wav";

// The files are written, and the sound rendered, on a thread of their own while the show
// goes on; what the files hold does not depend on it. The pictures are written in the order
// of the screens, none after one that failed, and a failure is told at the end of the show.
class Recorder final : public MachineObserver {
 public:
  // sound(fromSample): the speaker's track (tones that end by fromSample may be left out) and
  // the sample up to which its sound is final.
  Recorder(std::string directory, std::function<SoundSoFar(std::int64_t fromSample)> sound);

  // Encodes NAME.png and hands it on to be written.
  void ScreenDone(std::string_view name, const Screen& screen) override;
  // Renders the sound so far on its thread, now and then.
  void ToneStarted(std::int64_t startSample) override;
  // Finishes the pictures and writes show.wav: a failure of any says its one line and turns
  // the exit code into ExitOutputFailed.
  int AtEnd(int exitCode) override;

 private:
  // Hands the sound up to now on to be rendered.
  void RenderSoundSoFar();
  // Renders sound into show.wav.
  void Render(SoundSoFar sound);

  std::string directory_;
  std::function<SoundSoFar(std::int64_t)> sound_;
  std::int64_t soundHandedOn_ = 0;       // the sample the last piece of sound ends at
  std::atomic<int> soundPiecesLeft_{0};  // handed on, not yet rendered
  SoundTape tape_;
  WavWriter wav_;
  // The first picture that failed and its errno (0 for a failure without one): written by
  // the jobs, read once they have all finished.
  std::string failedPicture_;
  int pictureError_ = 0;
  // Last, so that it finishes its jobs before what the jobs use is destroyed.
  BackgroundWork work_;
};

}  // namespace comicshow
