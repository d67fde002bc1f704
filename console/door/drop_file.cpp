/*
 * Turns a board's drop file into a DropFile in two stages: ReadDropFile gets the bytes from the
 * disk, then ParseDropFile splits them into lines and picks a parser by the first one. The lines
 * are views into the text, which must therefore outlive the parsing; the DropFile holds only
 * numbers and flags. A failure comes back as an empty optional with a message in error, before
 * which ReadDropFile puts the file's name. A time figure that cannot be used means no limit and
 * does not refuse the file.
 */
#include "console/door/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "console/cp437.h"

namespace console {

namespace {

// DOOR32.SYS
constexpr std::size_t MinutesLeftLine = 9;
// These constants count lines from 1, so the code subtracts 1 to index the vector.
constexpr std::size_t EmulationLine = 10;
// DOOR.SYS
constexpr std::size_t SecondsLeftLine = 18;
constexpr std::size_t DoorSysMinutesLeftLine = 19;
// The last line ParseDoorSys reads, hence also the fewest lines it accepts.
constexpr std::size_t GraphicsLine = 20;

// Splits at LF and drops one CR before it. Blank lines in between are kept, since fields are found
// by line number; a final line end adds no extra line, so "2\r\n5\r\n" gives "2" and "5".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The whole trimmed text must be one decimal integer that fits: " 42 " gives 42, while "42 min",
// "+5" and an overflowing figure give nothing. Negative numbers pass, so callers check the range
// themselves.
std::optional<std::int64_t> Number(std::string_view text) {
  text = Trim(text);
  std::int64_t value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || problem != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A line of the file as a message shows it: quoted, controls escaped.
std::string Quote(std::string_view line) {
  return "'" + EscapedForMessage(line) + "'";
}

// Minutes or seconds left as a board writes them; nonsense (or none) is no limit.
std::optional<std::int64_t> SecondsFrom(const std::vector<std::string_view>& lines,
                                        std::size_t line, std::int64_t secondsPerUnit) {
  if (lines.size() < line) return std::nullopt;
  const std::optional<std::int64_t> value = Number(lines[line - 1]);
  // A day at most: a larger figure is a board's way of saying "no limit".
  if (!value || *value < 0 || *value > 24 * 3600 / secondsPerUnit) return std::nullopt;
  // With 60 seconds per unit the limit is 1440, so the product is at most 86400. Zero passes as a
  // real value, no time left, which differs from nothing.
  return *value * secondsPerUnit;
}

// "COM0:" ... "COM99:", the colon optional: the first line of a DOOR.SYS.
bool IsComPort(std::string_view line) {
  line = Trim(line);
  if (line.ends_with(':')) line.remove_suffix(1);
  // "COM" and one or two digits, in capitals: "COM1" and "COM12" pass, "COM" and "COM100" do not.
  if (line.size() < 4 || line.size() > 5 || !line.starts_with("COM")) return false;
  for (char c : line.substr(3)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Leaves commType and handle at their defaults, Local and -1.
std::optional<DropFile> ParseDoorSys(const std::vector<std::string_view>& lines,
                                     std::string& error) {
  if (lines.size() < GraphicsLine) {
    error = "a DOOR.SYS needs at least " + std::to_string(GraphicsLine) + " lines, this one has " +
            std::to_string(lines.size());
    return std::nullopt;
  }
  DropFile drop;  // the port, local or serial, is standard input and output to a door
  drop.secondsLeft = SecondsFrom(lines, SecondsLeftLine, 1);
  if (!drop.secondsLeft) drop.secondsLeft = SecondsFrom(lines, DoorSysMinutesLeftLine, 60);
  drop.asciiOnly = Trim(lines[GraphicsLine - 1]) == "NG";
  return drop;
}

std::optional<DropFile> ParseDoor32(const std::vector<std::string_view>& lines,
                                    std::string& error) {
  const std::optional<std::int64_t> commType = Number(lines[0]);
  if (!commType || *commType < 0 || *commType > 2) {
    error =
        "line 1 of the drop file is neither a DOOR32.SYS comm type 0, 1 or 2 nor a "
        "DOOR.SYS port COM0: to COM99: " +
        Quote(lines[0]);
    return std::nullopt;
  }
  if (lines.size() < 2) {
    error = "the drop file needs the comm type on line 1 and the handle on line 2";
    return std::nullopt;
  }
  DropFile drop;
  // The check for 0 to 2 above keeps this cast on a declared enumerator.
  drop.commType = static_cast<DropFile::CommType>(*commType);
  const std::optional<std::int64_t> handle = Number(lines[1]);
  // The shift binds before the comparison, so the highest handle accepted is 1048576, which fits
  // the int it is cast to.
  if (!handle || *handle < 0 || *handle > 1 << 20) {
    error = "line 2 of the drop file is not a handle: " + Quote(lines[1]);
    return std::nullopt;
  }
  drop.handle = static_cast<int>(*handle);
  drop.secondsLeft = SecondsFrom(lines, MinutesLeftLine, 60);
  // A missing or unreadable emulation line compares unequal to 0, so ANSI is assumed.
  drop.asciiOnly =
      lines.size() >= EmulationLine && Number(lines[EmulationLine - 1]) == std::int64_t{0};
  return drop;
}

}  // namespace

std::optional<DropFile> ParseDropFile(std::string_view text, std::string& error) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty()) {
    error = "the drop file is empty";
    return std::nullopt;
  }
  if (IsComPort(lines[0])) return ParseDoorSys(lines, error);
  return ParseDoor32(lines, error);
}

std::optional<DropFile> ReadDropFile(const std::string& path, std::string& error) {
  const std::string name = EscapedForMessage(path, 200);
  auto fail = [&](const std::string& why) {
    error = "cannot read the drop file " + name + ": " + why;
    return std::nullopt;
  };
  // O_NONBLOCK: a FIFO opens at once (and is refused below) instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat status {};
  std::string text;
  std::string problem;
  // From here failures are noted in problem instead of returned, so that each path reaches the
  // close below, and errno's text is taken before close can change it.
  if (::fstat(fd, &status) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    problem = S_ISDIR(status.st_mode) ? "a directory, not a regular file" : "not a regular file";
  } else if (static_cast<std::uint64_t>(status.st_size) > MaxDropFileBytes) {
    problem = "larger than " + std::to_string(MaxDropFileBytes / 1024) + " kB";
  } else {
    // One byte more than allowed tells a file that grew after fstat.
    text.resize(MaxDropFileBytes + 1);
    std::size_t length = 0;
    // A read may bring fewer bytes than asked for, so it repeats until end of file or a full
    // buffer.
    while (length < text.size()) {
      const ssize_t count = ::read(fd, text.data() + length, text.size() - length);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        problem = std::strerror(errno);
        break;
      }
      if (count == 0) break;
      length += static_cast<std::size_t>(count);
    }
    text.resize(length);
    if (problem.empty() && length > MaxDropFileBytes) {
      problem = "larger than " + std::to_string(MaxDropFileBytes / 1024) + " kB";
    }
  }
  ::close(fd);
  if (!problem.empty()) return fail(problem);
  std::optional<DropFile> drop = ParseDropFile(text, error);
  if (!drop) error = name + ": " + error;
  return drop;
}

}  // namespace console
