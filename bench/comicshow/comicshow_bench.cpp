// bench_comicshow: prints how long the headless machine takes to play the whole
// show, how fast the speaker synthesiser renders compared with real time, and
// how long the recorder's files take to write.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comicshow/headless/headless_backend.h"
#include "comicshow/machine/machine.h"
#include "comicshow/machine/speaker.h"
#include "comicshow/record/image_files.h"
#include "comicshow/record/wav_file.h"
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

// Keeps a copy of each screen as it is done.
class ScreenKeeper final : public comicshow::MachineObserver {
 public:
  void ScreenDone(std::string_view name, const comicshow::Screen& screen) override {
    kept.emplace_back(std::string(name), screen);
  }
  int AtEnd(int exitCode) override { return exitCode; }
  std::vector<std::pair<std::string, comicshow::Screen>> kept;
};

// The rows as the recorder's PNGs hold them: a filter byte, then Up but on the first row.
std::vector<std::uint8_t> UpFilteredRows(const comicshow::Screen& screen) {
  using comicshow::ScreenHeight;
  using comicshow::ScreenWidth;
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < ScreenHeight; ++y) {
    rows.push_back(y == 0 ? 0 : 2);
    for (int x = 0; x < ScreenWidth; ++x) {
      rows.push_back(
          static_cast<std::uint8_t>(screen.Pixel(x, y) - (y == 0 ? 0 : screen.Pixel(x, y - 1))));
    }
  }
  return rows;
}

// The size of zlib's stream for these bytes.
std::size_t ZlibSize(const std::vector<std::uint8_t>& bytes, int level, int strategy) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) return 0;
  std::vector<std::uint8_t> out(deflateBound(&stream, bytes.size()));
  stream.next_in = const_cast<std::uint8_t*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  const std::size_t size = out.size() - stream.avail_out;
  deflateEnd(&stream);
  return result == Z_STREAM_END ? size : 0;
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

  ScreenKeeper screens;
  HeadlessBackend backend(HeadlessSettings{});
  Machine machine(backend, nullptr, &screens);
  PlayShow(machine);
  const auto directory = std::filesystem::temp_directory_path() / "bench_comicshow";
  std::filesystem::create_directories(directory);
  const double pngMs =
      MedianMs(20, [&] { WriteScreenPng((directory / "comic.png").string(), machine.Display()); });
  // The recorder's encoder (runs of one byte, one block of codes fitted to the picture)
  // beside zlib on the same filtered rows: its fastest level with runs only, its fastest
  // matcher and its default.
  std::printf("each picture's PNG (median ms, bytes of the whole file or the zlib stream):\n");
  for (const auto& [name, screen] : screens.kept) {
    std::size_t bytes = 0;
    const double ms = MedianMs(21, [&] { bytes = EncodeScreenPng(screen).size(); });
    std::printf("  %-9s  this %.3f ms %zu", name.c_str(), ms, bytes);
    const std::vector<std::uint8_t> rows = UpFilteredRows(screen);
    struct Setting {
      const char* label;
      int level;
      int strategy;
    };
    for (const Setting& setting :
         {Setting{"zlib 1 rle", 1, Z_RLE}, Setting{"zlib 1", 1, Z_DEFAULT_STRATEGY},
          Setting{"zlib 6", 6, Z_DEFAULT_STRATEGY}}) {
      const double zlibMs =
          MedianMs(21, [&] { bytes = ZlibSize(rows, setting.level, setting.strategy); });
      std::printf("  %s %.3f ms %zu", setting.label, zlibMs, bytes);
    }
    std::printf("\n");
  }
  SoundSoFar played = backend.Sound();
  const std::vector<std::int16_t> sound = RenderTrack(played.track, played.endSample);
  const double wavMs = MedianMs(20, [&] {
    WriteWav((directory / "show.wav").string(), {&sound, 1});
  });
  std::printf("comic.png: %.2f ms, %ju bytes\n", pngMs,
              static_cast<std::uintmax_t>(std::filesystem::file_size(directory / "comic.png")));
  std::printf("show.wav: %.2f ms, %ju bytes\n", wavMs,
              static_cast<std::uintmax_t>(std::filesystem::file_size(directory / "show.wav")));
  std::filesystem::remove_all(directory);
  return 0;
}
