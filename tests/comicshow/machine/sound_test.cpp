// The tone table and the speaker: tick arithmetic, the square wave and its band limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "comicshow/machine/speaker.h"
#include "comicshow/machine/tone_table.h"

namespace comicshow {
namespace {

TEST(ToneTable, IsOneBlockThreeTimesWithinTheSpeakerRange) {
  ASSERT_EQ(ToneTable.size(), 1707U);
  struct Spot {
    int position;  // counted from 1
    int value;
  };
  const Spot spots[] = {{1, 4},    {15, 4},   {16, 9},   {225, 3},   {226, 319}, {245, 175},
                        {326, 0},  {327, 31}, {529, 63}, {530, 290}, {545, 115}, {546, 196},
                        {565, 63}, {569, 63}, {570, 4},  {1139, 4},  {1707, 63}};
  for (const Spot& s : spots) EXPECT_EQ(ToneTable[s.position - 1], s.value) << s.position;
  for (std::size_t i = 0; i < 569; ++i) {
    ASSERT_EQ(ToneTable[i], ToneTable[i + 569]) << i;
    ASSERT_EQ(ToneTable[i], ToneTable[i + 1138]) << i;
  }
  for (std::size_t i = 0; i < ToneTable.size(); ++i) {
    const int limit = i % 569 < 225 ? 15 : 319;
    const int low = i % 569 < 225 ? 1 : 0;
    ASSERT_TRUE(ToneTable[i] >= low && ToneTable[i] <= limit) << "position " << i + 1;
  }
}

TEST(SpeakerTrack, TonesFollowBackToBackOnTheExactTickTimeline) {
  // 65536 / 1193182 s per tick: 4 ticks are 9688.9 samples, so rounding each
  // tone on its own would lose a sample almost every time.
  SpeakerTrack track;
  std::int64_t previousEnd = 0;
  for (int tone = 1; tone <= 1000; ++tone) {
    const ScheduledTone scheduled = track.Add(41, 4, 0);
    ASSERT_EQ(scheduled.startSample, previousEnd) << "tone " << tone;
    previousEnd = scheduled.endSample;
  }
  EXPECT_EQ(previousEnd, 4000LL * 65536 * 44100 / 1193182);
  EXPECT_EQ(TicksToSamples(1193182), 65536LL * 44100);  // 65536 s of ticks, not a sample off
  EXPECT_EQ(TicksToSamples(1), 2422);
}

TEST(SpeakerTrack, AfterSilenceATonesStartsWhenAskedAndCountsItsTicksFromThere) {
  SpeakerTrack track;
  track.Add(100, 4, 0);
  track.CutAt(5000);
  EXPECT_EQ(track.EndSample(), 5000);
  const ScheduledTone later = track.Add(200, 1, 20000);
  EXPECT_EQ(later.startSample, 20000);
  EXPECT_EQ(later.endSample, 20000 + 2422);
  const std::vector<std::int16_t> samples = RenderTrack(track, 25000);
  auto loudest = [&](std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    return peak;
  };
  EXPECT_GT(loudest(0, 5000), 4000);
  EXPECT_EQ(loudest(5000, 20000), 0);
  EXPECT_GT(loudest(20000, 22422), 4000);
  EXPECT_EQ(loudest(22422, 25000), 0);
}

double Magnitude(const std::vector<std::int16_t>& samples, double frequencyHz) {
  double re = 0;
  double im = 0;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double angle =
        2.0 * std::numbers::pi * frequencyHz * static_cast<double>(n) / SampleRateHz;
    re += samples[n] * std::cos(angle);
    im -= samples[n] * std::sin(angle);
  }
  return std::hypot(re, im) / static_cast<double>(samples.size());
}

std::vector<std::int16_t> OneSecondOf(int frequencyHz) {
  SpeakerTrack track;
  track.Add(frequencyHz, 19, 0);  // 19 ticks: just over a second
  return RenderTrack(track, SampleRateHz);
}

TEST(SpeakerSound, IsASquareWaveWithItsOddHarmonics) {
  const std::vector<std::int16_t> samples = OneSecondOf(100);
  const double fundamental = Magnitude(samples, 100);
  EXPECT_GT(fundamental, 3000);
  EXPECT_NEAR(Magnitude(samples, 300) / fundamental, 1.0 / 3, 0.02);
  EXPECT_NEAR(Magnitude(samples, 500) / fundamental, 1.0 / 5, 0.02);
  EXPECT_LT(Magnitude(samples, 200) / fundamental, 0.01);
}

TEST(SpeakerSound, HighTonesDoNotFoldBackBelowTheNyquistFrequency) {
  struct Case {
    int toneHz;
    double aliasHz;  // where a harmonic of a naive square wave would land
  };
  const Case cases[] = {{15000, 900}, {5000, 19100}, {5000, 9100}, {9000, 17100}, {3100, 16200}};
  for (const Case& c : cases) {
    const std::vector<std::int16_t> samples = OneSecondOf(c.toneHz);
    const double fundamental = Magnitude(samples, c.toneHz);
    EXPECT_GT(fundamental, 3000) << c.toneHz;
    EXPECT_LT(Magnitude(samples, c.aliasHz) / fundamental, 0.005)
        << c.toneHz << " Hz folds back to " << c.aliasHz << " Hz";
  }
}

}  // namespace
}  // namespace comicshow

namespace comicshow {
namespace {

// Tables are built on from one another and from kept sums; each must hold the very levels
// of the same table summed alone, whatever the order the tones ask for them in.
TEST(Wavetables, BuiltInAnyOrderEqualTheTableSummedAlone) {
  // Tones of 37 to 2000 Hz: 270 down to 5 harmonics, past several kept sums.
  const std::vector<int> descending{2000, 900, 301, 120, 61, 52, 40, 37};
  PrepareWavetables({descending[1], descending[3]});
  for (int frequencyHz : descending) {
    const Wavetable& shared = WavetableForFrequency(frequencyHz);
    const Wavetable alone((20000 / frequencyHz + 1) / 2);
    int differing = 0;
    for (std::int64_t phase = 0; phase < SampleRateHz; ++phase) {
      differing += shared.At(phase) != alone.At(phase);
    }
    EXPECT_EQ(differing, 0) << frequencyHz << " Hz";
  }
}

// A table is summed over a quarter period and mirrored; each sample it gives, at every phase
// a tone can reach, must be the one the plain sum over the whole period gives: the level
// between two entries, at a quarter of full scale, rounded as std::lround rounds.
TEST(Wavetables, SoundEveryPhaseAsTheSumOverTheWholePeriod) {
  constexpr int Size = Wavetable::Size;
  std::vector<double> sine(Size);
  for (int i = 0; i < Size; ++i) sine[i] = std::sin(2.0 * std::numbers::pi * i / Size);
  std::vector<double> sums(Size, 0.0);
  // Every count of harmonics a tone can have: 0 (above 40 kHz) to 270 (37 Hz).
  for (int harmonics = 0; harmonics <= 270; ++harmonics) {
    if (harmonics > 0) {
      const int harmonic = 2 * harmonics - 1;
      const double weight = 4.0 / (std::numbers::pi * harmonic);
      for (int i = 0; i < Size; ++i) sums[i] += weight * sine[(harmonic * i) % Size];
    }
    std::vector<float> levels(sums.begin(), sums.end());
    levels.push_back(levels[0]);
    const Wavetable table(harmonics);
    int differing = 0;
    int loud = 0;
    for (std::int64_t phase = 0; phase < SampleRateHz; ++phase) {
      const std::int64_t scaled = phase * Size;
      const auto index = static_cast<std::size_t>(scaled / SampleRateHz);
      const float fraction = static_cast<float>(scaled % SampleRateHz) / SampleRateHz;
      const float level = levels[index] + (levels[index + 1] - levels[index]) * fraction;
      const long expected = std::lround(level * 8191.75F);
      differing += SpeakerSample(table.At(phase)) != expected;
      loud += std::abs(expected) > 7000;
    }
    EXPECT_EQ(differing, 0) << harmonics << " harmonics";
    if (harmonics > 0) {
      EXPECT_GT(loud, 10000) << harmonics << " harmonics";
    }
  }
}

// The synthesiser steps through the table without dividing the phase out each sample; every
// sample must be the table's level at the phase the timer has reached, which carries on from
// one tone into the next.
TEST(SpeakerTrack, RendersEachSampleAtThePhaseTheTimerHasReached) {
  struct Case {
    int firstHz;
    int secondHz;
  };
  const Case cases[] = {{37, 356}, {4410, 37}, {5000, 32767}, {11025, 22050}, {441, 441}};
  for (const Case& c : cases) {
    SpeakerTrack track;
    const ScheduledTone first = track.Add(c.firstHz, 3, 0);
    track.Add(c.secondHz, 3, 0);
    const std::vector<std::int16_t> samples = RenderTrack(track, track.EndSample());
    const Wavetable& firstTable = WavetableForFrequency(c.firstHz);
    const Wavetable& secondTable = WavetableForFrequency(c.secondHz);
    std::int64_t phase = 0;
    int differing = 0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
      const bool inFirst = static_cast<std::int64_t>(n) < first.endSample;
      const Wavetable& table = inFirst ? firstTable : secondTable;
      differing += samples[n] != SpeakerSample(table.At(phase));
      phase = (phase + (inFirst ? c.firstHz : c.secondHz)) % SampleRateHz;
    }
    EXPECT_EQ(differing, 0) << c.firstHz << " then " << c.secondHz << " Hz";
    EXPECT_GT(samples.size(), 10000U);
  }
}

}  // namespace
}  // namespace comicshow

namespace comicshow {
namespace {

// A recording renders the track in pieces as the show plays it, each from a copy taken then;
// the pieces one after another must be the samples of one render of the finished track,
// wherever they are cut: inside a tone, on a tone's end, in a rest, at a cut.
TEST(SoundTape, PiecesCutAnywhereAreOneRender) {
  struct Step {
    int frequencyHz;  // 0: the speaker is silenced at `atSample` instead
    int ticks;
    std::int64_t atSample;
  };
  // Back-to-back tones, a cut inside one, a rest, then tones again.
  const std::vector<Step> steps{{440, 2, 0},     {523, 1, 0},  {3000, 3, 0},  {0, 0, 12000},
                                {200, 2, 30000}, {7000, 1, 0}, {0, 0, 36000}, {37, 4, 41000}};
  const std::int64_t endSample = 60000;

  SpeakerTrack whole;
  for (const Step& step : steps) {
    if (step.frequencyHz == 0) {
      whole.CutAt(step.atSample);
    } else {
      whole.Add(step.frequencyHz, step.ticks, step.atSample);
    }
  }
  const std::vector<std::int16_t> expected = RenderTrack(whole, endSample);

  struct Cuts {
    const char* name;
    std::vector<std::size_t> afterStep;  // a piece is taken after these steps
  };
  const Cuts cutsList[] = {{"after every step", {0, 1, 2, 3, 4, 5, 6, 7}},
                           {"only at the end", {}},
                           {"after the cuts", {3, 6}},
                           {"inside tones", {0, 4, 5}}};
  for (const Cuts& cuts : cutsList) {
    SpeakerTrack live;
    SoundTape tape;
    std::vector<std::int16_t> samples;
    std::int64_t handedOn = 0;
    auto takePiece = [&](std::int64_t finalUpTo) {
      tape.Render({live.From(handedOn), finalUpTo}, [&](std::span<const std::int16_t> chunk) {
        EXPECT_LE(chunk.size(), SoundTape::ChunkSamples);
        samples.insert(samples.end(), chunk.begin(), chunk.end());
      });
      handedOn = finalUpTo;
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      std::int64_t now = 0;
      if (step.frequencyHz == 0) {
        live.CutAt(step.atSample);
        now = step.atSample;
      } else {
        now = live.Add(step.frequencyHz, step.ticks, step.atSample).startSample;
      }
      // Up to where the next step may still change the sound: its own start at the earliest.
      const std::int64_t next =
          i + 1 < steps.size() ? std::max(now, steps[i + 1].atSample) : endSample;
      const std::int64_t finalUpTo = std::min(now, next);
      if (std::find(cuts.afterStep.begin(), cuts.afterStep.end(), i) != cuts.afterStep.end()) {
        takePiece(finalUpTo);
      }
    }
    takePiece(endSample);
    ASSERT_EQ(samples.size(), expected.size()) << cuts.name;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) differing += samples[i] != expected[i];
    EXPECT_EQ(differing, 0U) << cuts.name;
  }
}

}  // namespace
}  // namespace comicshow
