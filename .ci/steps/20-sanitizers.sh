#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the "asan" preset). Every report fails the step: the sanitizers write each report to a
# file of its own, and any such file, or a failed test, is a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh
jobs=$(nproc)

cmake --preset asan
cmake --build --preset asan -j "$jobs"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
common="strict_string_checks=1:detect_stack_use_after_return=1:log_path=$logs/asan"
export ASAN_OPTIONS="detect_leaks=1:$common"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
# SDL unloads its GL and X11 modules before the leak check runs, leaving their allocations
# without a name to suppress them by: the windowed comicshow is checked for memory errors
# and undefined behaviour, not leaks. Every other program and test is leak-checked.
export WINDOW_ASAN_OPTIONS="detect_leaks=0:$common"

status=0
ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1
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
