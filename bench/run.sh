#!/usr/bin/env bash
# Runs every benchmark program of a build: bench/run.sh BUILD_DIR (what `make bench` calls).
set -euo pipefail
build="${1:-build}"
shopt -s nullglob
programs=("$build"/bin/bench_*)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench: no bench_* programs in $build/bin; build first" >&2
  exit 1
fi
for program in "${programs[@]}"; do
  echo "== $(basename "$program")"
  "$program"
done
