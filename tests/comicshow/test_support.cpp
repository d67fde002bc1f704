/*
 * Runs the show or a shell command for a test and turns what comes out into plain values to
 * compare. A headless run is gathered through the backend's callbacks into copies that outlive the
 * machine, and its screens are then read cell by cell against the font. Commands run through the
 * shell with their output caught in temporary files, and the pictures, sounds and text they leave
 * are read back from disk. A file that cannot be opened as a picture, or is no WAV, throws.
 */
#include "tests/comicshow/test_support.h"

#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "comicshow/machine/ega_font.h"
#include "comicshow/machine/machine.h"
#include "comicshow/show.h"

namespace testsupport {

using namespace comicshow;

// Rows and columns count from 1. Every pixel of the cell must match, background included, so
// remains of an earlier character fail as well.
bool CellShows(const Screen& screen, int row, int column, char character, int foreground) {
  const int left = (column - 1) * CellWidth;
  const int top = (row - 1) * CellHeight;
  for (int y = 0; y < CellHeight; ++y) {
    // The cast keeps characters above 127 from becoming negative where char is signed.
    const std::uint8_t bits = GlyphRow(static_cast<std::uint8_t>(character), y);
    for (int x = 0; x < CellWidth; ++x) {
      // Bit 7 is the leftmost pixel: 0x80 >> x moves right with x.
      const int expected = (bits & (0x80 >> x)) ? foreground : 0;
      if (screen.Pixel(left + x, top + y) != expected) return false;
    }
  }
  return true;
}

// Gives the screen column of the first wrong cell. Since columns start at 1, 0 can stand for a
// full match, which empty text also gives.
int FirstMismatch(const Screen& screen, int row, int column, std::string_view text,
                  int foreground) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int at = column + static_cast<int>(i);
    if (!CellShows(screen, row, at, text[i], foreground)) return at;
  }
  return 0;
}

ShowRun RunShowHeadless(HeadlessSettings settings,
                        std::function<void(int toneNumber, KeyBuffer&)> atTone) {
  ShowRun run;
  // Read before settings is moved from on the next line.
  const int loopTones = settings.loopKeyTone;
  HeadlessBackend backend(std::move(settings));
  backend.onMoment = [&run](ShowMoment, const Screen& screen) { run.screens.push_back(screen); };
  backend.onTone = [&](int toneNumber, const Screen& screen, KeyBuffer& keys) {
    // The first tone past the loop. The screen is copied before the caller's callback runs.
    if (toneNumber == loopTones + 1) run.firstStarBeat.push_back(screen);
    if (atTone) atTone(toneNumber, keys);
  };
  Machine machine(backend, nullptr);
  run.exitCode = PlayShow(machine);
  run.finalScreen = machine.Display();
  run.tones = backend.Tones();
  run.toneReadPosition = machine.ToneReadPosition();
  return run;
}

ProcessResult RunCommand(const std::string& command) {
  static int counter = 0;
  // The process id keeps test programs running side by side apart, the counter the calls within
  // one.
  const auto base =
      std::filesystem::temp_directory_path() /
      ("comicshow_cmd_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  const std::string outPath = base.string() + ".out";
  const std::string errPath = base.string() + ".err";
  const int status =
      std::system((command + " >" + Quote(outPath) + " 2>" + Quote(errPath)).c_str());
  ProcessResult result;
  // -1 means the shell itself did not exit normally. A command it ran that was killed shows as 128
  // plus the signal, 137 for KILL.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  result.standardOutput = slurp(outPath);
  result.standardError = slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Always empty on return: asking for the same name again in one process deletes what the earlier
// call's directory held.
std::filesystem::path ScratchDirectory(const std::string& name) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("comicshow_test_" + std::to_string(::getpid())) / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

IndexedPng ReadIndexedPng(const std::filesystem::path& path) {
  IndexedPng image;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path.string());
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this must come before the first read; it frees
  // both structures and the file before throwing.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("bad PNG " + path.string());
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.bitDepth = png_get_bit_depth(png, info);
  image.colorType = png_get_color_type(png, info);
  png_colorp colors = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colors, &count) & PNG_INFO_PLTE) {
    for (int i = 0; i < count; ++i) {
      image.palette.push_back(Rgb{colors[i].red, colors[i].green, colors[i].blue});
    }
  }
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  // Rows stay packed as the file stores them: at 4 bits a pixel, 640 pixels take 320 bytes.
  image.pixels.resize(rowBytes * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) png_read_row(png, &image.pixels[y * rowBytes], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return image;
}

WavFile ReadWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  auto u16 = [&](std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
  auto u32 = [&](std::size_t at) {
    // Widened before the shift, as a high half of 0x8000 or more would overflow an int.
    return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
  };
  WavFile wav;
  if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
      std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE") {
    throw std::runtime_error("not a WAV file: " + path.string());
  }
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(bytes.begin() + static_cast<long>(at),
                         bytes.begin() + static_cast<long>(at) + 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt ") {
      wav.format = u16(at + 8);
      wav.channels = u16(at + 10);
      wav.sampleRateHz = static_cast<int>(u32(at + 12));
      wav.bitsPerSample = u16(at + 22);
    } else if (id == "data") {
      // Stops at the chunk's size or the file's end, whichever comes first; an odd last byte is
      // dropped.
      for (std::size_t i = 0; i + 1 < size && at + 8 + i + 1 < bytes.size(); i += 2) {
        wav.samples.push_back(static_cast<std::int16_t>(u16(at + 8 + i)));
      }
    }
    // Chunks are padded to an even length that their size leaves out: a size of 5 moves on by 8 +
    // 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return wav;
}

// A file that cannot be opened gives no lines, the same as an empty one.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testsupport
