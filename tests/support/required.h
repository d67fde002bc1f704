// What a test needs from the machine it runs on (a program such as Xvfb, a tmpfs mount):
// outside CI a test whose need is missing is skipped with the reason; under CI=true it
// fails, since a run there must not pass with a part of the suite left out.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace testsupport {

// True when the environment says CI=true (as .ci/run and `make test CI=true` set it).
bool InContinuousIntegration();

// The programs of the list that are not on PATH, separated by ", "; empty when all are.
std::string MissingPrograms(std::initializer_list<std::string_view> programs);

}  // namespace testsupport

// Ends the test unless `missing` (what is lacking, as a phrase) is empty: a skip outside
// CI, a failure under CI=true.
#define TESTSUPPORT_REQUIRE(missing)                                                               \
  do {                                                                                             \
    const std::string testsupportMissing = (missing);                                              \
    if (!testsupportMissing.empty()) {                                                             \
      if (::testsupport::InContinuousIntegration()) {                                              \
        FAIL() << "missing under CI=true: " << testsupportMissing;                                 \
      }                                                                                            \
      GTEST_SKIP() << "missing: " << testsupportMissing << " (scripts/setup.sh test installs it)"; \
    }                                                                                              \
  } while (false)

// The same for programs on PATH: TESTSUPPORT_REQUIRE_PROGRAMS("Xvfb", "xdotool").
#define TESTSUPPORT_REQUIRE_PROGRAMS(...) \
  TESTSUPPORT_REQUIRE(::testsupport::MissingPrograms({__VA_ARGS__}))
