"""What the browser tests of the pages share: a server for build/web, a Chromium driven
through Selenium, the native programs run headless to compare with, and readers of their
pictures and sounds. The test scripts set ARGS (web and bin folders) before using it."""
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


# Inner window sizes the pages are looked at in, in CSS pixels, and device pixels to each:
# below the native size, between one and two times it, about twice it (whole factors of 2
# for comicshow and down for applyform), and a screen of twice the density.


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


class BrowserCase(unittest.TestCase):
    """A test class with one Chromium for all its tests and a server for the folder named
    by `served` (an ARGS field); downloads land in a fresh folder."""
    served = "web_dir"

    @classmethod
    def setUpClass(cls):
        cls.server = start_server(getattr(ARGS, cls.served))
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


def run_tests(script_globals, probe=False):
    """A test script's main: its folders from the command line (as absolute paths) into its
    ARGS and these helpers' ARGS, then its tests; other arguments go to unittest."""
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--web-dir", required=True)
    parser.add_argument("--bin-dir", required=True)
    if probe:
        parser.add_argument("--probe-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    for name in ("web_dir", "bin_dir", "probe_dir"):
        if hasattr(ARGS, name):
            setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    script_globals["ARGS"] = ARGS
    unittest.main(module=script_globals["__name__"], argv=[sys.argv[0]] + rest, verbosity=2)
