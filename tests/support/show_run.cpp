/*
 * Checks screens pixel by pixel and runs the whole show against a headless backend. During
 * RunShowHeadless two hooks fill one ShowRun: the backend's onTone snapshots a screen and hands
 * the key buffer to the test, and ScreenCollector copies each finished screen. The remaining
 * results are read from the machine and backend once PlayShow returns.
 */
#include "tests/support/show_run.h"

#include <string_view>
#include <utility>

#include "comicshow/machine/ega_font.h"
#include "comicshow/machine/machine.h"
#include "comicshow/show.h"

namespace testsupport {

using namespace comicshow;

bool CellShows(const Screen& screen, int row, int column, char character, int foreground) {
  // Rows and columns count from 1: column 3 starts at pixel 2 * CellWidth.
  const int left = (column - 1) * CellWidth;
  const int top = (row - 1) * CellHeight;
  for (int y = 0; y < CellHeight; ++y) {
    const std::uint8_t bits = GlyphRow(static_cast<std::uint8_t>(character), y);
    for (int x = 0; x < CellWidth; ++x) {
      // Bit 7 is the leftmost pixel; unset bits must be colour 0, so stray pixels fail the match
      // too.
      const int expected = (bits & (0x80 >> x)) ? foreground : 0;
      if (screen.Pixel(left + x, top + y) != expected) return false;
    }
  }
  return true;
}

int FirstMismatch(const Screen& screen, int row, int column, std::string_view text,
                  int foreground) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int at = column + static_cast<int>(i);
    if (!CellShows(screen, row, at, text[i], foreground)) return at;
  }
  return 0;
}

namespace {

// Keeps each screen as it stands when complete, as a recording would take it.
class ScreenCollector final : public MachineObserver {
 public:
  explicit ScreenCollector(std::vector<Screen>& screens) : screens_(screens) {}
  void ScreenDone(std::string_view, const Screen& screen) override { screens_.push_back(screen); }
  int AtEnd(int exitCode) override { return exitCode; }

 private:
  std::vector<Screen>& screens_;
};

}  // namespace

ShowRun RunShowHeadless(HeadlessSettings settings,
                        std::function<void(int toneNumber, KeyBuffer&)> atTone) {
  ShowRun run;
  // Read before settings is moved from on the next line.
  const int loopTones = settings.loopKeyTone;
  HeadlessBackend backend(std::move(settings));
  backend.onTone = [&](int toneNumber, const Screen& screen, KeyBuffer& keys) {
    // A loopKeyTone of 5 takes the snapshot at tone 6, before atTone gets the keys.
    if (toneNumber == loopTones + 1) run.firstStarBeat.push_back(screen);
    if (atTone) atTone(toneNumber, keys);
  };
  ScreenCollector collector(run.screens);
  Machine machine(backend, nullptr, &collector);
  run.exitCode = PlayShow(machine);
  run.finalScreen = machine.Display();
  run.tones = backend.Tones();
  run.toneReadPosition = machine.ToneReadPosition();
  return run;
}

}  // namespace testsupport
