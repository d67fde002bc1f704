#include "comicshow/machine/speaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

namespace comicshow {

namespace {

// Harmonics above this are left out: inaudible, and too close to the Nyquist
// frequency to survive the table's interpolation cleanly.
constexpr int HarmonicLimitHz = 20000;
// A quarter of full scale keeps the Gibbs overshoot well clear of clipping.
constexpr float OutputLevel = 0.25F * 32767.0F;

constexpr int MaxOddHarmonics = (HarmonicLimitHz / LowestToneHz + 1) / 2;

int OddHarmonicsBelowLimit(int frequencyHz) {
  return (HarmonicLimitHz / frequencyHz + 1) / 2;
}

}  // namespace

Wavetable::Wavetable(int oddHarmonics) : levels_(Size + 1, 0.0F) {
  // sin(2 pi k i / Size) is sine[(k i) mod Size]: one table serves every harmonic.
  std::vector<double> sine(Size);
  for (int i = 0; i < Size; ++i) sine[i] = std::sin(2.0 * std::numbers::pi * i / Size);
  std::vector<double> sum(Size, 0.0);
  for (int term = 0; term < oddHarmonics; ++term) {
    const int harmonic = 2 * term + 1;
    const double weight = 4.0 / (std::numbers::pi * harmonic);
    for (int i = 0; i < Size; ++i) {
      sum[i] += weight * sine[static_cast<std::size_t>(harmonic) * i % Size];
    }
  }
  for (int i = 0; i < Size; ++i) levels_[i] = static_cast<float>(sum[i]);
  levels_[Size] = levels_[0];
}

float Wavetable::At(std::int64_t phase) const {
  const std::int64_t scaled = phase * Size;
  const auto index = static_cast<std::size_t>(scaled / SampleRateHz);
  const float fraction = static_cast<float>(scaled % SampleRateHz) / SampleRateHz;
  return levels_[index] + (levels_[index + 1] - levels_[index]) * fraction;
}

const Wavetable& WavetableForFrequency(int frequencyHz) {
  static std::mutex lock;
  static std::array<std::unique_ptr<Wavetable>, MaxOddHarmonics + 1> tables;
  const int harmonics =
      std::clamp(OddHarmonicsBelowLimit(std::max(frequencyHz, LowestToneHz)), 0, MaxOddHarmonics);
  std::lock_guard guard(lock);
  auto& table = tables[harmonics];
  if (!table) table = std::make_unique<Wavetable>(harmonics);
  return *table;
}

ScheduledTone SpeakerTrack::Add(int frequencyHz, int ticks, std::int64_t earliestSample) {
  frequencyHz = std::clamp(frequencyHz, LowestToneHz, HighestToneHz);
  ticks = std::max(ticks, 0);
  ScheduledTone tone;
  tone.frequencyHz = frequencyHz;
  if (earliestSample > endSample_) {
    // After a pause the tick count starts again from the new tone.
    runStartSample_ = earliestSample;
    runTicks_ = 0;
    tone.startSample = earliestSample;
  } else {
    tone.startSample = endSample_;
  }
  runTicks_ += ticks;
  tone.endSample = runStartSample_ + TicksToSamples(runTicks_);
  endSample_ = tone.endSample;
  // The wave table is looked up when the tone is first rendered: a run that
  // only schedules tones (headless, recording nothing) never builds one.
  if (tone.endSample > tone.startSample) tones_.push_back(Tone{tone, nullptr});
  return tone;
}

void SpeakerTrack::CutAt(std::int64_t sample) {
  while (!tones_.empty() && tones_.back().schedule.startSample >= sample) tones_.pop_back();
  if (!tones_.empty() && tones_.back().schedule.endSample > sample) {
    tones_.back().schedule.endSample = sample;
  }
  endSample_ = std::min(endSample_, std::max(sample, runStartSample_));
  runStartSample_ = endSample_;
  runTicks_ = 0;
}

void SpeakerTrack::Render(std::int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, ++position_) {
    while (!tones_.empty() && tones_.front().schedule.endSample <= position_) tones_.pop_front();
    if (tones_.empty() || tones_.front().schedule.startSample > position_) {
      // The speaker cone rests: the next tone starts its wave afresh.
      sounding_ = false;
      out[i] = 0;
      continue;
    }
    Tone& tone = tones_.front();
    if (!tone.table) tone.table = &WavetableForFrequency(tone.schedule.frequencyHz);
    if (!sounding_) {
      sounding_ = true;
      phase_ = 0;
    }
    out[i] = static_cast<std::int16_t>(std::lround(tone.table->At(phase_) * OutputLevel));
    // The timer keeps counting through a change of divisor, so the new tone
    // carries on from the phase the old one reached.
    phase_ = (phase_ + tone.schedule.frequencyHz) % SampleRateHz;
  }
}

void SpeakerTrack::SkipTo(std::int64_t sample) {
  while (!tones_.empty() && tones_.front().schedule.endSample <= sample) tones_.pop_front();
  if (sample > position_) {
    position_ = sample;
    sounding_ = false;
  }
}

std::vector<std::int16_t> RenderTrack(SpeakerTrack& track, std::int64_t endSample) {
  std::vector<std::int16_t> samples(
      static_cast<std::size_t>(std::max<std::int64_t>(endSample - track.Position(), 0)));
  track.Render(samples.data(), samples.size());
  return samples;
}

}  // namespace comicshow
