/*
 * Turns text-screen cells into raw, ANSI and PNG files, singly or for the whole catalogue. The
 * writers report failure as a message and success as an empty string; ExportScreens prints the
 * message and turns it into an exit code. It goes through the catalogue twice, first to test each
 * path and then to write, so a path that cannot be written is found before the first image is
 * exported.
 */
#include "applyform/export_screens.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <system_error>

#include "applyform/exit_codes.h"
#include "console/export/ansi_art.h"
#include "console/export/png_writer.h"
#include "console/export/vga_render.h"
#include "console/posix/output_file.h"
#include "screens/catalogue.h"

namespace applyform {

namespace {

constexpr std::string_view NetworkName = "Vantornet";

std::string WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  const int error = console::WriteOutputFile(path.string(), bytes);
  if (error != 0) return "cannot write " + path.string() + ": " + console::OutputReason(error);
  return {};
}

// SAUCE dates a file as CCYYMMDD. SOURCE_DATE_EPOCH, where set, stands for the time of
// writing, so that builds and scripted runs give the same bytes every time.
std::string SauceDate(std::time_t when) {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    // The variable counts when its whole text is a number of zero or more: "86400" dates the file
    // 19700102, while "12x", "-5" or an empty value leaves the caller's time in force.
    if (end != epoch && *end == '\0' && seconds >= 0) when = static_cast<std::time_t>(seconds);
  }
  // Broken down as UTC, so the date does not depend on the machine's time zone.
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &utc);
  return text;
}

// The size must match exactly: at 160 bytes a row, 25 rows need 4000 bytes. Testing rows first
// keeps a negative count from reaching the cast.
bool SizeFits(std::span<const std::uint8_t> cells, int rows) {
  return rows > 0 && cells.size() == static_cast<std::size_t>(rows * console::RowBytes);
}

}  // namespace

std::string WriteAnsiArt(std::span<const std::uint8_t> cells, int rows, std::string_view title,
                         const std::filesystem::path& path, std::time_t dated) {
  if (!SizeFits(cells, rows)) return "cannot write " + path.string() + ": not a text screen";
  std::string art = console::EncodeAnsi(cells, rows);
  const std::string date = SauceDate(dated);
  console::SauceFields sauce;
  sauce.title = title;
  sauce.group = NetworkName;
  sauce.date = date;
  // Taken before the trailer is appended, so the recorded size covers the art alone.
  sauce.fileSizeBytes = static_cast<std::uint32_t>(art.size());
  sauce.widthColumns = console::ScreenColumns;
  sauce.heightRows = rows;
  art += console::SauceTrailer(sauce);
  return WriteBytes(path, art);
}

std::string WritePng(std::span<const std::uint8_t> cells, int rows,
                     const std::filesystem::path& path) {
  if (!SizeFits(cells, rows)) return "cannot write " + path.string() + ": not a text screen";
  return console::WritePngFile(path, console::RenderTextCells(cells, rows));
}

int ExportScreens(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  // Asks separately whether the path is a directory, in case something else already has that name.
  // The last test keeps an error from is_directory itself from being replaced by the more general
  // one.
  if (!error && !std::filesystem::is_directory(dir, error) && !error) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    std::cerr << "applyform: cannot create " << dir.string() << ": " << error.message() << "\n";
    return ExitUsage;
  }
  // Every file the export writes can be written, or nothing is.
  for (const screens::StoredImage* image : screens::Catalogue()) {
    // These extensions must stay the same as those written in the second loop, or a file would go
    // untested.
    for (const char* extension : {".bin", ".ans", ".png"}) {
      const std::filesystem::path path = dir / (std::string(image->name) + extension);
      if (const int problem = console::OutputProblem(path.string()); problem != 0) {
        std::cerr << "applyform: cannot write " << path.string() << ": "
                  << console::OutputReason(problem) << "\n";
        return ExitUsage;
      }
    }
  }
  // A write can still fail here, for instance when the disk fills up. That ends the export with
  // ExitOutputFailed instead of ExitUsage, and files already written stay.
  for (const screens::StoredImage* image : screens::Catalogue()) {
    const std::string name(image->name);
    std::string message = WriteBytes(
        dir / (name + ".bin"),
        std::string_view(reinterpret_cast<const char*>(image->bytes.data()), image->bytes.size()));
    // Each later format is tried only while the message is empty, so the first failure is the one
    // printed.
    if (message.empty())
      message =
          WriteAnsiArt(image->bytes, image->rows, name, dir / (name + ".ans"), std::time(nullptr));
    if (message.empty()) message = WritePng(image->bytes, image->rows, dir / (name + ".png"));
    if (!message.empty()) {
      std::cerr << "applyform: " << message << "\n";
      return ExitOutputFailed;
    }
  }
  return 0;
}

}  // namespace applyform
