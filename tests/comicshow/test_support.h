// Helpers shared by the comicshow tests: reading the screen cell by cell,
// running the show headless in-process, running the real binary, reading its files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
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
  std::vector<comicshow::Screen> screens;        // one per ShowMoment, in order
  std::vector<comicshow::Screen> firstStarBeat;  // the screen as the first starfield tone starts
  comicshow::Screen finalScreen;
  std::vector<comicshow::ScheduledTone> tones;
  int toneReadPosition = 0;
};
ShowRun RunShowHeadless(comicshow::HeadlessSettings settings,
                        std::function<void(int toneNumber, comicshow::KeyBuffer&)> atTone = {});

struct ProcessResult {
  int exitCode = -1;
  std::string standardOutput;
  std::string standardError;
};
// Runs `command` through the shell with stdout and stderr captured.
ProcessResult RunCommand(const std::string& command);
std::string Quote(const std::string& text);

// A fresh, empty directory for one test.
std::filesystem::path ScratchDirectory(const std::string& name);

struct IndexedPng {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colorType = -1;
  std::vector<comicshow::Rgb> palette;
  std::vector<std::uint8_t> pixels;
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};
IndexedPng ReadIndexedPng(const std::filesystem::path& path);

struct WavFile {
  int format = 0;
  int channels = 0;
  int sampleRateHz = 0;
  int bitsPerSample = 0;
  std::vector<std::int16_t> samples;
};
WavFile ReadWav(const std::filesystem::path& path);

std::vector<std::string> ReadLines(const std::filesystem::path& path);

}  // namespace testsupport
