// The PC speaker: tones placed on a sample timeline counted in timer ticks,
// and the band-limited square wave that sounds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace comicshow {

inline constexpr int SampleRateHz = 44100;
// The BIOS timer tick: the 1193182 Hz timer input divided by 65536, about 18.2 Hz.
inline constexpr std::int64_t TimerInputHz = 1193182;
inline constexpr std::int64_t TimerTickDivisor = 65536;

inline constexpr int LowestToneHz = 37;
inline constexpr int HighestToneHz = 32767;

// The sample at which a run of `ticks` timer ticks from sample 0 ends, with the
// exact ratio so that long runs do not drift.
constexpr std::int64_t TicksToSamples(std::int64_t ticks) {
  return ticks * TimerTickDivisor * SampleRateHz / TimerInputHz;
}

struct ScheduledTone {
  std::int64_t startSample = 0;
  std::int64_t endSample = 0;
  int frequencyHz = 0;
};

// One period of a square wave holding only the odd harmonics up to some limit.
class Wavetable {
 public:
  static constexpr int Size = 4096;
  explicit Wavetable(int oddHarmonics);
  // From the sums of the harmonics, one per entry.
  explicit Wavetable(const std::vector<double>& sums);
  // Level at phase `phase` (in 1/SampleRateHz cycles), from about -1.18 to 1.18. Inline:
  // the synthesiser calls it for every sample.
  float At(std::int64_t phase) const {
    const std::int64_t scaled = phase * Size;
    const auto index = static_cast<std::size_t>(scaled / SampleRateHz);
    const float fraction = static_cast<float>(scaled % SampleRateHz) / SampleRateHz;
    return levels_[index] + (levels_[index + 1] - levels_[index]) * fraction;
  }

 private:
  std::vector<float> levels_;
};

// The table for a tone: every harmonic of the square wave that stays below
// the audible limit, none above it, so high tones do not fold back.
const Wavetable& WavetableForFrequency(int frequencyHz);
// Builds the tables of these tones at once, which costs little more than the one with most
// harmonics alone.
void PrepareWavetables(const std::vector<int>& frequenciesHz);

// The speaker's schedule and its synthesiser. Not thread-safe: a caller
// sharing it with an audio callback holds a lock around every call.
class SpeakerTrack {
 public:
  // Starts a tone at the end of the last one, or at `earliestSample` when the
  // speaker has been quiet since before then.
  ScheduledTone Add(int frequencyHz, int ticks, std::int64_t earliestSample);
  // Turns the speaker off from `sample` on.
  void CutAt(std::int64_t sample);
  // Where the last tone ends (or ended).
  std::int64_t EndSample() const { return endSample_; }
  // The next sample Render will produce.
  std::int64_t Position() const { return position_; }
  void Render(std::int16_t* out, std::size_t count);
  // Moves the position on to `sample` without rendering, as if the samples in
  // between had been silent (for an output that was paused while nothing sounded).
  void SkipTo(std::int64_t sample);
  // Takes over where `rendered`, an earlier copy of this track, has been rendered to. Every
  // tone added since starts at or after that point, so rendering on from here gives the
  // samples one render of this track from the start would.
  void ContinueFrom(const SpeakerTrack& rendered);
  // A copy without the tones that end by `sample`: all a render on from there needs.
  SpeakerTrack From(std::int64_t sample) const;

 private:
  struct Tone {
    ScheduledTone schedule;
    const Wavetable* table;  // null until the tone is first rendered
  };
  std::deque<Tone> tones_;
  std::int64_t endSample_ = 0;
  std::int64_t runStartSample_ = 0;
  std::int64_t runTicks_ = 0;
  std::int64_t position_ = 0;
  std::int64_t phase_ = 0;  // in 1/SampleRateHz cycles: exact for whole-Hz tones
  bool sounding_ = false;
};

// Renders a whole track from sample 0 to `endSample`.
std::vector<std::int16_t> RenderTrack(SpeakerTrack& track, std::int64_t endSample);

// A copy of a track as it stands (without the tones a recording has rendered already), and
// the sample up to which its sound is final: every tone still to come starts at or after it.
struct SoundSoFar {
  SpeakerTrack track;
  std::int64_t endSample = 0;
};

// A track rendered in pieces while it is still being played, so that a recording can render
// on a thread of its own as the show goes on. Each piece comes from a copy of the track taken
// when the samples up to the piece's end could no longer change; one after another the pieces
// are the samples one render of the whole track would give.
class SoundTape {
 public:
  // The most samples handed on at once: a buffer this size is used over and over, never one
  // so large that it would be a mapping of its own, made and freed by system calls.
  static constexpr std::size_t ChunkSamples = 32768;

  // Renders on from where the last piece ended (sample 0 at first) to `sound.endSample`,
  // handing the samples to `take` a chunk at a time (each valid for that call only); `sound`
  // is no older than the last piece's.
  void Render(SoundSoFar sound, const std::function<void(std::span<const std::int16_t>)>& take);

 private:
  std::optional<SpeakerTrack> rendered_;
  std::vector<std::int16_t> chunk_;
};

}  // namespace comicshow
