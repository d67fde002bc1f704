#!/usr/bin/python3
"""Figures of the pages in build/web, for docs/web.md: download sizes (raw and gzip -9),
start-up time to the first screen in headless Chromium, the cost of showing a frame (its
whole-factor enlargement into the visible canvas) at a few window sizes, and the CPU the
tab uses while it waits (applyform at its menu, comicshow at its prompt).

Run after make web: /usr/bin/python3 bench/web/web_bench.py [--web-dir build/web]
"""

import argparse
import functools
import gzip
import http.server
import os
import statistics
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains

LOADS = 5
IDLE_S = 10
PRESENTS = 200
# Inner window sizes for the cost of a present, in CSS pixels.
PRESENT_SIZES = [(1000, 750), (1920, 1080)]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


# What each page downloads. The gallery's pictures load as they come into view.
PAGE_FILES = {
    "front page": ["index.html", "icons/applyform-48.png", "icons/applyform-128.png",
                   "icons/comicshow-128.png"],
    "applyform": ["applyform.html", "page.css", "page.js", "controls.js",
                  "icons/applyform-48.png", "applyform.js", "applyform.wasm"],
    "comicshow": ["comicshow.html", "page.css", "page.js", "controls.js",
                  "icons/comicshow-48.png", "comicshow.js", "comicshow.wasm"],
}


def packed_size(web_dir, name):
    with open(os.path.join(web_dir, name), "rb") as f:
        data = f.read()
    return len(data), len(gzip.compress(data, 9))


def sizes(web_dir):
    for program in ("applyform", "comicshow"):
        total, total_gz = 0, 0
        for suffix in (".wasm", ".js"):
            raw, packed = packed_size(web_dir, program + suffix)
            total, total_gz = total + raw, total_gz + packed
            print("%-16s %8d bytes, gzip %7d" % (program + suffix, raw, packed))
        print("%-16s %8d bytes, gzip %7d" % (program + " total", total, total_gz))
    for page, files in PAGE_FILES.items():
        counted = [packed_size(web_dir, name) for name in files]
        print("page %-11s %8d bytes, gzip %7d (%s)" % (page, sum(c[0] for c in counted),
                                                     sum(c[1] for c in counted), ", ".join(files)))
        if page == "front page":
            gallery = [packed_size(web_dir, os.path.join(folder, name)[len(web_dir) + 1:])
                       for folder, _, names in os.walk(os.path.join(web_dir, "screens"))
                       for name in names]
            print("page %-11s %8d bytes, gzip %7d (%d pictures)" % (
                "gallery", sum(c[0] for c in gallery), sum(c[1] for c in gallery), len(gallery)))
    for name in ("index.html", "applyform.html", "comicshow.html", "page.css", "page.js",
                 "controls.js"):
        print("%-16s %8d bytes, gzip %7d" % ((name,) + packed_size(web_dir, name)))


def main_thread_seconds(driver):
    metrics = driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
    return {m["name"]: m["value"] for m in metrics}["TaskDuration"]


def browser_cpu_seconds(profile_dir):
    """User and system CPU of every process of this browser (its profile in the command line)."""
    ticks = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if profile_dir.encode() not in f.read():
                    continue
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            continue
    return ticks / os.sysconf("SC_CLK_TCK")


def idle_cpu(driver, what):
    driver.execute_cdp_cmd("Performance.enable", {})
    profile = driver.capabilities["chrome"]["userDataDir"]
    before, all_before = main_thread_seconds(driver), browser_cpu_seconds(profile)
    start = time.monotonic()
    time.sleep(IDLE_S)
    elapsed = time.monotonic() - start
    used = main_thread_seconds(driver) - before
    all_used = browser_cpu_seconds(profile) - all_before
    print("idle %-24s %.2f %% of one core on the page's main thread, %.2f %% in all the "
          "browser's processes (%d s)" % (what, 100 * used / elapsed, 100 * all_used / elapsed,
                                          IDLE_S))


def present_cost(driver, program):
    """Milliseconds one present takes at each window size: the frame drawn enlarged into the
    visible canvas, and one pixel read back so the drawing is done before the clock stops."""
    before = driver.get_window_size()
    for width, height in PRESENT_SIZES:
        driver.set_window_size(width, height)
        inner = driver.execute_script("return [innerWidth, innerHeight];")
        driver.set_window_size(2 * width - inner[0], 2 * height - inner[1])
        wait_for(driver, "return Page.fittedFor[0] === %d && Page.fittedFor[1] === %d;"
                 % (width, height))
        cost, backing = driver.execute_script("""
            const start = performance.now();
            for (let i = 0; i < %d; ++i) {
              Page.present();
              Page.context.getImageData(0, 0, 1, 1);
            }
            return [(performance.now() - start) / %d, [Page.canvas.width, Page.canvas.height]];"""
                                              % (PRESENTS, PRESENTS))
        print("present %-10s %.3f ms at %dx%d (visible canvas %dx%d, mean of %d)"
              % (program, cost, width, height, backing[0], backing[1], PRESENTS))
    driver.set_window_size(before["width"], before["height"])


def wait_for(driver, script, timeout_s=60):
    deadline = time.monotonic() + timeout_s
    while not driver.execute_script(script):
        if time.monotonic() > deadline:
            raise RuntimeError("timed out: " + script)
        time.sleep(0.02)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web-dir", default="build/web")
    args = parser.parse_args()
    sizes(args.web_dir)

    handler = functools.partial(QuietHandler, directory=os.path.abspath(args.web_dir))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        for program in ("applyform", "comicshow"):
            times = []
            for _ in range(LOADS):
                driver.get(base + program + ".html")
                wait_for(driver, "return Page.firstImageMs !== null;")
                times.append(driver.execute_script("return Page.firstImageMs;"))
            print("start-up %-10s first screen after %.0f ms (median of %d loads, from %.0f to "
                  "%.0f)" % (program, statistics.median(times), LOADS, min(times), max(times)))
            present_cost(driver, program)
        # The browser's own idle, for comparison: an empty page.
        driver.get("about:blank")
        idle_cpu(driver, "an empty page")
        driver.get(base + "applyform.html")
        wait_for(driver, "return Page.firstImageMs !== null;")
        idle_cpu(driver, "applyform at its menu")
        driver.get(base + "comicshow.html")
        wait_for(driver, "return Page.scheduled.length >= 1;")
        ActionChains(driver).send_keys(" ").perform()
        # At the prompt the show waits for a key with the speaker quiet, and rests it.
        wait_for(driver, "return Page.audioResting;")
        idle_cpu(driver, "comicshow at its prompt")
    finally:
        driver.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
