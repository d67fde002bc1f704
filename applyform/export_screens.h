// Files for ANSI art editors and viewers: the stored images, and pictures of the screen.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace applyform {

// Writes NAME.bin, NAME.ans and NAME.png for every image of the catalogue into dir (which
// is created if missing). Returns the exit code: 0; ExitUsage when the folder cannot be made,
// ExitOutputFailed when a file cannot be written, each after a line on standard error.
int ExportScreens(const std::filesystem::path& dir);

// cells: rows * 160 bytes in TextScreen layout. Each returns an error message, empty on
// success.
// The SAUCE record is dated `dated` (seconds since 1970), or SOURCE_DATE_EPOCH where set.
std::string WriteAnsiArt(std::span<const std::uint8_t> cells, int rows, std::string_view title,
                         const std::filesystem::path& path, std::time_t dated);
std::string WritePng(std::span<const std::uint8_t> cells, int rows,
                     const std::filesystem::path& path);

}  // namespace applyform
