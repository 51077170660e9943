#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The README's pictures of the web page on a phone-sized touch screen, held
upright and on its side (docs/page-upright.png, docs/page-on-its-side.png):
the page built by web.sh, in headless Chromium with touch and a phone's
screen; upright in a game at level 1 as its first tile falls, on its side at
the main menu, each reached by tapping the on-screen keys.

Usage: page_screenshots.py BUILD_WEB_DIR OUT_DIR
"""

import base64
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from chromium import Browser, Server, poll  # noqa: E402

# A phone of 390 x 844 CSS pixels at twice the pixels; whether the picture
# shows a game.
PHONES = {"page-upright.png": (390, 844, True), "page-on-its-side.png": (844, 390, False)}

SCREEN_HAS = """(() => { if (typeof Module === 'undefined' || !Module.calledRun) return false;
  const p = _fw_web_shown_page(); if (!p) return false;
  let s = ''; for (let i = 0; i < 4000; i += 2) s += String.fromCharCode(HEAPU8[p + i]);
  return s.includes(%r); })()"""


def tap(browser, selector):
    x, y = browser.evaluate(f"""(() => {{ const r = document.querySelector('{selector}').getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2]; }})()""")
    browser.page("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
    browser.page("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def main():
    build, out = sys.argv[1], sys.argv[2]
    server = Server(build)
    try:
        for name, (width, height, game) in PHONES.items():
            browser = Browser()
            try:
                upright = height > width
                browser.page("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=2,
                             mobile=True, screenOrientation={"type": "portraitPrimary" if upright else
                                                             "landscapePrimary", "angle": 0 if upright else 90})
                browser.page("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
                browser.navigate(server.url("fallwerk.html"))
                poll(lambda: browser.evaluate(SCREEN_HAS % "Wellcome to FALLWERK"), "the intro")
                tap(browser, '.touch [data-code="Enter"]')
                poll(lambda: browser.evaluate(SCREEN_HAS % "Main menu"), "the main menu")
                if game:
                    tap(browser, '.touch [data-code="Enter"]')
                    poll(lambda: browser.evaluate(SCREEN_HAS % "\u00cd Level \u00cd"), "the level menu")
                    tap(browser, '.touch [data-code="Digit1"]')
                    closer = "document.getElementById('screen-box').classList.contains('zoomed')"
                    poll(lambda: browser.evaluate(closer) and browser.evaluate(SCREEN_HAS % "\u00db\u00db"),
                         "a tile (full blocks) in the well, shown closer")
                # The key shown down while the finger was on it comes up.
                poll(lambda: browser.evaluate("!document.querySelector('.touch .down')"), "the keys up")
                shot = browser.page("Page.captureScreenshot", format="png")
                with open(os.path.join(out, name), "wb") as f:
                    f.write(base64.b64decode(shot["data"]))
                print(f"page_screenshots: {os.path.join(out, name)}")
            finally:
                browser.close()
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
