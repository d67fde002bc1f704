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
  // The entries of the first quarter period, 0 to pi/2 inclusive, from which the rest follow.
  static constexpr std::size_t QuarterSums = Size / 4 + 1;
  explicit Wavetable(int oddHarmonics);
  // From the sums of the harmonics at the entries of the first quarter period.
  explicit Wavetable(const std::vector<double>& quarterSums);
  // Level at phase `phase` (in 1/SampleRateHz cycles), from about -1.18 to 1.18.
  float At(std::int64_t phase) const {
    const std::int64_t scaled = phase * Size;
    return Level(static_cast<std::size_t>(scaled / SampleRateHz),
                 static_cast<int>(scaled % SampleRateHz));
  }
  // Level between entry `index` and the next, rest / SampleRateHz of the way (the entry
  // and remainder of phase * Size / SampleRateHz). Inline: the synthesiser calls it for every
  // sample.
  float Level(std::size_t index, int rest) const {
    // Only the first quarter period is kept. The second is the first backwards, so entries
    // `at` and `at + 1` there are the first's Half - at and Half - at - 1; the second half
    // is the first negated, which IEEE arithmetic negates exactly. The level is the one a
    // table of the whole period would give.
    constexpr std::size_t Quarter = Size / 4;
    constexpr std::size_t Half = Size / 2;
    const std::size_t at = index & (Half - 1);
    const bool backwards = at >= Quarter;
    const float from = levels_[backwards ? Half - at : at];
    const float to = levels_[backwards ? Half - at - 1 : at + 1];
    const float fraction = static_cast<float>(rest) / SampleRateHz;
    const float level = from + (to - from) * fraction;
    return index < Half ? level : -level;
  }

 private:
  std::vector<float> levels_;  // the first quarter period, 0 to pi/2 inclusive
};

// The speaker's 16-bit sample of a level: a quarter of full scale, which keeps the Gibbs
// overshoot well clear of clipping, rounded to nearest with halves away from zero
// (std::lround, inline: its call per sample took a third of the synthesiser's time; the
// remainder is exact for levels this small).
inline std::int16_t SpeakerSample(float level) {
  const float scaled = level * (0.25F * 32767.0F);
  int whole = static_cast<int>(scaled);
  const float rest = scaled - static_cast<float>(whole);
  if (rest >= 0.5F) ++whole;
  if (rest <= -0.5F) --whole;
  return static_cast<std::int16_t>(whole);
}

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
  // Builds the tables of the tones it holds that start before `beforeSample` (all of them,
  // those not yet reached by a render too, by default).
  void PrepareTables(std::int64_t beforeSample = std::numeric_limits<std::int64_t>::max()) const;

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
  // so large that it would be a mapping of its own, made and freed by system calls. 16 KB: a
  // page the process touches costs more, in its fault and at the process's end, than the
  // write a larger buffer would save.
  static constexpr std::size_t ChunkSamples = 8192;

  // Renders on from where the last piece ended (sample 0 at first) to `sound.endSample`,
  // handing the samples to `take` a chunk at a time (each valid for that call only); `sound`
  // is no older than the last piece's.
  void Render(SoundSoFar sound, const std::function<void(std::span<const std::int16_t>)>& take);

 private:
  std::optional<SpeakerTrack> rendered_;
  std::vector<std::int16_t> chunk_;
};

}  // namespace comicshow
