#!/usr/bin/env bash
# make run / make run-window: applyform started in RUN_DIR, so that the checkout stays clean.
# However the run ends, each application file it wrote is named; Ctrl-Break's exit code (255:
# Ctrl-C, or the window closed) is told as the program's end, not as a failure of make's.
#   scripts/run-applyform.sh PROGRAM RUN_DIR [OPTION...]
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: $0 PROGRAM RUN_DIR [OPTION...]" >&2; exit 2; }
program=$(realpath "$1")
run_dir=$2
shift 2
mkdir -p "$run_dir" || exit 1

# Each application file with its inode, size and time to the nanosecond: a file that is new,
# or whose line changed, was written by this run (a time stamp could not tell a file written
# within the file system's clock tick).
snapshot() {
  (cd "$run_dir" && find . -maxdepth 1 -name '*-vnt!.app' -printf '%f %i %s %T@\n' | LC_ALL=C sort)
}
before=$(snapshot)

status=0
(cd "$run_dir" && exec "$program" "$@") || status=$?

LC_ALL=C comm -13 <(echo "$before") <(snapshot) | while read -r name _; do
  echo "applyform wrote $run_dir/$name"
done
case $status in
  0) ;;
  255) echo "applyform ended with Ctrl-Break" ;;
  *) echo "applyform ended with exit status $status (see applyform --help)"; exit "$status" ;;
esac
