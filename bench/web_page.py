#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The web page's costs, over several cold loads in headless Chromium, each
in a browser with a fresh profile (a first visit): the bytes a player
downloads (served gzipped, as a web host serves them), the time from
navigation to the first picture on the canvas, the time from a key event to
the canvas showing its effect (and whether that is within the animation
frame the key came in), and the CPU of all the browser's processes while
the page waits in the main menu and while a game runs at level 1, beside the
same browser on an empty page.

A browser is busy for seconds after it starts: each measurement of CPU
waits until the browser has settled (-w seconds) first, and the rounds on
the page and on an empty page are interleaved, each in a browser of its
own, the order turned about every round.

Usage: bench/web_page.py [-r ROUNDS] [-s SECONDS] [-w SETTLE_SECONDS] [-k KEYS] [BUILD_WEB_DIR]
"""

import argparse
import gzip
import http.server
import os
import statistics
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from chromium import Browser, poll  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
FRAME_MS = 1000 / 60

# Before the page's own script: notes when the canvas first gets a picture,
# and for each key when the canvas next draws and when the next animation
# frame begins.
WATCH = """(() => {
  window.fwBench = {firstPicture: null, keys: []};
  const original = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function(...args) {
    if (this.canvas.id === 'screen') {
      const now = performance.now();
      if (fwBench.firstPicture === null) fwBench.firstPicture = now;
      const key = fwBench.keys[fwBench.keys.length - 1];
      if (key && key.drawn === null) key.drawn = now;
    }
    return original.apply(this, args);
  };
  addEventListener('keydown', event => {
    const key = {at: event.timeStamp, drawn: null, frame: null};
    fwBench.keys.push(key);
    requestAnimationFrame(() => { key.frame = performance.now(); });
  }, true);
})()"""


class GzipServer:
    """A static web server for one folder that sends gzip to a browser that
    takes it, as web hosts do, and counts the bytes it sends."""

    def __init__(self, folder):
        server = self
        self.sent = 0
        self.lock = threading.Lock()
        self.packed = {}

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                pass

            def send_head(self):
                path = self.translate_path(self.path)
                if "gzip" not in self.headers.get("Accept-Encoding", "") or not os.path.isfile(path):
                    return super().send_head()
                info = os.stat(path)
                tag = f'"{info.st_mtime_ns:x}-{info.st_size:x}"'
                if self.headers.get("If-None-Match") == tag:
                    self.send_response(304)
                    self.send_header("ETag", tag)
                    self.end_headers()
                    return None
                if path not in server.packed:
                    with open(path, "rb") as f:
                        server.packed[path] = gzip.compress(f.read(), 9)
                body = server.packed[path]
                self.send_response(200)
                self.send_header("Content-Type", self.guess_type(path))
                self.send_header("Content-Encoding", "gzip")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("ETag", tag)
                self.send_header("Cache-Control", "no-cache")
                self.end_headers()
                self.wfile.write(body)
                server.count(len(body))
                return None

            def copyfile(self, source, outputfile):
                data = source.read()
                outputfile.write(data)
                server.count(len(data))

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def count(self, n):
        with self.lock:
            self.sent += n

    def url(self, path):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICKS


def cpu_over(browser, seconds, settle):
    """CPU of the browser's processes over seconds, after settle seconds."""
    time.sleep(settle)
    pids = browser.pids()
    before = cpu_seconds(pids)
    time.sleep(seconds)
    return cpu_seconds(browser.pids()) - before


def screen_has(browser, text):
    return browser.evaluate(
        "(() => { if (typeof Module === 'undefined' || !Module.calledRun) return false;"
        " const p = _fw_web_shown_page(); if (!p) return false;"
        " let s = ''; for (let i = 0; i < 4000; i += 2) s += String.fromCharCode(HEAPU8[p + i]);"
        " return s.includes(%r); })()" % text)


def key(browser, name):
    codes = {"Enter": ("Enter", "Enter", 13, "\r"), "Down": ("ArrowDown", "ArrowDown", 40),
             "s": ("KeyS", "s", 83, "s"), "1": ("Digit1", "1", 49, "1")}
    browser.key(*codes[name])


def empty_round(args):
    browser = Browser()
    try:
        return cpu_over(browser, args.seconds, args.settle)
    finally:
        browser.close()


def page_round(args, server):
    """One first visit: its bytes, first picture, keys, and CPU in the main
    menu and in a game at level 1."""
    browser = Browser()
    try:
        browser.page("Page.addScriptToEvaluateOnNewDocument", source=WATCH)
        sent = server.sent
        browser.navigate(server.url("fallwerk.html"))
        poll(lambda: screen_has(browser, "Wellcome to FALLWERK"), "the intro", step=0.01)
        first = poll(lambda: browser.evaluate("fwBench.firstPicture"), "the first picture", step=0.01)
        key(browser, "Enter")
        poll(lambda: screen_has(browser, "Main menu"), "the main menu", step=0.01)
        # Down moves the menu's bar: each key draws.
        for _ in range(args.keys):
            n = browser.evaluate("fwBench.keys.length")
            key(browser, "Down")
            poll(lambda: browser.evaluate(f"fwBench.keys.length > {n} && fwBench.keys[{n}].drawn !== null"
                                          f" && fwBench.keys[{n}].frame !== null"), "the key's picture")
        keys = browser.evaluate(f"fwBench.keys.slice(-{args.keys})")
        # What the service worker fetched is part of a first visit too.
        if os.path.exists(os.path.join(args.build, "fallwerk-sw.js")):
            browser.evaluate("navigator.serviceWorker.ready.then(() => true)")
        bytes_sent = server.sent - sent
        menu = cpu_over(browser, args.seconds, args.settle)
        key(browser, "s")
        # The level window's title, in the code page's bytes.
        poll(lambda: screen_has(browser, "\xcd Level \xcd"), "the level window")
        key(browser, "1")
        poll(lambda: not screen_has(browser, "\xcd Level \xcd"), "a game")
        play = cpu_over(browser, args.seconds, args.settle)
        return {"bytes": bytes_sent, "first": first, "keys": keys, "menu": menu, "play": play}
    finally:
        browser.close()


def sizes(build):
    print("| file | bytes | gzip -9 |")
    print("|---|---:|---:|")
    total = total_gz = 0
    for name in sorted(os.listdir(build)):
        if not name.startswith("fallwerk") or os.path.isdir(os.path.join(build, name)):
            continue
        with open(os.path.join(build, name), "rb") as f:
            data = f.read()
        gz = len(gzip.compress(data, 9))
        total += len(data)
        total_gz += gz
        print(f"| {name} | {len(data)} | {gz} |")
    print(f"| all | {total} | {total_gz} |")


def span(values, scale=1.0, digits=0):
    """median (least-most)"""
    values = [v * scale for v in values]
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}-{max(values):.{digits}f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build-web"))
    parser.add_argument("-r", "--rounds", type=int, default=3)
    parser.add_argument("-s", "--seconds", type=float, default=10, help="seconds of each CPU measurement")
    parser.add_argument("-w", "--settle", type=float, default=5,
                        help="seconds the browser is left to settle before each CPU measurement")
    parser.add_argument("-k", "--keys", type=int, default=10, help="keys timed in each round")
    args = parser.parse_args()

    sizes(args.build)
    server = GzipServer(args.build)
    pages, empties = [], []
    try:
        for r in range(args.rounds):
            # Interleaved, the order turned about every round.
            if r % 2 == 0:
                empties.append(empty_round(args))
                pages.append(page_round(args, server))
            else:
                pages.append(page_round(args, server))
                empties.append(empty_round(args))
    finally:
        server.close()

    keys = [k for p in pages for k in p["keys"]]
    latency = [k["drawn"] - k["at"] for k in keys]
    in_frame = sum(1 for k in keys if k["drawn"] <= k["frame"])
    print()
    print(f"{args.rounds} first visits, each in a fresh browser; median (least-most):")
    print()
    print("| figure | page | goal |")
    print("|---|---:|---:|")
    print(f"| bytes sent, gzip (page and service worker) | {span([p['bytes'] for p in pages], 1 / 1024, 1)} KB "
          f"| 150 KB |")
    print(f"| navigation to the first picture | {span([p['first'] for p in pages])} ms | 300 ms |")
    print(f"| key event to its picture on the canvas | {span(latency, 1, 1)} ms | one frame |")
    print(f"| keys drawn before the next animation frame | {in_frame} of {len(keys)} | all |")
    print()
    print(f"CPU of all the browser's processes over {args.seconds:g} s, after {args.settle:g} s to settle, "
          f"in ms; the empty page in a browser of its own:")
    print()
    print("| state | page | empty page | page less empty | % of a core |")
    print("|---|---:|---:|---:|---:|")
    empty = statistics.median(empties)
    for state in ("menu", "play"):
        values = [p[state] for p in pages]
        label = "main menu" if state == "menu" else "a game at level 1"
        extra = statistics.median(values) - empty
        print(f"| {label} | {span(values, 1000)} | {span(empties, 1000)} | {extra * 1000:.0f} | "
              f"{extra / args.seconds * 100:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
