#!/bin/sh
# Drives comicshow in a real window on the X server this runs under: a key to
# leave the tone loop, then Enter once the comic's prompt is up. As third
# argument, "close CLOSER" closes the window with the program CLOSER during the
# tone loop instead, and "signal NAME" sends the show that signal there.
# Usage: window_smoke.sh BINARY DIR [play | close CLOSER | signal NAME]
# Writes DIR/trace.txt, DIR/audio.raw, DIR/stderr.txt and DIR/exit_code.txt.
set -u
binary=$1
dir=$2
mode=${3:-play}
# A sanitized build may ask for other sanitizer settings for the windowed program.
if [ -n "${WINDOW_ASAN_OPTIONS:-}" ]; then
  ASAN_OPTIONS=$WINDOW_ASAN_OPTIONS
  export ASAN_OPTIONS
fi
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.raw" "$binary" --trace "$dir/trace.txt" \
  2>"$dir/stderr.txt" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vantornet comic show$' | head -n 1)
if [ -z "$window" ]; then
  echo "no comicshow window appeared" >&2
  kill "$pid" 2>/dev/null
  exit 90
fi
xdotool windowfocus --sync "$window" 2>/dev/null
if [ "$mode" != play ]; then
  sleep 1
  if [ "$mode" = close ]; then "$4" "$window"; else kill -s "$4" "$pid"; fi
  wait "$pid"
  echo "$?" >"$dir/exit_code.txt"
  exit 0
fi
# Let the loop play a few tones before the key.
sleep 0.5
xdotool key --clearmodifiers Right
i=0
while ! grep -q "screen comic" "$dir/trace.txt" 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -gt 200 ]; then
    echo "the comic screen never came" >&2
    kill "$pid" 2>/dev/null
    exit 91
  fi
  sleep 0.1
done
sleep 0.3
xdotool key --clearmodifiers Return
wait "$pid"
echo "$?" >"$dir/exit_code.txt"
