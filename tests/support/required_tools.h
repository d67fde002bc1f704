// Tools a test runs (Xvfb, openbox, xdotool): a test without them is skipped on a
// developer's machine, and fails under CI=true, where a missing tool is a fault of the setup.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testsupport {

inline bool OnCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace testsupport

// In a test body: skips (under CI fails) it unless every tool named is installed.
#define REQUIRE_TOOLS(...)                                                        \
  for (const char* tool : {__VA_ARGS__}) {                                        \
    if (!testsupport::HaveTool(tool)) {                                           \
      if (testsupport::OnCi()) FAIL() << tool << " is not installed under CI";    \
      GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)"; \
    }                                                                             \
  }
