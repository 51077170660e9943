#!/usr/bin/env python3
"""The web page's costs: what a player downloads, how long the page takes to
show the intro and then the main menu, and the CPU the browser uses while
the page waits in the main menu (against the same browser on an empty page).

Runs headless Chromium on build-web/ served from localhost; each round has
a fresh profile, so it is a first visit (the shipped files are stored).

Usage: bench/web_page.py [-r ROUNDS] [-s IDLE_SECONDS] [BUILD_WEB_DIR]
"""

import argparse
import gzip
import os
import statistics
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from chromium import Browser, Server, poll  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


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


def screen_has(browser, text):
    return browser.evaluate(
        "(() => { if (typeof Module === 'undefined' || !Module.calledRun) return false;"
        " const p = _fw_web_shown_page(); if (!p) return false;"
        " let s = ''; for (let i = 0; i < 4000; i += 2) s += String.fromCharCode(HEAPU8[p + i]);"
        " return s.includes(%r); })()" % text)


def idle_cpu(browser, seconds):
    pids = browser.pids()
    before = cpu_seconds(pids)
    time.sleep(seconds)
    return cpu_seconds(pids) - before


def sizes(build):
    print("| file | bytes | gzip -9 |")
    print("|---|---:|---:|")
    total = total_gz = 0
    for name in ("fallwerk.html", "fallwerk.js", "fallwerk.wasm", "fallwerk.data"):
        with open(os.path.join(build, name), "rb") as f:
            data = f.read()
        gz = len(gzip.compress(data, 9))
        total += len(data)
        total_gz += gz
        print(f"| {name} | {len(data)} | {gz} |")
    print(f"| all | {total} | {total_gz} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build-web"))
    parser.add_argument("-r", "--rounds", type=int, default=3)
    parser.add_argument("-s", "--seconds", type=float, default=10)
    args = parser.parse_args()

    sizes(args.build)
    server = Server(args.build)
    intro, menu, idle, blank = [], [], [], []
    for _ in range(args.rounds):
        browser = Browser()
        try:
            # The same browser on an empty page: what it costs by itself.
            time.sleep(1)
            blank.append(idle_cpu(browser, args.seconds))
            start = time.monotonic()
            browser.navigate(server.url("fallwerk.html"))
            poll(lambda: screen_has(browser, "Wellcome to FALLWERK"), "the intro", step=0.002)
            intro.append(time.monotonic() - start)
            start = time.monotonic()
            browser.key("Enter", "Enter", 13, "\r")
            poll(lambda: screen_has(browser, "Main menu"), "the main menu", step=0.002)
            menu.append(time.monotonic() - start)
            time.sleep(1)  # the page settles: the first key made its audio
            idle.append(idle_cpu(browser, args.seconds))
        finally:
            browser.close()
    server.close()

    def med(values):
        return statistics.median(values)

    print()
    print(f"median of {args.rounds} first visits:")
    print(f"- page opened to the intro's text (load, start, the intro's opening): {med(intro) * 1000:.0f} ms")
    print(f"- Enter at the intro to the main menu: {med(menu) * 1000:.0f} ms")
    print(f"- CPU of all the browser's processes over {args.seconds:g} s in the main menu: "
          f"{med(idle) * 1000:.0f} ms; on an empty page: {med(blank) * 1000:.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
