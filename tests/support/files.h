// Files and folders for the tests: an empty folder of a test's own, and whole files read and
// written as bytes or lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Each test runs in an empty directory of its own as the current directory; it goes with
// everything in it (permissions a test took away given back first) when the test ends.
class InTempDirectory : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& Dir() const { return dir_; }
  // The names of the directory's entries, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

// A fresh, empty directory named `name` under a folder of this test process's own, for tests
// that share one across a suite (the folder stays until the process ends).
std::filesystem::path ScratchDirectory(const std::string& name);

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::vector<std::string> ReadLines(const std::filesystem::path& path);

}  // namespace testsupport
