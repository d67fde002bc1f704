// bench_comicshow: prints how long the headless machine takes to play the whole
// show, how fast the speaker synthesiser renders compared with real time, and
// how long the recorder's files take to write.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "comicshow/headless/headless_backend.h"
#include "comicshow/machine/machine.h"
#include "comicshow/machine/speaker.h"
#include "comicshow/record/image_files.h"
#include "comicshow/show.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median wall time of `runs` calls, in milliseconds.
double MedianMs(int runs, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  using namespace comicshow;

  std::int64_t showSamples = 0;
  const double showMs = MedianMs(20, [&] {
    HeadlessBackend backend(HeadlessSettings{});
    Machine machine(backend, nullptr);
    PlayShow(machine);
    showSamples = backend.NowSample();
  });
  std::printf("whole show, headless, 1 loop tone, no files: %.2f ms (plays %.2f s)\n", showMs,
              static_cast<double>(showSamples) / SampleRateHz);

  for (int frequencyHz : {41, 356, 5000}) {
    constexpr int Seconds = 10;
    const double renderMs = MedianMs(5, [&] {
      SpeakerTrack track;
      track.Add(frequencyHz, 19 * Seconds, 0);
      const auto samples = RenderTrack(track, static_cast<std::int64_t>(SampleRateHz) * Seconds);
      if (samples.empty()) std::puts("nothing rendered");
    });
    std::printf("speaker at %5d Hz: %d s of sound in %.2f ms (%.0fx real time)\n", frequencyHz,
                Seconds, renderMs, Seconds * 1000.0 / renderMs);
  }

  HeadlessBackend backend(HeadlessSettings{});
  Machine machine(backend, nullptr);
  PlayShow(machine);
  const auto directory = std::filesystem::temp_directory_path() / "bench_comicshow";
  std::filesystem::create_directories(directory);
  const double pngMs =
      MedianMs(20, [&] { WriteScreenPng((directory / "comic.png").string(), machine.Display()); });
  // What the recorder's compression was chosen from: each level and filter on the comic.
  std::printf("comic.png compressed by level and filter (median ms, bytes):\n");
  for (int level : {1, 2, 3, 6, 9}) {
    std::printf("  level %d:", level);
    for (PngFilter filter : {PngFilter::None, PngFilter::Sub, PngFilter::Up}) {
      std::size_t bytes = 0;
      const double ms = MedianMs(15, [&] {
        bytes = EncodeScreenPng(machine.Display(), PngSettings{level, filter}).size();
      });
      std::printf("  %s %.2f ms %zu",
                  filter == PngFilter::None  ? "none"
                  : filter == PngFilter::Sub ? "sub"
                                             : "up",
                  ms, bytes);
    }
    std::printf("\n");
  }
  const std::vector<std::int16_t> sound = backend.RenderSound();
  const double wavMs = MedianMs(20, [&] { WriteWav((directory / "show.wav").string(), sound); });
  std::printf("comic.png: %.2f ms, %ju bytes\n", pngMs,
              static_cast<std::uintmax_t>(std::filesystem::file_size(directory / "comic.png")));
  std::printf("show.wav: %.2f ms, %ju bytes\n", wavMs,
              static_cast<std::uintmax_t>(std::filesystem::file_size(directory / "show.wav")));
  std::filesystem::remove_all(directory);
  return 0;
}
