// comicshow's show for its tests: the screen read cell by cell, and the whole show run
// headless in-process.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "comicshow/headless/headless_backend.h"
#include "comicshow/machine/ega_palette.h"
#include "comicshow/machine/screen.h"

namespace testsupport {

// True when text cell (row, column) holds `character` drawn in `foreground`
// with attribute 0 behind it.
bool CellShows(const comicshow::Screen& screen, int row, int column, char character,
               int foreground);
// The first column from `column` on where `text` is not drawn as expected, or 0.
int FirstMismatch(const comicshow::Screen& screen, int row, int column, std::string_view text,
                  int foreground);

// What a headless run of the whole show left behind.
struct ShowRun {
  int exitCode = -1;
  std::vector<comicshow::Screen> screens;        // each screen once complete, in order
  std::vector<comicshow::Screen> firstStarBeat;  // the screen as the first starfield tone starts
  comicshow::Screen finalScreen;
  std::vector<comicshow::ScheduledTone> tones;
  int toneReadPosition = 0;
};
ShowRun RunShowHeadless(comicshow::HeadlessSettings settings,
                        std::function<void(int toneNumber, comicshow::KeyBuffer&)> atTone = {});

}  // namespace testsupport
