#!/usr/bin/python3
"""The pages' picture in a real headless Chromium: sharp scaling at several window sizes
and pixel ratios, and the cursor's and blinking characters' phases.

Run as: /usr/bin/python3 tests/web/scaling_test.py --web-dir build/web --bin-dir build/bin \
          --probe-dir build-web/probe
"""

import os
import subprocess
import tempfile
import unittest

import pages
from pages import (  # noqa: E402
    CELL_H,
    CELL_W,
    COLUMNS,
    WAIT_S,
    canvas_rgb,
    cell_differences,
    open_browser,
    pixel_differences,
    read_png,
    run_applyform,
    set_inner_size,
    shown_picture,
    side_place,
    start_server,
    stroke_profile,
    thin_strokes,
    type_keys,
    wait_until,
)

ARGS = None


WINDOW_SIZES = [(640, 480, 1), (1000, 750, 1), (1920, 1080, 1), (1000, 750, 2)]


def scaling_faults(shot, rect, native_size, strokes):
    """What is wrong with the thin strokes of the native picture as the screenshot shows
    them: a stroke that vanished, one blurred where whole factors alone would keep it solid,
    one whose width on the screen is not its width times the scale, strokes of one width
    shown at different widths."""
    faults = []
    inks = {}
    for stroke in strokes:
        axis, width = stroke[0], stroke[3]
        index = 0 if axis == "x" else 1
        scale = rect[2 + index] / native_size[index]
        # The largest whole factor that fits: enlarged that far, every pixel is a solid block.
        factor = int(rect[2 + index] // native_size[index])
        coverage = stroke_profile(shot, rect, native_size, stroke)
        peak, ink = max(coverage), sum(coverage)
        inks.setdefault((axis, width), []).append((ink, stroke))
        where = "%s stroke %d wide at (%d, %d): %s" % (
            axis, width, stroke[1], stroke[2], ["%.2f" % c for c in coverage])
        if peak < 0.3:
            faults.append("vanished: " + where)
        elif factor >= 2 and peak < 0.9:
            faults.append("blurred at factor %d: %s" % (factor, where))
        if abs(ink - width * scale) > 0.4:
            faults.append("%.2f pixels wide, not %.2f: %s" % (ink, width * scale, where))
    for (axis, width), measured in inks.items():
        narrowest, widest = min(measured), max(measured)
        if widest[0] - narrowest[0] > 0.5:
            faults.append("%s strokes %d wide shown from %.2f to %.2f pixels: %s and %s" % (
                axis, width, narrowest[0], widest[0], narrowest[1][1:3], widest[1][1:3]))
    return faults


class SharpScaling(unittest.TestCase):
    """Both pages at three window sizes, as the browser shows them (its screenshot): the
    picture at 4:3, enlarged by whole factors, then smoothed for the rest only, so every thin
    stroke of the native picture is on the screen and strokes of one width keep one width."""

    @classmethod
    def setUpClass(cls):
        cls.server = start_server(ARGS.web_dir)
        cls.base = "http://127.0.0.1:%d/" % cls.server.server_address[1]
        cls.temp = tempfile.TemporaryDirectory()
        cls.drivers = {}
        for ratio in sorted({size[2] for size in WINDOW_SIZES}):
            cls.drivers[ratio] = open_browser(cls.temp.name, ratio)

    @classmethod
    def tearDownClass(cls):
        for driver in cls.drivers.values():
            driver.quit()
        cls.server.shutdown()
        cls.temp.cleanup()

    def check_sizes(self, native, strokes, show):
        """The page at every window size, in the browser of that size's pixel density;
        show(driver) opens the page and brings it to the native picture."""
        for ratio, driver in self.drivers.items():
            driver.set_window_size(1024, 800)
            show(driver)
            self.assertEqual(driver.execute_script("return devicePixelRatio;"), ratio)
            for css_width, css_height, _ in (size for size in WINDOW_SIZES if size[2] == ratio):
                with self.subTest(window="%dx%d at %g" % (css_width, css_height, ratio)):
                    self.check_size(driver, native, strokes, css_width, css_height, ratio)

    def check_size(self, driver, native, strokes, css_width, css_height, ratio):
        set_inner_size(driver, css_width, css_height)
        width, height = css_width * ratio, css_height * ratio
        last = []

        def sharp():
            shot, rect, backing = shown_picture(driver)
            self.assertEqual(shot[:2], (width, height), "screenshot size")
            self.assertEqual([b % n for b, n in zip(backing, native[:2])], [0, 0],
                             "backing store %s not whole frames" % backing)
            # 4:3, inside the window, filling on one side the room that the controls and the
            # help (#side) leave under or beside it; they are on the screen, clear of it.
            self.assertLessEqual(abs(rect[2] * 3 - rect[3] * 4), 4, rect)
            self.assertTrue(rect[0] >= 0 and rect[1] >= 0 and rect[0] + rect[2] <= width and
                            rect[1] + rect[3] <= height, rect)
            side, beside = side_place(driver)
            room = (width - side[2], height) if beside else (width, height - side[3] - 8 * ratio)
            self.assertTrue(rect[2] >= room[0] - 2 or rect[3] >= room[1] - 2, (rect, side, beside))
            self.assertLessEqual(side[1] + side[3], height + 1, side)
            if beside:
                self.assertGreaterEqual(side[0], rect[0] + rect[2] - 1, (rect, side))
            else:
                self.assertGreaterEqual(side[1], rect[1] + rect[3] - 1, (rect, side))
            last[:] = scaling_faults(shot, rect, native[:2], strokes)
            return not last

        # A fit reaches the screen with a later frame than the page's: look until it has.
        try:
            wait_until("sharp strokes", sharp, timeout_s=10)
        except AssertionError:
            self.fail("%d faults, first: %s" % (len(last), "\n".join(last[:6])))

    def test_applyform_menu_row_glyphs_keep_their_stems_at_any_size(self):
        png = os.path.join(self.temp.name, "menu.png")
        run_applyform(self.temp.name, [], png)
        menu = read_png(png)
        # The menu bar's text: row 1 of the screen. The VGA font's upright stems are mostly two
        # pixels wide, its bars one pixel high.
        strokes = thin_strokes(menu, (0, 0, COLUMNS * CELL_W, CELL_H))
        self.assertGreaterEqual(len([s for s in strokes if s[0] == "x"]), 10, strokes)
        self.assertGreaterEqual(len([s for s in strokes if s[0] == "y" and s[3] == 1]), 3, strokes)

        def show(driver):
            driver.get(self.base + "applyform.html")
            wait_until("the menu", lambda: not cell_differences(menu, canvas_rgb(driver)))

        self.check_sizes(menu, strokes, show)

    def test_comicshow_comic_keeps_its_one_pixel_lines_at_any_size(self):
        record = os.path.join(self.temp.name, "comic")
        result = subprocess.run([os.path.join(ARGS.bin_dir, "comicshow"), "--headless",
                                 "--record", record, "--tones", "3"],
                                capture_output=True, timeout=WAIT_S)
        self.assertEqual(result.returncode, 0, result.stderr)
        comic = read_png(os.path.join(record, "comic.png"))
        strokes = thin_strokes(comic, (0, 0, comic[0], comic[1]), widths=(1,))
        # The stick figure's torso, a one-pixel line down from its head, is one of them.
        torso = [s for s in strokes if s[0] == "x" and 90 <= s[1] <= 130 and 90 <= s[2] <= 200]
        self.assertTrue(torso, [s for s in strokes if s[0] == "x"][:20])

        def show(driver):
            driver.get(self.base + "comicshow.html")
            wait_until("the title card", lambda: driver.execute_script(
                "return Page.firstImageMs !== null;"))
            type_keys(driver, [("text", " ")])
            wait_until("the comic at the prompt",
                       lambda: not pixel_differences(comic, canvas_rgb(driver)))

        self.check_sizes(comic, strokes, show)


# The probe's screen: blue ground, the cursor in the empty cell at column 10 of row 5 (cursor
# shape 0x0506, which the VGA's cursor emulation puts on scan lines 12 and 13 of the 16-line
# cell, as the window does), a blinking yellow full block at column 20 of row 5.
CURSOR_X, BLOCK_X, ROW_Y = 9 * CELL_W + 4, 19 * CELL_W + 4, 4 * CELL_H
YELLOW, BLUE = [0xFF, 0xFF, 0x55], [0x00, 0x00, 0xAA]


class CursorBlink(pages.BrowserCase):
    served = "probe_dir"

    def test_cursor_blinks_at_twice_the_rate_of_blinking_characters(self):
        self.driver.get("http://127.0.0.1:%d/blink_probe.html" % self.server.server_address[1])
        wait_until("the probe's screen", lambda: self.driver.execute_script(
            "return Page.firstImageMs !== null;"))
        # Samples taken in the page every 5 ms for 2 s: the cursor's scan lines 11 to 14 and
        # the block's centre.
        samples = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const context = Page.frameContext;
            const pixel = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3));
            const samples = [];
            const end = performance.now() + 2000;
            const take = () => {
              samples.push([11, 12, 13, 14].map((line) => pixel(%d, %d + line))
                           .concat([pixel(%d, %d + 8)]));
              if (performance.now() < end) setTimeout(take, 5); else done(samples);
            };
            take();""" % (CURSOR_X, ROW_Y, BLOCK_X, ROW_Y))
        cursor_on = []
        block_on = []
        for line11, line12, line13, line14, block in samples:
            # The cursor covers scan lines 12 and 13 only, in the cell's foreground colour.
            self.assertEqual((line11, line14), (BLUE, BLUE))
            self.assertEqual(line12, line13)
            self.assertIn(line12, (YELLOW, BLUE))
            self.assertIn(block, (YELLOW, BLUE))
            cursor_on.append(line12 == YELLOW)
            block_on.append(block == YELLOW)

        def changes(states):
            return sum(1 for a, b in zip(states, states[1:]) if a != b)

        # 2 s hold about 17 halves of the cursor's 229 ms blink and 9 of the block's 457 ms.
        cursor_changes, block_changes = changes(cursor_on), changes(block_on)
        def timeline(states):
            return "".join("#" if on else "." for on in states)

        self.assertGreaterEqual(cursor_changes, 10, timeline(cursor_on))
        self.assertGreaterEqual(block_changes, 4, timeline(block_on))
        self.assertTrue(1.5 <= cursor_changes / block_changes <= 2.6,
                        (cursor_changes, block_changes))
        # Both count the same frames: every change of the block is drawn together with a
        # change of the cursor, the cursor turning on (at each multiple of 16 frames).
        for i in range(len(samples) - 1):
            if block_on[i] != block_on[i + 1]:
                self.assertEqual((cursor_on[i], cursor_on[i + 1]), (False, True), i)


if __name__ == "__main__":
    pages.run_tests(globals(), probe=True)
