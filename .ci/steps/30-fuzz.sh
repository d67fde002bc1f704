#!/usr/bin/env bash
# A bounded libFuzzer run of each target (the "fuzz" preset, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer): about a minute in all, starting from the seed corpora in
# tests/fuzz/corpus. A crash, a sanitizer report, a broken invariant, a hang or a runaway
# allocation fails the step and prints the input that did it. Longer runs:
# docs/reliability.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh fuzz
seconds=${FUZZ_SECONDS_EACH:-12}

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in terminal_keys door_input key_script image_source applyform comicshow run_deflate; do
  mkdir -p "$work/$target"
  echo "== fuzz_$target for ${seconds} s"
  if ! build-fuzz/fuzz/"fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$target-" \
      "$work/$target" "$PWD/tests/fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
    tail -n 40 "$work/$target.log" >&2
    for artifact in "$work/$target"-*; do
      [ -e "$artifact" ] && { echo "input: $artifact" >&2; od -A x -t x1z "$artifact" | head -n 20 >&2; }
    done
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$work/$target.log" || true
  fi
done
exit "$status"
