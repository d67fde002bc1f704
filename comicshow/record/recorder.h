// The show recorded (--record): each screen as a picture once it is complete, and the
// speaker's sound from the start to the end. It watches the machine; the show knows nothing
// of it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comicshow/machine/machine.h"

namespace comicshow {

// The files a recording writes into its directory: one picture per screen, by the screen's
// name, and the sound.
inline constexpr std::array<const char*, 4> RecordedFileNames{"title.png", "starfield.png",
                                                              "comic.png", "show.wav"};
inline constexpr const char* RecordedSoundName = "show.wav";

class Recorder final : public MachineObserver {
 public:
  // sound: the speaker's sound from the start of the show to now.
  Recorder(std::string directory, std::function<std::vector<std::int16_t>()> sound);

  // Writes NAME.png; a failure ends the show with ExitOutputFailed.
  void ScreenDone(std::string_view name, const Screen& screen) override;
  // Writes show.wav; a failure turns the exit code into ExitOutputFailed.
  int AtEnd(int exitCode) override;

 private:
  std::string directory_;
  std::function<std::vector<std::int16_t>()> sound_;
};

}  // namespace comicshow
