#include "console/door/drop_file.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <vector>

namespace console {

namespace {

constexpr std::size_t AliasLine = 7;
constexpr std::size_t NodeLine = 11;

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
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

std::optional<int> Number(std::string_view text) {
  text = Trim(text);
  int value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || problem != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<DropFile> ParseDoor32(std::string_view text, std::string& error) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() < 2) {
    error = "the drop file needs the comm type on line 1 and the handle on line 2";
    return std::nullopt;
  }
  const std::optional<int> commType = Number(lines[0]);
  if (!commType || *commType < 0 || *commType > 2) {
    error = "line 1 of the drop file is not a comm type 0, 1 or 2: '" + std::string(lines[0]) + "'";
    return std::nullopt;
  }
  DropFile drop;
  drop.commType = static_cast<DropFile::CommType>(*commType);
  const std::optional<int> handle = Number(lines[1]);
  if (!handle || *handle < 0) {
    error = "line 2 of the drop file is not a handle: '" + std::string(lines[1]) + "'";
    return std::nullopt;
  }
  drop.handle = *handle;
  if (lines.size() >= AliasLine) drop.alias = Trim(lines[AliasLine - 1]);
  if (lines.size() >= NodeLine) drop.node = Trim(lines[NodeLine - 1]);
  return drop;
}

std::optional<DropFile> ReadDoor32File(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the drop file " + path;
    return std::nullopt;
  }
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  std::optional<DropFile> drop = ParseDoor32(text, error);
  if (!drop) error = path + ": " + error;
  return drop;
}

}  // namespace console
