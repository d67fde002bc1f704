// What the fuzz targets share: a failed invariant ends the run the way a sanitizer report
// does, so libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace testsupport {

[[noreturn]] inline void InvariantBroken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

}  // namespace testsupport

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::testsupport::InvariantBroken(#condition, __FILE__, __LINE__))
