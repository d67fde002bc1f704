// The speaker's sound as a WAV file: 16-bit mono PCM at the speaker's sample rate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "comicshow/record/output_files.h"

namespace comicshow {

// A WAV file written while its sound is still being rendered: the samples go out piece by
// piece behind a header whose sizes are put in at the end, when they are known. An output
// that cannot be gone back over (a named pipe, a terminal) gets the samples at the end,
// behind the header, as it would from one write.
class WavWriter {
 public:
  explicit WavWriter(std::string path);
  // Appends samples; the file is opened at the first. A failure is kept for Finish.
  void Add(std::span<const std::int16_t> samples);
  // Puts the header in and the file in place: nothing, or the errno of the first failure
  // (0 for a failure without one).
  std::optional<int> Finish();

 private:
  bool Opened();
  bool Write(std::span<const std::int16_t> samples);
  void Fail();

  std::string path_;
  RecordFile file_;
  bool opened_ = false;
  bool seekable_ = false;
  std::vector<std::int16_t> waiting_;  // for an output written only at the end
  std::uint64_t sampleCount_ = 0;
  std::optional<int> error_;
};

// The whole sound at once, from the pieces one after another: true, or false with errno.
bool WriteWav(const std::string& path, std::span<const std::vector<std::int16_t>> pieces);

}  // namespace comicshow
