#!/usr/bin/env bash
# Both programs' pages: built with emscripten (make web), then driven in a headless Chromium
# and compared with the native programs run headless with the same keys.
set -euo pipefail
make build web
/usr/bin/python3 tests/web/web_test.py --web-dir build/web --bin-dir build/bin \
  --probe-dir build-web/probe
# The picture's sharp scaling at several sizes, and the blink phases (on the probe page).
/usr/bin/python3 tests/web/scaling_test.py --web-dir build/web --bin-dir build/bin \
  --probe-dir build-web/probe
# The same pages on a phone (Chromium's mobile emulation, touch and an input method's text),
# and the front page.
/usr/bin/python3 tests/web/phone_test.py --web-dir build/web --bin-dir build/bin
