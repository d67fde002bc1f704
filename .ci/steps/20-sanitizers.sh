#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the "asan" preset). Every report fails the step: the sanitizers write each report to a
# file of its own, and any such file, or a failed test, is a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh sanitizers
jobs=$(nproc)

# The preset builds with warnings as errors, but for GCC's maybe-uninitialized: under the
# sanitizers it reports uses inside libstdc++'s regex that are not there.
cmake --preset asan
cmake --build --preset asan -j "$jobs"

# The sanitizer options are the preset's (CMakePresets.json, tests/sanitizers/asan.options);
# this run only adds where the reports go.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export SANITIZER_LOG_ASAN=":log_path=$logs/asan"
export SANITIZER_LOG_UBSAN=":log_path=$logs/ubsan"

status=0
ctest --preset asan -j "$jobs" --no-tests=error || status=1
shopt -s nullglob
reports=("$logs"/*)
if [ ${#reports[@]} -gt 0 ]; then
  echo "sanitizer reports:" >&2
  for report in "${reports[@]}"; do
    echo "== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
