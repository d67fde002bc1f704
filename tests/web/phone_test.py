#!/usr/bin/python3
"""Both pages on a phone, and the front page, in a real headless Chromium.

The phone is Chromium's mobile emulation: 390x844 CSS pixels at pixel ratio 3 with touch (and
360x640, and 844x390 turned sideways). Taps are touch events sent through the DevTools
protocol; text comes as an input method delivers it, Input.insertText, with no key events.
As in web_test.py (with the helpers of pages.py), each page is compared with the native
program run headless with the same keys. On the desktop: a physical keyboard with the
on-screen keys showing, and Alt+Enter.

Run as: /usr/bin/python3 tests/web/phone_test.py --web-dir build/web --bin-dir build/bin
"""

import os

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import pages

ARGS = None
PHONE = (390, 844)
PHONE_SIZES = [(390, 844), (360, 640), (844, 390)]
VIEWPORT = "width=device-width, initial-scale=1"
# The on-screen keys of each page, by their aria-label.
PAGE_KEYS = {
    "applyform": ["Left", "Right", "Up", "Down", "PgUp", "PgDn", "Home", "End", "Esc", "Enter",
                  "Backspace"],
    "comicshow": ["Enter", "Backspace"],
}

# The application of web_test.py as a phone gives it: the same answers, with the on-screen
# Backspace and Left among them, but no Ctrl-G (a phone has no Ctrl key): in its place a
# character without a code page 437 code, which rings the bell and types nothing. "nocode"
# is sent to the page only. One answer is composed first, as a phone's keyboard composes a
# word (underlined, not final) before it commits it, and ends with a line break typed into
# the entry rather than a tap on Enter.
PHONE_ANSWERS = [answer if ("ctrl", "g") not in answer else
                 [("text", "Fi"), ("nocode", "\u20ac"), ("text", "do")]
                 for answer in pages.ANSWERS]
COMPOSED_ANSWER = 4


def emulate_phone(driver, width, height):
    portrait = height > width
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 3, "mobile": True,
        "screenOrientation": {"type": "portraitPrimary" if portrait else "landscapePrimary",
                              "angle": 0 if portrait else 90}})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                           {"enabled": True, "maxTouchPoints": 5})


def tap_at(driver, x, y):
    driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                           {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def tap(driver, selector):
    """A tap on the middle of the element, which must be on the screen."""
    x, y, visible = driver.execute_script("""
        const r = document.querySelector(arguments[0]).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2,
                r.width > 0 && r.top >= 0 && r.bottom <= innerHeight];""", selector)
    assert visible, "not on the screen: " + selector
    tap_at(driver, x, y)


def tap_key(driver, name):
    tap(driver, '#keys button[aria-label="%s"]' % name)


def insert_text(driver, text):
    driver.execute_cdp_cmd("Input.insertText", {"text": text})


def compose(driver, text):
    """The word as an input method shows it while composing; Input.insertText commits it."""
    driver.execute_cdp_cmd("Input.imeSetComposition",
                           {"text": text, "selectionStart": len(text), "selectionEnd": len(text)})


def layout_faults(driver, program):
    """What keeps the page from fitting the screen: sideways scrolling, anything past the
    right edge, a picture not filling the width (portrait) or the height (landscape), on-screen
    keys missing, off the first screen, smaller than a thumb or not real buttons."""
    return driver.execute_script("""
        const faults = [], width = innerWidth, height = innerHeight;
        if (document.documentElement.scrollWidth > width) {
          faults.push('scrolls sideways: ' + document.documentElement.scrollWidth);
        }
        for (const element of document.querySelectorAll('body *')) {
          const r = element.getBoundingClientRect();
          if (r.width > 0 && r.right > width + 0.5) {
            faults.push('past the edge: ' + element.tagName + '#' + element.id + ' ' + r.right);
          }
        }
        const picture = Page.canvas.getBoundingClientRect();
        if (picture.left < 0 || picture.top < 0 || picture.bottom > height) {
          faults.push('picture off the screen: ' + JSON.stringify(picture));
        }
        if (height > width ? picture.width < width - 0.5 : picture.height < height - 0.5) {
          faults.push('picture does not fill the screen: ' + JSON.stringify(picture));
        }
        const labels = [];
        for (const key of document.querySelectorAll('#keys > *')) {
          const r = key.getBoundingClientRect();
          labels.push(key.getAttribute('aria-label'));
          if (key.tagName !== 'BUTTON') faults.push('not a button: ' + key.outerHTML);
          if (r.width < 44 || r.height < 44) faults.push('too small: ' + labels.at(-1));
          if (r.top < 0 || r.bottom > height || r.left < 0 || r.right > width) {
            faults.push('off the first screen: ' + labels.at(-1) + ' ' + JSON.stringify(r));
          }
          const overlap = Math.min(r.bottom, picture.bottom) - Math.max(r.top, picture.top) > 0 &&
                          Math.min(r.right, picture.right) - Math.max(r.left, picture.left) > 0;
          if (overlap) faults.push('over the picture: ' + labels.at(-1));
        }
        if (labels.slice().sort().join() !== arguments[0].slice().sort().join()) {
          faults.push('keys: ' + labels.join());
        }
        for (const id of ['keys-toggle', 'type', 'full-screen']) {
          const r = document.getElementById(id).getBoundingClientRect();
          if (r.width < 44 || r.height < 44 || r.bottom > height) faults.push('control: ' + id);
        }
        return faults;""", PAGE_KEYS[program])


def quit_keeps_the_picture_still(test, driver, base, work_dir):
    """Quit! ends applyform with a message in the status line: in a window whose picture fills
    the room above the controls, the picture must not move and no scroll bar may come."""
    driver.get(base + "applyform.html")
    pages.expect_cells(test, driver, work_dir, "menu before the status line", [])
    where = ("const r = Page.canvas.getBoundingClientRect(); return [r.left, r.top, r.width, "
             "r.height, document.documentElement.scrollHeight <= innerHeight, "
             "document.getElementById('status').textContent];")
    before = driver.execute_script(where)
    test.assertEqual(before[4:], [True, ""])
    pages.type_keys(driver, [("key", "Left"), ("key", "Enter")])
    pages.wait_until("the end of the program", lambda: driver.execute_script(
        "return Page.ended && Page.exitCode === 0;"))
    after = driver.execute_script(where)
    test.assertTrue(after[5], "no status")
    test.assertEqual(after[:5], before[:5])


class Phone(pages.BrowserCase):
    def setUp(self):
        emulate_phone(self.driver, *PHONE)

    def work_dir(self, name):
        path = os.path.join(self.temp.name, name)
        os.makedirs(path, exist_ok=True)
        return path

    def expect_cells(self, what, keys, exit_code=124):
        pages.expect_cells(self, self.driver, self.work_dir("shots"), what, keys, exit_code)

    def test_both_pages_fit_a_phone_upright_and_sideways(self):
        for width, height in PHONE_SIZES:
            emulate_phone(self.driver, width, height)
            for program in PAGE_KEYS:
                with self.subTest(page=program, screen="%dx%d" % (width, height)):
                    self.driver.get(self.base + program + ".html")
                    pages.wait_until("the first screen", lambda: self.driver.execute_script(
                        "return Page.firstImageMs !== null;"))
                    viewport = self.driver.execute_script(
                        "return document.querySelector('meta[name=viewport]').content;")
                    self.assertEqual(viewport, VIEWPORT)
                    # Without the viewport a phone lays the page out 980 pixels wide.
                    self.assertEqual(self.driver.execute_script("return innerWidth;"), width)
                    pages.wait_until("the page fitted", lambda: pages.after_a_frame(
                        self.driver, "return Page.fittedFor[0] === %d;" % width))
                    self.assertEqual(layout_faults(self.driver, program), [])

    def test_tap_on_right_moves_the_highlight_as_the_right_key_does(self):
        self.driver.get(self.base + "applyform.html")
        self.expect_cells("phone menu", [])
        tap_key(self.driver, "Right")
        self.expect_cells("phone menu after a tap on Right", [("key", "Right")])
        # A tap on the picture is no key at the menu (it lets the bell sound: the device is
        # made, and rests).
        tap(self.driver, "#screen")
        tap_key(self.driver, "Right")
        self.expect_cells("phone menu after two taps on Right", [("key", "Right")] * 2)
        self.assertEqual(self.driver.execute_script("return Page.audio.state;"), "suspended")

    def test_application_from_taps_and_inserted_text_downloads_the_native_file(self):
        native_keys = [("key", "Enter")]
        for answer in PHONE_ANSWERS:
            native_keys += [key for key in answer if key[0] != "nocode"] + [("key", "Enter")]
        native_dir = self.work_dir("native")
        pages.run_applyform(native_dir, native_keys)
        with open(os.path.join(native_dir, "JOB-vnt!.app"), "rb") as f:
            native = f.read()
        for typed in (b"Jo Blo\x82", b"Fido", b"x\x00Ky", b"The Hideout"):
            self.assertIn(typed, native)

        self.driver.get(self.base + "applyform.html")
        self.expect_cells("phone menu before the form", [])
        tap_key(self.driver, "Enter")
        tap(self.driver, "#type")
        self.assertEqual(self.driver.execute_script("""
            const e = document.activeElement;
            return [e.id, e.hidden, e.getAttribute('autocapitalize'),
                    e.getAttribute('autocorrect'), e.spellcheck];"""),
                         ["entry", False, "off", "off", False])
        for number, answer in enumerate(PHONE_ANSWERS):
            for kind, value in answer:
                if kind == "key":
                    tap_key(self.driver, value)
                    continue
                if number == COMPOSED_ANSWER:
                    for length in (3, 6):
                        compose(self.driver, value[:length])
                insert_text(self.driver, value)
            if number == COMPOSED_ANSWER:
                insert_text(self.driver, "\n")
            else:
                tap_key(self.driver, "Enter")
        path = os.path.join(self.downloads, "JOB-vnt!.app")
        pages.wait_until("the download of JOB-vnt!.app", lambda: os.path.exists(path) and
                         os.path.getsize(path) == len(native))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), native)
        self.assertEqual(self.driver.execute_script("return Page.bells;"), 1)
        # The taps never took the focus from the entry: the phone's keyboard stayed up.
        self.assertEqual(self.driver.execute_script("return document.activeElement.id;"), "entry")
        self.expect_cells("phone menu after the form", native_keys)

    def test_comicshow_plays_to_its_comic_on_one_tap_and_ends_on_a_tap_of_enter(self):
        record = self.work_dir("comic")
        result = pages.subprocess.run([os.path.join(ARGS.bin_dir, "comicshow"), "--headless",
                                       "--record", record, "--tones", "3"],
                                      capture_output=True, timeout=pages.WAIT_S)
        self.assertEqual(result.returncode, 0, result.stderr)
        comic = pages.read_png(os.path.join(record, "comic.png"))

        self.driver.get(self.base + "comicshow.html")
        pages.wait_until("three tones", lambda: self.driver.execute_script(
            "return Page.scheduled.length >= 3;"))
        self.assertIsNone(self.driver.execute_script("return Page.audio;"))
        tap(self.driver, "#screen")
        last = []

        def same():
            last[:] = pages.pixel_differences(comic, pages.canvas_rgb(self.driver))
            return not last

        try:
            pages.wait_until("the comic at the prompt", same)
        except AssertionError:
            self.fail("%d pixels differ from comic.png, first: %s" % (len(last), last[:5]))
        # The tap started the sound: the starfield's tones went to the device.
        self.assertGreater(self.driver.execute_script("return Page.queuedOnDevice;"), 0)
        # Typed at the prompt: a character the show has no code for rings the bell.
        tap(self.driver, "#type")
        insert_text(self.driver, "\u00e9ok")
        pages.wait_until("the bell", lambda: self.driver.execute_script("return Page.bells;"))
        self.assertEqual(self.driver.execute_script("return Page.bells;"), 1)
        tap_key(self.driver, "Enter")
        pages.wait_until("the end of the show", lambda: self.driver.execute_script(
            "return Page.ended && Page.exitCode === 0;"))


class Desktop(pages.BrowserCase):
    """No touch: the on-screen keys behind their toggle, and a physical keyboard."""


    def expect_cells(self, what, keys, exit_code=124):
        pages.expect_cells(self, self.driver, self.temp.name, what, keys, exit_code)

    def test_physical_keyboard_still_types_with_the_on_screen_keys_showing(self):
        self.driver.get(self.base + "applyform.html")
        self.expect_cells("desktop menu", [])
        self.assertTrue(self.driver.execute_script(
            "return document.getElementById('keys').hidden;"))
        self.driver.find_element(By.ID, "keys-toggle").click()
        self.driver.find_element(By.CSS_SELECTOR, '#keys button[aria-label="Right"]').click()
        self.expect_cells("desktop menu after a click on Right", [("key", "Right")])
        # Had the button taken the focus, Space would press it again.
        self.assertEqual(self.driver.execute_script("return document.activeElement.tagName;"),
                         "BODY")
        keys = [("key", "Right"), ("text", " "), ("key", "Right"), ("key", "Enter")]
        pages.type_keys(self.driver, keys[1:])
        self.expect_cells("Rules document from both keyboards", keys)
        # The viewer reads each key after its redraw, so the next waits for the screen.
        pages.type_keys(self.driver, [("key", "Down")])
        self.expect_cells("Rules document a line down", keys + [("key", "Down")])

    def test_the_status_line_at_the_end_moves_nothing_in_a_small_window(self):
        self.driver.get(self.base + "applyform.html")
        pages.set_inner_size(self.driver, 640, 480)
        try:
            quit_keeps_the_picture_still(self, self.driver, self.base, self.temp.name)
        finally:
            self.driver.set_window_size(1024, 800)

    def test_alt_enter_and_the_button_switch_full_screen_instead_of_typing_enter(self):
        self.driver.get(self.base + "applyform.html")
        self.expect_cells("menu before full screen", [])

        def alt_enter():
            ActionChains(self.driver).key_down(Keys.ALT).send_keys(Keys.ENTER).key_up(
                Keys.ALT).perform()

        def full_screen():
            return self.driver.execute_script("return document.fullscreenElement !== null;")

        alt_enter()
        pages.wait_until("full screen", full_screen)
        # Enter did not reach the menu: Right still moves the highlight there.
        pages.type_keys(self.driver, [("key", "Right")])
        self.expect_cells("menu in full screen after Right", [("key", "Right")])
        alt_enter()
        pages.wait_until("full screen left", lambda: not full_screen())
        self.driver.find_element(By.ID, "full-screen").click()
        pages.wait_until("full screen from its button", full_screen)
        self.driver.find_element(By.ID, "full-screen").click()
        pages.wait_until("full screen left from its button", lambda: not full_screen())
        self.expect_cells("menu after full screen", [("key", "Right")])


class FrontPage(pages.BrowserCase):

    def loaded_images(self):
        """Every image of the page brought into view, once loaded: [(src, natural size)]."""
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const images = [...document.images];
            for (const image of images) image.loading = 'eager';
            Promise.all(images.map((image) => image.decode().catch(() => null))).then(() =>
                done(images.map((image) => [image.getAttribute('src'),
                                            [image.naturalWidth, image.naturalHeight]])));""")

    def test_front_page_links_both_programs_and_shows_every_stored_screen(self):
        screens_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                   "docs", "screens")
        stored = sorted(os.path.join(folder, name)[len(screens_dir) + 1:]
                        for folder, _, names in os.walk(screens_dir)
                        for name in names if name.endswith(".png"))
        self.assertGreaterEqual(len(stored), 14)
        for base in (self.base, "file://" + ARGS.web_dir + "/"):
            with self.subTest(base=base):
                self.driver.get(base + "index.html")
                self.assertIn("applyform", self.driver.title)
                programs = self.driver.execute_script("""
                    return [...document.querySelectorAll('a.program')].map((a) =>
                        [a.getAttribute('href'), a.querySelector('img').getAttribute('src')]);""")
                self.assertEqual(programs, [["applyform.html", "icons/applyform-128.png"],
                                            ["comicshow.html", "icons/comicshow-128.png"]])
                images = dict(self.loaded_images())
                for icon in ("icons/applyform-128.png", "icons/comicshow-128.png"):
                    self.assertEqual(images[icon], [128, 128])
                gallery = self.driver.execute_script("""
                    return [...document.querySelectorAll('.gallery a')].map((a) =>
                        [a.getAttribute('href'), a.querySelector('img').getAttribute('src')]);""")
                self.assertEqual(sorted(href for href, _ in gallery),
                                 ["screens/" + name for name in stored])
                for href, src in gallery:
                    self.assertEqual(href, src)
                    # Opened at full size: the stored picture itself, byte for byte.
                    with open(os.path.join(screens_dir, href[len("screens/"):]), "rb") as f, \
                            open(os.path.join(ARGS.web_dir, href), "rb") as g:
                        self.assertEqual(f.read(), g.read(), href)
                    size = pages.read_png(os.path.join(ARGS.web_dir, href))[:2]
                    self.assertEqual(images[src], list(size), src)
                # Both programs open from it, from a file URL too.
                self.driver.find_element(By.CSS_SELECTOR,
                                         'a.program[href="applyform.html"]').click()
                pages.expect_cells(self, self.driver, self.temp.name, "menu from the front page",
                                   [])

    def test_every_page_has_its_icon_title_and_line_of_text(self):
        for page, icon, words in (("index.html", "applyform", "Vantornet"),
                                  ("applyform.html", "applyform", "Vantornet"),
                                  ("comicshow.html", "comicshow", "EGA")):
            with self.subTest(page=page):
                self.driver.get(self.base + page)
                title, description, favicon = self.driver.execute_script("""
                    return [document.title,
                            document.querySelector('meta[name=description]').content,
                            document.querySelector('link[rel=icon]').getAttribute('href')];""")
                self.assertIn(words, title)
                self.assertIn(words, description)
                self.assertEqual(favicon, "icons/%s-48.png" % icon)
                self.assertEqual(pages.read_png(os.path.join(ARGS.web_dir, favicon))[:2], (48, 48))
                if page != "index.html":
                    # The line saying what the page is, which leads back to the front page.
                    self.assertEqual(self.driver.execute_script(
                        "return document.querySelector('#help a').getAttribute('href');"),
                        "index.html")

    def test_front_page_fits_a_phone(self):
        for width, height in PHONE_SIZES[:2]:
            emulate_phone(self.driver, width, height)
            self.driver.get(self.base + "index.html")
            self.loaded_images()
            self.assertEqual(self.driver.execute_script(
                "return [innerWidth, document.documentElement.scrollWidth];"), [width, width])
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})


if __name__ == "__main__":
    pages.run_tests(globals())
