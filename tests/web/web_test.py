#!/usr/bin/python3
"""The pages of both programs in a real headless Chromium, served over 127.0.0.1.

Each page is compared with what the native program, run headless with the same keys, gives:
applyform's canvas at every cell centre against its --screenshot PNG, its download against
the application file it writes, comicshow's canvas pixel for pixel against its comic.png.

A probe page (tests/web/blink_probe.cpp, built by make web) shows the cursor and a blinking
character, which applyform never waits with, to watch both blink.

Run as: /usr/bin/python3 tests/web/web_test.py --web-dir build/web --bin-dir build/bin \
          --probe-dir build-web/probe
"""

import argparse
import base64
import functools
import http.server
import io
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import required  # noqa: E402

required.require(programs=("/usr/bin/chromium", "/usr/bin/chromedriver"),
                 modules=("PIL", "selenium"))

from PIL import Image  # noqa: E402
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

ARGS = None
# A safety net only: every wait ends as soon as its condition holds.
WAIT_S = 60

# Applyform's text screen as the VGA draws it: 80x25 cells of 9x16 pixels.
CELL_W, CELL_H, COLUMNS, ROWS = 9, 16, 80, 25

# 4-tick tones on the timer's exact timeline: 1193182 Hz counted in 65536s, 44100 samples a
# second. Tone k of a run ends at sample floor(4k * 65536 * 44100 / 1193182) of the run.
TONE_TICKS, TIMER_HZ, TICK_DIVISOR, SAMPLE_RATE = 4, 1193182, 65536, 44100


def read_png(path):
    """(width, height, rgb bytes) of an 8-bit, non-interlaced RGB, RGBA or indexed PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, chunks, palette, idat = 8, {}, None, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            chunks["IHDR"] = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = chunks["IHDR"]
    assert depth == 8 and interlace == 0 and colour in (2, 3, 6), (path, chunks["IHDR"])
    channels = {2: 3, 3: 1, 6: 4}[colour]
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        previous = line
    rgb = bytearray()
    for line in rows:
        if colour == 2:
            rgb += line
        elif colour == 6:
            for x in range(width):
                rgb += line[x * 4:x * 4 + 3]
        else:
            for index in line:
                rgb += palette[index * 3:index * 3 + 3]
    return width, height, bytes(rgb)


def read_wav_samples(path):
    """The 16-bit samples of a PCM WAV file's data chunk."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    at = 12
    while at < len(data):
        kind, length = struct.unpack("<4sI", data[at:at + 8])
        if kind == b"data":
            body = data[at + 8:at + 8 + length]
            return struct.unpack("<%dh" % (len(body) // 2), body)
        at += 8 + length + (length & 1)
    raise AssertionError("no data chunk in " + path)


def sample_digest(samples):
    """The page's SampleDigest of the same samples."""
    digest = 0
    for sample in samples:
        digest = (digest * 31 + (sample & 0xFFFF)) % 2147483647
    return digest


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def start_server(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def open_browser(download_dir, pixel_ratio=1):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1024,800",
                     "--force-device-scale-factor=%g" % pixel_ratio):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {
        "download.default_directory": download_dir,
        "download.prompt_for_download": False,
        "safebrowsing.enabled": False,
    })
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": download_dir})
    return driver


def wait_until(what, condition, timeout_s=WAIT_S):
    """Polls condition() until it returns something true; fails naming `what` otherwise."""
    deadline = time.monotonic() + timeout_s
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def canvas_rgb(driver):
    """The program's picture at its native size, as (width, height, rgb bytes): the page's
    frame canvas, read with getImageData."""
    encoded = driver.execute_script("""
        const canvas = Page.frame;
        const data = Page.frameContext.getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let i = 0; i < data.length; i += 4) {
          text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
        }
        return [canvas.width, canvas.height, btoa(text)];""")
    return encoded[0], encoded[1], base64.b64decode(encoded[2])


def screenshot_rgb(driver):
    """What the browser shows of the page, in device pixels: (width, height, rgb bytes)."""
    image = Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert("RGB")
    return image.width, image.height, image.tobytes()


def pixel(picture, x, y):
    at = (y * picture[0] + x) * 3
    return tuple(picture[2][at:at + 3])


def thin_strokes(picture, region, widths=(1, 2)):
    """The thin strokes of a native picture inside region (x0, y0, x1, y1), one for each
    distinct place across them: [(axis, x, y, width, stroke rgb, ground rgb)]. Axis "x" is a
    stroke `width` pixels wide starting at column x, taken at row y; axis "y" one `width`
    pixels high starting at row y, taken at column x. Two pixels of one ground lie on each
    side, and the stroke runs on one pixel either way along it with the same sides, so
    scaling along it mixes nothing in."""
    x0, y0, x1, y1 = region
    strokes, seen = [], set()
    for axis in ("x", "y"):
        for width in widths:
            for y in range(max(y0, 2), min(y1, picture[1] - 2 - width)):
                for x in range(max(x0, 2), min(x1, picture[0] - 2 - width)):
                    place = x if axis == "x" else y
                    if (axis, width, place) in seen:
                        continue

                    def at(across, along):
                        return pixel(picture, x + across, y + along) if axis == "x" else \
                            pixel(picture, x + along, y + across)

                    stroke, ground = at(0, 0), at(-1, 0)
                    if stroke == ground:
                        continue
                    profile = [ground] * 2 + [stroke] * width + [ground] * 2
                    if all([at(d, along) for d in range(-2, width + 2)] == profile
                           for along in (-1, 0, 1)):
                        seen.add((axis, width, place))
                        strokes.append((axis, x, y, width, stroke, ground))
    return strokes


def stroke_profile(shot, rect, native_size, stroke):
    """How much of the stroke's colour each screen pixel across a thin stroke of the native
    picture holds, 0 (its ground) to 1, on the screen row or column through the stroke's
    middle. rect is where the picture lies in the screenshot, in device pixels."""
    axis, x, y, width, colour, ground = stroke
    left, top, shown_width, shown_height = rect
    if axis == "x":
        scale, start, place = shown_width / native_size[0], left, x
        other = int(top + (y + 0.5) * shown_height / native_size[1])
    else:
        scale, start, place = shown_height / native_size[1], top, y
        other = int(left + (x + 0.5) * shown_width / native_size[0])
    span = sum((c - g) ** 2 for c, g in zip(colour, ground))
    # Screen pixels whose centres lie within 1.5 picture pixels of the stroke can mix only
    # the stroke and its ground.
    low, high = start + (place - 1.5) * scale, start + (place + width + 1.5) * scale
    coverage = []
    for screen in range(int(low), int(high) + 1):
        if low <= screen + 0.5 < high:
            got = pixel(shot, screen, other) if axis == "x" else pixel(shot, other, screen)
            coverage.append(sum((p - g) * (c - g) for p, c, g in zip(got, colour, ground)) / span)
    return coverage


def cell_differences(expected, actual):
    """Cells whose centre pixel differs: [(column, row, expected rgb, actual rgb)]."""
    width = expected[0]
    differences = []
    for row in range(ROWS):
        for column in range(COLUMNS):
            x, y = column * CELL_W + CELL_W // 2, row * CELL_H + CELL_H // 2
            at = (y * width + x) * 3
            want, got = expected[2][at:at + 3], actual[2][at:at + 3]
            if want != got:
                differences.append((column + 1, row + 1, want.hex(), got.hex()))
    return differences


def pixel_differences(expected, actual):
    width = expected[0]
    return [(i // 3 % width, i // 3 // width) for i in range(0, len(expected[2]), 3)
            if expected[2][i:i + 3] != actual[2][i:i + 3]]


# Keys of a run, as (kind, value): ("text", "abc") typed, or ("key", name) with the key
# script's names, which Selenium's Keys names below stand for in the browser.
SELENIUM_KEYS = {"Enter": Keys.ENTER, "Right": Keys.ARROW_RIGHT, "Left": Keys.ARROW_LEFT,
                 "Backspace": Keys.BACKSPACE, "Esc": Keys.ESCAPE, "Down": Keys.ARROW_DOWN}


def key_script(keys):
    tokens = []
    for kind, value in keys:
        if kind == "key":
            tokens.append(value)
        elif kind == "ctrl":
            tokens.append("code:%d" % (ord(value) - ord("a") + 1))
        else:
            tokens.append('"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"')
    return " ".join(tokens)


def type_keys(driver, keys):
    for kind, value in keys:
        if kind == "ctrl":
            ActionChains(driver).key_down(Keys.CONTROL).send_keys(value).key_up(
                Keys.CONTROL).perform()
        else:
            ActionChains(driver).send_keys(SELENIUM_KEYS[value] if kind == "key" else value).perform()


def run_applyform(work_dir, keys, screenshot=None, exit_code=124):
    command = [os.path.join(ARGS.bin_dir, "applyform"), "--headless", "--keys", key_script(keys)]
    if screenshot:
        command += ["--screenshot", screenshot]
    result = subprocess.run(command, cwd=work_dir, capture_output=True, timeout=WAIT_S)
    # A script that runs out at the menu ends the headless run there with 124.
    assert result.returncode == exit_code, (command, result.returncode, result.stderr)


def expect_cells(test, driver, work_dir, what, keys, exit_code=124):
    """Waits until the page's canvas shows, at every cell centre, the native screenshot after
    the same keys."""
    png = os.path.join(work_dir, "".join(c if c.isalnum() else "_" for c in what) + ".png")
    run_applyform(work_dir, keys, png, exit_code)
    expected = read_png(png)
    test.assertEqual(expected[:2], (COLUMNS * CELL_W, ROWS * CELL_H))
    last = []

    def same():
        actual = canvas_rgb(driver)
        test.assertEqual(actual[:2], expected[:2], "canvas size")
        last[:] = cell_differences(expected, actual)
        return not last

    try:
        wait_until(what, same)
    except AssertionError:
        test.fail("%s: %d cells differ, first (column, row, want, got): %s" %
                  (what, len(last), last[:5]))


# One application: each answer typed, a slip put right with Backspace, an arrow key inside a
# field (which the form takes as two characters, 0 and the scan code), an empty answer, a
# letter beyond ASCII that must arrive as its code page 437 code, and Ctrl-G, code 7, which
# the field echoes as the bell.
ANSWERS = [
    [("text", "Dark Avenger")], [("text", "Jo Blo\u00e9")], [("text", "23")],
    [("text", "+1 555 0100")], [("text", "Springfield")], [("text", "Ohio")],
    [("text", "USA")], [("text", "SPR/OH")], [("text", "iCE, ACiD")],
    [("text", "jo@example.org")], [("text", "e-mail, please")], [("text", "The Hideoux"),
    ("key", "Backspace"), ("text", "t")], [("text", "2400/14400")], [("text", "555-0199")],
    [("text", "FrontDoor")], [("text", "yes")], [("text", "540")], [("text", "99")],
    [("text", "2 yrs")], [("text", "art")], [("text", "none")], [],
    [("text", "x"), ("key", "Left"), ("text", "y")], [("text", "Fi"), ("ctrl", "g"), ("text", "do")], [("text", "10")],
    [("text", "I draw ANSI art and run a two-node board.")], [("text", "Echo areas: art, \"news\".")],
    [("text", "Back\\slash")], [("text", "")], [("text", "The end.")], [("text", "JOB")],
]
FORM_KEYS = [("key", "Enter")] + [key for answer in ANSWERS for key in answer + [("key", "Enter")]]


class WebPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = start_server(ARGS.web_dir)
        cls.base = "http://127.0.0.1:%d/" % cls.server.server_address[1]
        cls.temp = tempfile.TemporaryDirectory()
        cls.downloads = os.path.join(cls.temp.name, "downloads")
        os.mkdir(cls.downloads)
        cls.driver = open_browser(cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.temp.cleanup()

    def work_dir(self, name):
        path = os.path.join(self.temp.name, name)
        os.makedirs(path, exist_ok=True)
        return path

    def expect_cells(self, what, keys, exit_code=124):
        expect_cells(self, self.driver, self.work_dir("shots"), what, keys, exit_code)

    def test_applyform_menu_move_and_document_match_the_native_screens(self):
        self.driver.get(self.base + "applyform.html")
        self.expect_cells("menu", [])
        type_keys(self.driver, [("key", "Right")])
        self.expect_cells("menu after Right", [("key", "Right")])
        type_keys(self.driver, [("key", "Enter")])
        self.expect_cells("Areas document", [("key", "Right"), ("key", "Enter")])
        type_keys(self.driver, [("key", "Down"), ("key", "Down")])
        self.expect_cells("Areas document two lines down",
                          [("key", "Right"), ("key", "Enter"), ("key", "Down"), ("key", "Down")])

    def test_applyform_quit_shows_the_exit_screen_and_ends_the_program(self):
        self.driver.get(self.base + "applyform.html")
        self.expect_cells("menu before Quit", [])
        type_keys(self.driver, [("key", "Left"), ("key", "Enter")])
        self.expect_cells("exit screen", [("key", "Left"), ("key", "Enter")], exit_code=0)
        wait_until("the end of the program", lambda: self.driver.execute_script(
            "return Page.ended && Page.exitCode === 0;"))

    def test_applyform_ctrl_break_ends_the_program_as_natively(self):
        self.driver.get(self.base + "applyform.html")
        self.expect_cells("menu before Ctrl-Break", [])
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys(Keys.PAUSE).key_up(
            Keys.CONTROL).perform()
        self.expect_cells("after Ctrl-Break", [("key", "Ctrl-Break")], exit_code=255)
        wait_until("the end of the program", lambda: self.driver.execute_script(
            "return Page.ended && Page.exitCode === 255;"))

    def test_both_pages_run_from_a_file_url_too(self):
        self.driver.get("file://" + os.path.join(ARGS.web_dir, "applyform.html"))
        self.expect_cells("menu from file://", [])
        self.driver.get("file://" + os.path.join(ARGS.web_dir, "comicshow.html"))
        wait_until("the title card from file://", lambda: self.driver.execute_script(
            "return Page.scheduled.length >= 1;"))

    def test_applyform_form_gives_the_native_application_file_as_a_download(self):
        native_dir = self.work_dir("native")
        run_applyform(native_dir, FORM_KEYS)
        with open(os.path.join(native_dir, "JOB-vnt!.app"), "rb") as f:
            native = f.read()
        # The fixture does hold what it claims: code page 437, the bell, an arrow key's halves.
        for typed in (b"Jo Blo\x82", b"Fi\x07do", b"x\x00Ky"):
            self.assertIn(typed, native)

        self.driver.get(self.base + "applyform.html")
        self.expect_cells("menu before the form", [])
        type_keys(self.driver, FORM_KEYS)
        path = os.path.join(self.downloads, "JOB-vnt!.app")
        wait_until("the download of JOB-vnt!.app", lambda: os.path.exists(path) and
                   os.path.getsize(path) == len(native))
        with open(path, "rb") as f:
            downloaded = f.read()
        self.assertEqual(downloaded, native)
        self.assertEqual(self.driver.execute_script("return Page.bells;"), 1)
        link = self.driver.execute_script(
            "const a = document.querySelector('#download a'); return a && a.download;")
        self.assertEqual(link, "JOB-vnt!.app")
        # And the program is back at the menu, as the native one is after the form.
        self.expect_cells("menu after the form", FORM_KEYS)

    def test_comicshow_plays_to_the_prompt_on_a_key_and_shows_the_native_comic(self):
        record = self.work_dir("comic")
        # Three tones in the loop, as the page is given at least three before its key.
        result = subprocess.run([os.path.join(ARGS.bin_dir, "comicshow"), "--headless",
                                 "--record", record, "--tones", "3"],
                                capture_output=True, timeout=WAIT_S)
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = read_png(os.path.join(record, "comic.png"))
        title = read_png(os.path.join(record, "title.png"))

        self.driver.get(self.base + "comicshow.html")
        wait_until("the title card", lambda: not pixel_differences(title, canvas_rgb(self.driver)))
        # Let the tone loop play a few tones before the key ends it.
        wait_until("three tones", lambda: self.driver.execute_script(
            "return Page.scheduled.length >= 3;"))
        # No sound before a gesture: the tones so far were played on the page's clock only.
        self.assertIsNone(self.driver.execute_script("return Page.audio;"))
        type_keys(self.driver, [("text", " ")])
        last = []

        def same():
            last[:] = pixel_differences(expected, canvas_rgb(self.driver))
            return not last

        try:
            wait_until("the comic at the prompt", same)
        except AssertionError:
            self.fail("%d pixels differ from comic.png, first: %s" % (len(last), last[:5]))

        # The tones were handed to the speaker back to back on the timer's tick timeline,
        # each the same samples as the native speaker's from the start of the loop.
        scheduled = self.driver.execute_script("return Page.scheduled;")
        loop = scheduled[:3]
        native = read_wav_samples(os.path.join(record, "show.wav"))
        start = loop[0][0]
        for k, (tone_start, count, digest) in enumerate(loop, 1):
            end = start + TONE_TICKS * k * TICK_DIVISOR * SAMPLE_RATE // TIMER_HZ
            self.assertEqual(tone_start + count, end, "tone %d of the loop: %s" % (k, loop))
            if k > 1:
                self.assertEqual(tone_start, loop[k - 2][0] + loop[k - 2][1])
            self.assertEqual(digest, sample_digest(native[tone_start - start:end - start]),
                             "samples of tone %d" % k)
        # The key started the sound: the starfield's tones went to the audio device, which
        # rests (suspended) while the show waits at the prompt with the speaker quiet.
        self.assertEqual(self.driver.execute_script("return Page.audio.sampleRate;"), SAMPLE_RATE)
        self.assertGreater(self.driver.execute_script("return Page.queuedOnDevice;"), 0)
        wait_until("the speaker to rest at the prompt", lambda: self.driver.execute_script(
            "return Page.audioResting && Page.audio.state === 'suspended';"))
        # Enter at the prompt ends the show.
        type_keys(self.driver, [("key", "Enter")])
        wait_until("the end of the show", lambda: self.driver.execute_script(
            "return Page.ended && Page.exitCode === 0;"))


# Inner window sizes the pages are looked at in, in CSS pixels, and device pixels to each:
# below the native size, between one and two times it, about twice it (whole factors of 2
# for comicshow and down for applyform), and a screen of twice the density.
WINDOW_SIZES = [(640, 480, 1), (1000, 750, 1), (1920, 1080, 1), (1000, 750, 2)]


def after_a_frame(driver, script):
    """Runs script once the page has rendered a frame: a change of window size or pixel
    density reaches the page's listeners with the frame that follows it."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        requestAnimationFrame(() => requestAnimationFrame(() => done((() => {%s})())));"""
                                       % script)


def set_inner_size(driver, width, height):
    """Sizes the browser window so that the page gets width x height CSS pixels, then waits
    until the page has fitted its picture to them."""
    driver.set_window_size(width, height)
    inner = driver.execute_script("return [innerWidth, innerHeight];")
    if inner != [width, height]:
        driver.set_window_size(2 * width - inner[0], 2 * height - inner[1])
    wait_until("the page fitted to %dx%d" % (width, height), lambda: after_a_frame(
        driver, "return Boolean(Page.fittedFor) && Page.fittedFor[0] === %d && "
        "Page.fittedFor[1] === %d;" % (width, height)))


def shown_picture(driver):
    """A screenshot once the page has drawn its last fit, and where the picture lies in it:
    (screenshot, (left, top, width, height) in device pixels, backing store size)."""
    after_a_frame(driver, "")
    shot = screenshot_rgb(driver)
    rect, backing = driver.execute_script("""
        const r = Page.canvas.getBoundingClientRect(), d = devicePixelRatio;
        return [[r.left * d, r.top * d, r.width * d, r.height * d],
                [Page.canvas.width, Page.canvas.height]];""")
    return shot, rect, backing


def side_place(driver):
    """Where the controls and the help lie, (left, top, width, height) in device pixels, and
    whether the page put them beside the picture rather than under it."""
    return driver.execute_script("""
        const r = document.getElementById('side').getBoundingClientRect(), d = devicePixelRatio;
        return [[r.left * d, r.top * d, r.width * d, r.height * d],
                document.getElementById('stage').classList.contains('beside')];""")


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


class CursorBlink(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = start_server(ARGS.probe_dir)
        cls.temp = tempfile.TemporaryDirectory()
        cls.driver = open_browser(cls.temp.name)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.temp.cleanup()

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


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--web-dir", required=True)
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--probe-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.web_dir = os.path.abspath(ARGS.web_dir)
    ARGS.bin_dir = os.path.abspath(ARGS.bin_dir)
    ARGS.probe_dir = os.path.abspath(ARGS.probe_dir)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
