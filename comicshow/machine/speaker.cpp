#include "comicshow/machine/speaker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <numbers>

namespace comicshow {

namespace {

// Harmonics above this are left out: inaudible, and too close to the Nyquist
// frequency to survive the table's interpolation cleanly.
constexpr int HarmonicLimitHz = 20000;

constexpr int MaxOddHarmonics = (HarmonicLimitHz / LowestToneHz + 1) / 2;

int OddHarmonicsBelowLimit(int frequencyHz) {
  return (HarmonicLimitHz / frequencyHz + 1) / 2;
}

// The odd harmonics from the `terms`th up to the `count`th added into the sums of the first
// quarter period, in order: the table of n harmonics is the table of fewer plus its further
// terms, summed in the same order, so tables built on from one another hold the very values
// each would alone. Four terms go in one pass over the sums, added one after the other as
// four passes would.
void AddTerms(std::vector<double>& sum, const std::vector<double>& sine, int terms, int count) {
  constexpr std::size_t Mask = Wavetable::Size - 1;
  static_assert((Wavetable::Size & Mask) == 0, "the index wraps by masking");
  constexpr std::size_t Entries = Wavetable::QuarterSums;
  int term = terms;
  for (; term + 4 <= count; term += 4) {
    std::size_t harmonic[4];
    double weight[4];
    for (int k = 0; k < 4; ++k) {
      harmonic[k] = static_cast<std::size_t>(2 * (term + k) + 1);
      weight[k] = 4.0 / (std::numbers::pi * static_cast<int>(harmonic[k]));
    }
    for (std::size_t i = 0; i < Entries; ++i) {
      double value = sum[i];
      value += weight[0] * sine[harmonic[0] * i & Mask];
      value += weight[1] * sine[harmonic[1] * i & Mask];
      value += weight[2] * sine[harmonic[2] * i & Mask];
      value += weight[3] * sine[harmonic[3] * i & Mask];
      sum[i] = value;
    }
  }
  for (; term < count; ++term) {
    const int harmonic = 2 * term + 1;
    const double weight = 4.0 / (std::numbers::pi * harmonic);
    for (std::size_t i = 0; i < Entries; ++i) {
      sum[i] += weight * sine[static_cast<std::size_t>(harmonic) * i & Mask];
    }
  }
}

// sin(2 pi k i / Size) is sine[(k i) mod Size]: one table serves every harmonic.
std::vector<double> SineTable() {
  std::vector<double> sine(Wavetable::Size);
  for (int i = 0; i < Wavetable::Size; ++i) {
    sine[i] = std::sin(2.0 * std::numbers::pi * i / Wavetable::Size);
  }
  return sine;
}

// Sums are kept at every this many harmonics, so that a table with fewer harmonics than
// the running sums have reached starts from the nearest one below instead of from none:
// every one from just below the fewest harmonics asked for so far up, every other one
// below that. A show's tones lie close together, and each kept is 8 KB that a process pays
// for in page faults and at its end.
constexpr int CheckpointTerms = 32;

// Every table built so far, one per count of harmonics; the running sums the last was taken
// from, so that one with more harmonics goes on from there; and the checkpoints kept.
struct WavetableStore {
  std::mutex lock;
  std::array<std::unique_ptr<Wavetable>, MaxOddHarmonics + 1> tables;
  std::vector<double> sine;
  std::vector<double> sums;
  int terms = 0;
  int fewestAsked = MaxOddHarmonics + 1;
  std::array<std::vector<double>, MaxOddHarmonics / CheckpointTerms + 1> checkpoints;
};

WavetableStore& Store() {
  // Never destroyed: the tables last as long as the process, and freeing them at its end
  // only costs the end time.
  static WavetableStore& store = *new WavetableStore;
  return store;
}

int HarmonicsFor(int frequencyHz) {
  return std::clamp(OddHarmonicsBelowLimit(std::max(frequencyHz, LowestToneHz)), 0,
                    MaxOddHarmonics);
}

// Takes the running sums to `count` terms, from where they are or from the last checkpoint
// at or below count, keeping the checkpoints passed on the way that may serve a later table.
void AdvanceLocked(WavetableStore& store, int count) {
  if (store.sums.empty() || store.terms > count) {
    int checkpoint = count / CheckpointTerms;
    while (checkpoint > 0 && store.checkpoints[checkpoint].empty()) --checkpoint;
    store.sums = checkpoint > 0 ? store.checkpoints[checkpoint]
                                : std::vector<double>(Wavetable::QuarterSums, 0.0);
    store.terms = checkpoint * CheckpointTerms;
  }
  while (store.terms < count) {
    const int next = std::min(count, (store.terms / CheckpointTerms + 1) * CheckpointTerms);
    AddTerms(store.sums, store.sine, store.terms, next);
    store.terms = next;
    if (next % CheckpointTerms == 0 &&
        (next + CheckpointTerms > store.fewestAsked || next % (2 * CheckpointTerms) == 0)) {
      store.checkpoints[next / CheckpointTerms] = store.sums;
    }
  }
}

// Builds the tables of these counts not built yet, fewest harmonics first, each going on
// from the one before: about the cost of the one with most, not of all of them. The caller
// holds store.lock.
void BuildLocked(WavetableStore& store, std::vector<int> counts) {
  std::erase_if(counts, [&](int count) { return store.tables[count] != nullptr; });
  if (counts.empty()) return;
  std::sort(counts.begin(), counts.end());
  store.fewestAsked = std::min(store.fewestAsked, counts.front());
  if (store.sine.empty()) store.sine = SineTable();
  for (int count : counts) {
    AdvanceLocked(store, count);
    if (!store.tables[count]) store.tables[count] = std::make_unique<Wavetable>(store.sums);
  }
}

std::vector<double> SumsOfFirst(int oddHarmonics) {
  std::vector<double> sums(Wavetable::QuarterSums, 0.0);
  AddTerms(sums, SineTable(), 0, oddHarmonics);
  return sums;
}

}  // namespace

Wavetable::Wavetable(int oddHarmonics) : Wavetable(SumsOfFirst(oddHarmonics)) {}

Wavetable::Wavetable(const std::vector<double>& quarterSums) : levels_(QuarterSums, 0.0F) {
  // A square wave's odd harmonics repeat the first quarter period backwards in the second,
  // sin(h (pi - x)) = sin(h x) for odd h. The sine table's entries are not quite symmetric
  // (each is the sine of a rounded angle), so the levels at pi - x may differ from sums
  // taken there in the last bits of a double, below anything a 16-bit sample shows.
  for (std::size_t i = 0; i < QuarterSums; ++i) levels_[i] = static_cast<float>(quarterSums[i]);
}

const Wavetable& WavetableForFrequency(int frequencyHz) {
  WavetableStore& store = Store();
  const int harmonics = HarmonicsFor(frequencyHz);
  std::lock_guard guard(store.lock);
  BuildLocked(store, {harmonics});
  return *store.tables[harmonics];
}

void PrepareWavetables(const std::vector<int>& frequenciesHz) {
  std::vector<int> counts;
  for (int frequencyHz : frequenciesHz) counts.push_back(HarmonicsFor(frequencyHz));
  WavetableStore& store = Store();
  std::lock_guard guard(store.lock);
  BuildLocked(store, std::move(counts));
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
  // The tables of the tones this call reaches, built together.
  PrepareTables(position_ + static_cast<std::int64_t>(count));
  std::size_t i = 0;
  while (i < count) {
    while (!tones_.empty() && tones_.front().schedule.endSample <= position_) tones_.pop_front();
    const std::int64_t left = static_cast<std::int64_t>(count - i);
    if (tones_.empty() || tones_.front().schedule.startSample > position_) {
      // The speaker cone rests: the next tone starts its wave afresh.
      sounding_ = false;
      const std::int64_t rest =
          tones_.empty() ? left : std::min(left, tones_.front().schedule.startSample - position_);
      std::fill_n(out + i, rest, std::int16_t{0});
      i += static_cast<std::size_t>(rest);
      position_ += rest;
      continue;
    }
    Tone& tone = tones_.front();
    if (!tone.table) tone.table = &WavetableForFrequency(tone.schedule.frequencyHz);
    if (!sounding_) {
      sounding_ = true;
      phase_ = 0;
    }
    // The samples up to the tone's end, in one run.
    const std::int64_t run = std::min(left, tone.schedule.endSample - position_);
    const Wavetable& table = *tone.table;
    const std::int64_t frequencyHz = tone.schedule.frequencyHz;
    // The phase as an entry of the table and the remainder past it, each sample moved on by
    // the tone's step: what Wavetable::At divides out of the phase, without the division.
    const std::int64_t step = frequencyHz * Wavetable::Size;
    const auto indexStep = static_cast<std::size_t>(step / SampleRateHz);
    const auto restStep = static_cast<int>(step % SampleRateHz);
    const std::int64_t scaled = phase_ * Wavetable::Size;
    auto index = static_cast<std::size_t>(scaled / SampleRateHz);
    auto rest = static_cast<int>(scaled % SampleRateHz);
    std::int16_t* to = out + i;
    for (std::int64_t n = 0; n < run; ++n) {
      to[n] = SpeakerSample(table.Level(index, rest));
      index += indexStep;
      rest += restStep;
      if (rest >= SampleRateHz) {
        rest -= SampleRateHz;
        ++index;
      }
      // A whole period on: the phase is below SampleRateHz.
      index &= Wavetable::Size - 1;
    }
    // The timer keeps counting through a change of divisor, so the new tone carries on from
    // the phase the old one reached.
    phase_ = (phase_ + run * frequencyHz) % SampleRateHz;
    i += static_cast<std::size_t>(run);
    position_ += run;
  }
}

void SpeakerTrack::SkipTo(std::int64_t sample) {
  while (!tones_.empty() && tones_.front().schedule.endSample <= sample) tones_.pop_front();
  if (sample > position_) {
    position_ = sample;
    sounding_ = false;
  }
}

void SpeakerTrack::ContinueFrom(const SpeakerTrack& rendered) {
  position_ = rendered.position_;
  phase_ = rendered.phase_;
  sounding_ = rendered.sounding_;
  while (!tones_.empty() && tones_.front().schedule.endSample <= position_) tones_.pop_front();
}

std::vector<std::int16_t> RenderTrack(SpeakerTrack& track, std::int64_t endSample) {
  std::vector<std::int16_t> samples(
      static_cast<std::size_t>(std::max<std::int64_t>(endSample - track.Position(), 0)));
  track.Render(samples.data(), samples.size());
  return samples;
}

SpeakerTrack SpeakerTrack::From(std::int64_t sample) const {
  SpeakerTrack copy;
  copy.endSample_ = endSample_;
  copy.runStartSample_ = runStartSample_;
  copy.runTicks_ = runTicks_;
  copy.position_ = position_;
  copy.phase_ = phase_;
  copy.sounding_ = sounding_;
  // The tones follow one another in time: those still sounding after `sample` are the last.
  auto first = tones_.end();
  while (first != tones_.begin() && std::prev(first)->schedule.endSample > sample) --first;
  copy.tones_.assign(first, tones_.end());
  return copy;
}

void SpeakerTrack::PrepareTables(std::int64_t beforeSample) const {
  std::vector<int> frequenciesHz;
  for (const Tone& tone : tones_) {
    if (tone.schedule.startSample >= beforeSample) break;
    if (!tone.table) frequenciesHz.push_back(tone.schedule.frequencyHz);
  }
  if (!frequenciesHz.empty()) PrepareWavetables(frequenciesHz);
}

void SoundTape::Render(SoundSoFar sound,
                       const std::function<void(std::span<const std::int16_t>)>& take) {
  SpeakerTrack& track = sound.track;
  if (rendered_) track.ContinueFrom(*rendered_);
  // The tones begun but not final yet are rendered with the next piece, maybe the last,
  // rendered at the show's end: their tables are built now, while the show goes on.
  track.PrepareTables();
  chunk_.resize(ChunkSamples);
  while (track.Position() < sound.endSample) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(sound.endSample - track.Position(), ChunkSamples));
    track.Render(chunk_.data(), count);
    take(std::span(chunk_).first(count));
  }
  rendered_ = std::move(track);
}

}  // namespace comicshow
