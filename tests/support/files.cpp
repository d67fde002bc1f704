/*
 * Gives tests their files and folders. InTempDirectory makes a unique directory in SetUp and moves
 * the whole process into it, so relative paths in a test land there, and TearDown steps back out
 * before deleting it. ScratchDirectory leaves the current directory alone, and the remaining
 * functions move whole files in and out of memory.
 */
#include "tests/support/files.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace testsupport {

namespace fs = std::filesystem;

void InTempDirectory::SetUp() {
  previous_ = fs::current_path();
  std::string pattern = (fs::temp_directory_path() / "vantornet-test-XXXXXX").string();
  // mkdtemp replaces the X's in pattern itself, so dir_ can be set only afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  fs::current_path(dir_);
}

void InTempDirectory::TearDown() {
  fs::current_path(previous_);
  std::error_code ignored;
  // Tests take write permission away; give it back so that everything can go.
  for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(dir_, ignored);
}

std::vector<std::string> InTempDirectory::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path ScratchDirectory(const std::string& name) {
  // The process id keeps test programs running at the same time out of each other's folders.
  const fs::path path =
      fs::temp_directory_path() / ("vantornet-test-" + std::to_string(::getpid())) / name;
  // A second call with the same name empties the directory.
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testsupport
