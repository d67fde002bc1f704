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

import os
import subprocess

import pages
from pages import (
    FORM_KEYS,
    SAMPLE_RATE,
    TICK_DIVISOR,
    TIMER_HZ,
    TONE_TICKS,
    WAIT_S,
    canvas_rgb,
    expect_cells,
    pixel_differences,
    read_png,
    read_wav_samples,
    run_applyform,
    sample_digest,
    type_keys,
    wait_until,
)

# After pages, which first checks that the browser and these modules are there.
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

ARGS = None


class WebPages(pages.BrowserCase):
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


if __name__ == "__main__":
    pages.run_tests(globals(), probe=True)
