// The real comicshow binary: its command line, its recordings and its trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "comicshow/machine/tone_table.h"
#include "comicshow/record/recorder.h"
#include "harness/process.h"
#include "tests/support/files.h"
#include "tests/support/png_reader.h"
#include "tests/support/wav_reader.h"

namespace comicshow {
namespace {

using harness::RunCommand;

const std::string Binary = COMICSHOW_BINARY;

std::string Command(const std::vector<std::string>& arguments) {
  return harness::ShellCommand(Binary, arguments);
}

struct CommandLineCase {
  std::vector<std::string> arguments;
  int exitCode;
  std::string standardOutputHas;
  std::string standardErrorHas;
};

TEST(CommandLine, HelpVersionAndOneLineErrorsForBadArguments) {
  const CommandLineCase cases[] = {
      {{"--help"}, 0, "--record DIR", ""},
      {{"-h"}, 0, "SDL_AUDIODRIVER", ""},
      {{"--version"}, 0, "comicshow " PROJECT_VERSION "\n", ""},
      // Both forms of a value, abbreviations, and "--" ending the options.
      {{"--headless", "--answer", "-x", "--answer=no,way", "--answer", "", "--"}, 0, "", ""},
      {{"--headless", "--tones=2", "--rec"}, 2, "", "option '--rec' needs a value"},
      {{"--headless", "--", "--tones", "3"}, 2, "", "unexpected argument '--tones'"},
      // Each bad command line: one line naming the option and pointing at --help.
      {{"--bogus"}, 2, "", "unknown option '--bogus' (see comicshow --help)"},
      {{"--bogus=1"}, 2, "", "unknown option '--bogus' (see"},
      {{"-q"}, 2, "", "unknown option '-q' (see"},
      {{"--headless=yes"}, 2, "", "option '--headless' takes no value (see"},
      {{"--t", "1"}, 2, "", "ambiguous option '--t' (see"},
      {{"show"}, 2, "", "unexpected argument 'show' (see"},
      {{"--record", "/tmp/x"}, 2, "", "need --headless"},
      {{"--tones", "3"}, 2, "", "need --headless"},
      {{"--headless", "--tones", "0"}, 2, "", "--tones needs a whole number"},
      {{"--headless", "--tones=4x"}, 2, "", "--tones needs a whole number"},
      {{"--headless", "--tones", "10001"}, 2, "", "from 1 to 10000"},
      {{"--headless", "--record="}, 2, "", "--record needs a directory"},
      {{"--headless", "--trace", ""}, 2, "", "--trace needs a file name"},
      {{"--headless", "--record"}, 2, "", "option '--record' needs a value"},
      {{"--headless", "--answer"}, 2, "", "option '--answer' needs a value"},
  };
  for (const CommandLineCase& c : cases) {
    std::string label;
    for (const std::string& argument : c.arguments) label += argument + " ";
    const harness::ProcessResult result = RunCommand(Command(c.arguments));
    EXPECT_EQ(result.exitCode, c.exitCode) << label;
    EXPECT_NE(result.standardOutput.find(c.standardOutputHas), std::string::npos) << label;
    EXPECT_NE(result.standardError.find(c.standardErrorHas), std::string::npos)
        << label << ": " << result.standardError;
    if (c.exitCode == 2) {
      EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
          << label << ": " << result.standardError;
    }
  }
}

struct NoDisplayCase {
  std::string environment;
  std::string says;
  std::string mustNotSay;
};

TEST(CommandLine, WithoutADisplayOneAccurateLineNamesTheWindowlessWay) {
  const NoDisplayCase cases[] = {
      {"-u DISPLAY", "DISPLAY (or WAYLAND_DISPLAY) is not set", "answers"},
      // DISPLAY names a server that is not there.
      {"DISPLAY=:987", "no X server answers on DISPLAY=:987", "not set"},
  };
  for (const NoDisplayCase& c : cases) {
    const harness::ProcessResult result = RunCommand("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                                     c.environment + " " + Command({}));
    EXPECT_EQ(result.exitCode, 1) << c.environment;
    EXPECT_NE(result.standardError.find(c.says), std::string::npos)
        << c.environment << ": " << result.standardError;
    EXPECT_EQ(result.standardError.find(c.mustNotSay), std::string::npos)
        << c.environment << ": " << result.standardError;
    EXPECT_NE(result.standardError.find("--headless"), std::string::npos)
        << c.environment << ": " << result.standardError;
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
        << c.environment << ": " << result.standardError;
  }
}

class Recording : public ::testing::Test {
 protected:
  static constexpr int LoopTones = 7;
  static void SetUpTestSuite() {
    directory = new std::filesystem::path(testsupport::ScratchDirectory("recording"));
    const harness::ProcessResult result = RunCommand(Command(
        {"--headless", "--record", (*directory / "out").string(), "--tones",
         std::to_string(LoopTones), "--trace", (*directory / "out" / "trace.txt").string()}));
    exitCode = result.exitCode;
  }
  static void TearDownTestSuite() { delete directory; }
  static std::filesystem::path File(const std::string& name) { return *directory / "out" / name; }
  static std::filesystem::path* directory;
  static int exitCode;
};
std::filesystem::path* Recording::directory = nullptr;
int Recording::exitCode = -1;

TEST_F(Recording, WritesIndexedPicturesWhosePixelsAreAttributesUnderTheirPalette) {
  ASSERT_EQ(exitCode, 0);
  struct PictureCase {
    std::string file;
    testsupport::PaletteEntry entryZero;
    std::vector<std::array<int, 3>> pixels;  // x, y, attribute
  };
  const PictureCase cases[] = {
      {"title.png",
       {0, 0xAA, 0},
       {{250, 300, 6}, {249, 300, 4}, {0, 349, 3}, {100, 200, 5}, {5, 5, 0}}},
      {"starfield.png", {0, 0xAA, 0}, {{301, 150, 2}, {450, 150, 7}, {100, 100, 9}, {150, 150, 5}}},
      {"comic.png", {0, 0, 0x55}, {{83, 78, 0}, {82, 78, 2}, {110, 56, 2}, {25, 75, 3}}},
  };
  for (const PictureCase& c : cases) {
    const testsupport::IndexedPng png = testsupport::ReadIndexedPng(File(c.file));
    EXPECT_EQ(png.width, 640) << c.file;
    EXPECT_EQ(png.height, 350) << c.file;
    EXPECT_EQ(png.bitDepth, 8) << c.file;
    EXPECT_EQ(png.colorType, 3) << c.file;  // palette
    ASSERT_EQ(png.palette.size(), 16U) << c.file;
    EXPECT_EQ(png.palette[0], c.entryZero) << c.file;
    EXPECT_EQ(png.palette[6], (testsupport::PaletteEntry{0xAA, 0x55, 0})) << c.file;
    EXPECT_EQ(png.palette[15], (testsupport::PaletteEntry{0xFF, 0xFF, 0xFF})) << c.file;
    for (const auto& [x, y, attribute] : c.pixels) {
      EXPECT_EQ(png.At(x, y), attribute) << c.file << " at (" << x << "," << y << ")";
    }
  }
}

TEST_F(Recording, TraceLogsEveryToneKeyAndScreenInOrder) {
  ASSERT_EQ(exitCode, 0);
  const std::vector<std::string> lines =
      testsupport::ReadLines(File("trace.txt"));  // the trace may live in the new record folder
  const std::regex format(
      R"(\d+\.\d{3} (tone \d+ \d+|key \d+( \d+)?|screen (title|starfield|comic)|exit \d+))");
  std::vector<std::string> events;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, format)) << line;
    events.push_back(line.substr(line.find(' ') + 1));
  }
  std::vector<std::string> expected{"screen title"};
  for (int k = 0; k < LoopTones; ++k) {
    expected.push_back("tone " + std::to_string(ToneTable[k] + 37) + " 4");
  }
  expected.push_back("key 32");
  expected.push_back("screen starfield");
  for (int k = LoopTones; k < LoopTones + 50; ++k) {
    expected.push_back("tone " + std::to_string(ToneTable[k] + 37) + " 1");
  }
  expected.insert(expected.end(), {"screen comic", "key 13", "exit 0"});
  EXPECT_EQ(events, expected);
  // The second tone starts 4 ticks in: 9688 samples, 219.682 ms.
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[2], "219.682 tone " + std::to_string(ToneTable[1] + 37) + " 4");
}

// Every zero crossing of the recording, to a small fraction of a sample: a
// cubic through the four samples around the sign change, solved by Newton steps.
std::vector<double> ZeroCrossings(const std::vector<std::int16_t>& samples) {
  std::vector<double> crossings;
  for (std::size_t n = 1; n + 2 < samples.size(); ++n) {
    const double a = samples[n];
    const double b = samples[n + 1];
    if (a == 0 && samples[n - 1] * b < 0) crossings.push_back(static_cast<double>(n));
    if (a * b >= 0) continue;
    const double p0 = samples[n - 1];
    const double p3 = samples[n + 2];
    // Lagrange cubic through (-1, p0), (0, a), (1, b), (2, p3).
    auto value = [&](double t) {
      return -p0 * t * (t - 1) * (t - 2) / 6 + a * (t + 1) * (t - 1) * (t - 2) / 2 -
             b * (t + 1) * t * (t - 2) / 2 + p3 * (t + 1) * t * (t - 1) / 6;
    };
    double t = a / (a - b);
    for (int step = 0; step < 8; ++step) {
      const double slope = (value(t + 1e-6) - value(t - 1e-6)) / 2e-6;
      if (slope == 0) break;
      t = std::clamp(t - value(t) / slope, 0.0, 1.0);
    }
    crossings.push_back(static_cast<double>(n) + t);
  }
  return crossings;
}

TEST_F(Recording, SoundHasEveryToneAtItsFrequencyBetweenExactTickBoundaries) {
  ASSERT_EQ(exitCode, 0);
  const testsupport::WavFile wav = testsupport::ReadWav(File("show.wav"));
  EXPECT_EQ(wav.format, 1);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.sampleRateHz, 44100);
  EXPECT_EQ(wav.bitsPerSample, 16);

  // The timeline: the loop's 4-tick tones, then the 50 one-tick beats, with
  // boundaries at whole samples of the running tick count.
  struct Segment {
    std::int64_t start, end;
    int frequencyHz;
  };
  std::vector<Segment> segments;
  std::int64_t ticks = 0;
  for (int k = 0; k < LoopTones + 50; ++k) {
    const std::int64_t start = ticks * 65536 * 44100 / 1193182;
    ticks += k < LoopTones ? 4 : 1;
    segments.push_back({start, ticks * 65536 * 44100 / 1193182, ToneTable[k] + 37});
  }
  ASSERT_EQ(static_cast<std::int64_t>(wav.samples.size()), segments.back().end);

  // A square wave crosses zero twice a period at fixed phases, so within a
  // tone the half-period phase of every crossing is one constant.
  const std::vector<double> crossings = ZeroCrossings(wav.samples);
  std::vector<double> offsets;  // per segment: phase in half periods at sample 0
  for (const Segment& s : segments) {
    std::complex<double> sum;
    std::vector<double> phases;
    for (double t : crossings) {
      if (t < static_cast<double>(s.start) + 3 || t > static_cast<double>(s.end) - 3) continue;
      const double phase = 2.0 * s.frequencyHz * t / 44100.0;
      phases.push_back(phase);
      sum += std::polar(1.0, 2 * std::numbers::pi * phase);
    }
    ASSERT_GE(phases.size(), 4U) << "tone from sample " << s.start;
    const double offset = std::arg(sum) / (2 * std::numbers::pi);
    for (double phase : phases) {
      const double residual = std::remainder(phase - offset, 1.0);
      // In samples: the crossing lies where a tone of exactly this frequency puts it.
      ASSERT_LT(std::abs(residual) * 44100.0 / (2.0 * s.frequencyHz), 0.25)
          << "tone of " << s.frequencyHz << " Hz from sample " << s.start;
    }
    offsets.push_back(offset);
  }
  // The first tone starts its wave at sample 0.
  EXPECT_LT(std::abs(std::remainder(offsets[0], 1.0)), 1e-3);
  // The phase runs on across each change of tone: the two phase lines meet at
  // the boundary sample, which pins it to within a fraction of a sample.
  int boundariesChecked = 0;
  for (std::size_t k = 1; k < segments.size(); ++k) {
    const int before = segments[k - 1].frequencyHz;
    const int after = segments[k].frequencyHz;
    // Close frequencies leave the lines too nearly parallel to place their meeting point.
    if (std::abs(before - after) < 5) continue;
    const double boundary = static_cast<double>(segments[k].start);
    const double mismatch = std::remainder((2.0 * before * boundary / 44100 - offsets[k - 1]) -
                                               (2.0 * after * boundary / 44100 - offsets[k]),
                                           1.0);
    const double errorSamples = mismatch * 44100.0 / (2.0 * (before - after));
    EXPECT_LT(std::abs(errorSamples), 0.4)
        << "boundary " << k << " (" << before << " -> " << after << " Hz) at sample " << boundary;
    ++boundariesChecked;
  }
  EXPECT_GE(boundariesChecked, 20);
}

TEST(RecordedRun, RunningOutOfAnswersAtThePromptEndsWith124) {
  const auto directory = testsupport::ScratchDirectory("answers");
  const std::string trace = (directory / "trace.txt").string();
  const harness::ProcessResult result =
      RunCommand(Command({"--headless", "--answer", "one,two", "--trace", trace}));
  EXPECT_EQ(result.exitCode, 124);
  const std::vector<std::string> lines = testsupport::ReadLines(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(" exit 124"), std::string::npos) << lines.back();

  const harness::ProcessResult second =
      RunCommand(Command({"--headless", "--answer", "one,two", "--answer", "one two", "--record",
                          (directory / "out").string()}));
  EXPECT_EQ(second.exitCode, 0) << second.standardError;
  EXPECT_TRUE(std::filesystem::exists(directory / "out" / "show.wav"));
}

// Recording again over an earlier recording: each file is replaced, not written through,
// so a hard link to an old file keeps the old bytes, a link planted under a name is replaced
// and what it led to is left alone, the new files are the first run's bytes, and no
// half-written file is left beside them.
TEST(RecordedRun, RecordingAgainReplacesEachFileWithTheSameBytes) {
  namespace fs = std::filesystem;
  const fs::path directory = testsupport::ScratchDirectory("again");
  const fs::path out = directory / "out";
  const std::string record = Command({"--headless", "--record", out.string()});
  ASSERT_EQ(RunCommand(record).exitCode, 0);
  std::vector<std::string> first;
  for (const char* name : RecordedFileNames) first.push_back(testsupport::ReadBytes(out / name));
  fs::create_hard_link(out / "comic.png", directory / "kept.png");
  const std::string victim = "not a picture\n";
  {
    std::FILE* file = std::fopen((directory / "victim.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(victim.c_str(), file);
    std::fclose(file);
  }
  fs::remove(out / "title.png");
  fs::create_symlink("../victim.txt", out / "title.png");

  const harness::ProcessResult again = RunCommand(record);
  ASSERT_EQ(again.exitCode, 0) << again.standardError;
  for (std::size_t i = 0; i < RecordedFileNames.size(); ++i) {
    const fs::path path = out / RecordedFileNames[i];
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
    EXPECT_EQ(testsupport::ReadBytes(path), first[i]) << path;
  }
  EXPECT_EQ(testsupport::ReadBytes(directory / "victim.txt"), victim);
  EXPECT_EQ(testsupport::ReadBytes(directory / "kept.png"), first[2]);
  EXPECT_EQ(fs::hard_link_count(directory / "kept.png"), 1U);
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator{}),
            static_cast<std::ptrdiff_t>(RecordedFileNames.size()));
}

// Outputs that cannot be opened are refused before the show (exit 2); one that fails while
// or after the show writes it gives 74. Either way one line names the path and the reason.
TEST(RecordedRun, OutputFailuresAreReportedWithTheirReason) {
  const auto directory = testsupport::ScratchDirectory("outputs");
  const std::filesystem::path full = directory / "full";
  std::filesystem::create_directories(full);
  harness::MakeFullDevice(full / "comic.png");
  std::filesystem::create_symlink("/dev/full", directory / "trace.full");
  std::filesystem::create_directories(directory / "locked" / "show.wav");
  const std::string missing = (directory / "no" / "such" / "trace.txt").string();
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;
  };
  const Case cases[] = {
      {{"--record", "/proc/comicshow-cannot-be-here"},
       2,
       "cannot create /proc/comicshow-cannot-be-here: "},
      {{"--record", (directory / "trace.full").string()}, 2, "Not a directory"},
      {{"--record", (directory / "locked").string()},
       2,
       "cannot write " + (directory / "locked" / "show.wav").string() + ": Is a directory"},
      {{"--trace", missing}, 2, "cannot write " + missing + ": No such file or directory"},
      {{"--record", full.string()},
       74,
       "cannot write " + (full / "comic.png").string() + ": No space left on device"},
      {{"--trace", (directory / "trace.full").string()}, 74, ": No space left on device"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"--headless"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const harness::ProcessResult result = RunCommand(Command(arguments));
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.back() << ": " << result.standardError;
    EXPECT_NE(result.standardError.find(c.says), std::string::npos) << result.standardError;
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
        << result.standardError;
  }
  // Every output is checked before any is written: the refused show.wav left no picture.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory / "locked"),
                          std::filesystem::directory_iterator{}),
            1);
}

}  // namespace
}  // namespace comicshow
