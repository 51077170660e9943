#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The web page in headless Chromium, from a local web server: the intro and
the main menu drawn in the VGA font and colours, the keys the page keeps
from the browser, a game whose tile moves (each move drawing only its rows) and stands still
while the page is hidden, the full screen's keys, game over sounding through Web
Audio, an upload refused while its set is in play (its scores go back into
that file) and taken once the set is no longer loaded, a set made in the
editor and saved, and the page loaded again finding it in Load tiles: the game
folder lives in the browser's storage; Quit to DOS, and a key that starts the
game again; a second tab that waits until the first has gone.  On a phone-sized
touch screen, upright and on its side, the on-screen keys play and the
device's keyboard types a name, a thumb slides from key to key, a game is
shown closer and keeps the screen awake while it is played, the keys swap
sides for the left hand, buzz when asked to and keep clear of a notch; a
gamepad (a stand-in for the browser's) plays; the page loads and plays with the server gone; and a new build
replaces the old one whole.

Usage: page_test.py BUILD_WEB_DIR SOURCE_DIR
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True  # no __pycache__ in the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, ProtocolError, Server, poll  # noqa: E402

BUILD, SOURCE = sys.argv[1], sys.argv[2]
COLUMNS, ROWS = 80, 25


def load_font():
    """The glyphs and each code's character, from the font the build made."""
    glyphs, chars = [], []
    with open(os.path.join(BUILD, "host", "generated", "vga_font.cpp"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s*\{((?:0x[0-9A-F]{2}, ){15}0x[0-9A-F]{2})\},  // ([0-9A-F]{2}) ?(.?)", line)
            if m:
                glyphs.append([int(b, 16) for b in m.group(1).split(", ")])
                chars.append(m.group(3) or " ")
    assert len(glyphs) == 256, f"{len(glyphs)} glyphs in the font"
    return glyphs, chars


def load_palette():
    with open(os.path.join(SOURCE, "frontend", "common", "vga_palette.h")) as f:
        text = f.read()
    colours = [tuple(int(v, 16) for v in m) for m in
               re.findall(r"\{(0x[0-9A-F]{2}), (0x[0-9A-F]{2}), (0x[0-9A-F]{2})\}", text)]
    # The VGA's, then the other palettes of the settings, in their order.
    assert len(colours) == 16 * 5, f"{len(colours)} colours in the palettes"
    return [colours[i:i + 16] for i in range(0, len(colours), 16)]


GLYPHS, CHARS = load_font()
PALETTES = load_palette()
PALETTE = PALETTES[0]


STATUS = "(document.getElementById('status') || {}).textContent || ''"  # '' until the page is there


class Page:
    def __init__(self, browser, session=None):
        self.browser = browser
        self.session = session

    def status(self):
        return self.browser.evaluate(STATUS, session=self.session)

    def cells(self):
        """Page 0 as the screen shows it: (character, attribute) by row."""
        try:
            data = self.browser.evaluate(
                "(() => { if (typeof Module === 'undefined' || !Module.calledRun) return null;"
                " const p = _fw_web_shown_page();"
                " return p ? Array.from(HEAPU8.subarray(p, p + 4000)) : null; })()", session=self.session)
        except ProtocolError as e:
            if "navigated" not in str(e):
                raise
            return None  # the page is being loaded again
        if not data:
            return None
        return [[(data[(y * COLUMNS + x) * 2], data[(y * COLUMNS + x) * 2 + 1]) for x in range(COLUMNS)]
                for y in range(ROWS)]

    def text(self):
        cells = self.cells()
        return "" if cells is None else "\n".join("".join(CHARS[c] for c, _ in row) for row in cells)

    def has(self, text):
        return text in self.text()

    def wait_for(self, text):
        poll(lambda: self.has(text), f"the screen shows {text!r}")

    def wait_gone(self, text):
        poll(lambda: not self.has(text), f"{text!r} goes from the screen")

    def keys(self, *names):
        for name in names:
            self.browser.key(*KEYS[name])


# name: code, key, Windows key code, text
KEYS = {
    "Enter": ("Enter", "Enter", 13, "\r"),
    "Escape": ("Escape", "Escape", 27),
    "F1": ("F1", "F1", 112),
    "Tab": ("Tab", "Tab", 9),
    "Down": ("ArrowDown", "ArrowDown", 40),
    "Up": ("ArrowUp", "ArrowUp", 38),
}
for letter in "abcdefghijklmnopqrstuvwxyz":
    KEYS[letter] = (f"Key{letter.upper()}", letter, ord(letter.upper()), letter)
    KEYS[letter.upper()] = (f"Key{letter.upper()}", letter.upper(), ord(letter.upper()), letter.upper(), 8)
for digit in "0123456789":
    KEYS[digit] = (f"Digit{digit}", digit, ord(digit), digit)


def expected_cell(ch, attr, palette=PALETTE):
    """The 9 x 16 pixels of a cell, row by row, as the VGA draws it."""
    fg, bg = palette[attr & 0x0F], palette[(attr >> 4) & 0x07]
    out = []
    for y in range(16):
        bits = GLYPHS[ch][y]
        for x in range(9):
            if x < 8:
                ink = bits & (0x80 >> x)
            else:
                ink = 0xC0 <= ch <= 0xDF and bits & 0x01
            out.append(fg if ink else bg)
    return out


def check_pixels(browser, page, places, palette=PALETTE):
    """The canvas at the cells (column, row), 0-based, against the font and
    the palette: the picture is enlarged by whole factors, so the middle of
    each block is the pixel's own colour."""
    cells = page.cells()
    shown = browser.evaluate("""(() => {
        const canvas = document.getElementById('screen');
        const fx = canvas.width / 720, fy = canvas.height / 400;
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const out = [];
        for (const [col, row] of %s) {
          const cell = [];
          for (let y = 0; y < 16; ++y)
            for (let x = 0; x < 9; ++x) {
              const px = Math.floor((col * 9 + x + 0.5) * fx), py = Math.floor((row * 16 + y + 0.5) * fy);
              const i = (py * canvas.width + px) * 4;
              cell.push([data[i], data[i + 1], data[i + 2]]);
            }
          out.push(cell);
        }
        return {fx: fx, fy: fy, cells: out};
      })()""" % [list(p) for p in places])
    assert shown["fx"] == int(shown["fx"]) and shown["fy"] == int(shown["fy"]), \
        f"the canvas is no whole multiple of the picture: {shown['fx']} x {shown['fy']}"
    for (col, row), pixels in zip(places, shown["cells"]):
        ch, attr = cells[row][col]
        want = expected_cell(ch, attr, palette)
        got = [tuple(p) for p in pixels]
        assert got == want, f"cell ({col + 1}, {row + 1}) {CHARS[ch]!r} attribute {attr:02X}: " \
            f"the canvas differs from the font at pixel {next(i for i in range(144) if got[i] != want[i])}"


def find(page, text):
    """(column, row) of text's first character, 0-based."""
    for row, line in enumerate(page.text().split("\n")):
        col = line.find(text)
        if col >= 0:
            return col, row
    raise AssertionError(f"{text!r} is not on the screen")


def main_menu_is_drawn_in_the_vga_font(browser, page):
    page.wait_for("Wellcome to FALLWERK")
    page.keys("Enter")
    page.wait_for("Main menu")
    col, row = find(page, "Main menu")
    places = [(col + i, row) for i in range(len("Main menu"))]
    cells = page.cells()
    # A line of the frame (its ninth column joins the next cell) and a blank.
    frame = next((x, y) for y in range(ROWS) for x in range(COLUMNS) if 0xC0 <= cells[y][x][0] <= 0xDF)
    places += [frame, (0, ROWS - 1)]
    assert not any(cells[y][x][1] & 0x80 for x, y in places), "a checked cell blinks"
    check_pixels(browser, page, places)


def keys_are_kept_from_the_browser(browser, page):
    browser.evaluate("window.fwSeen = []; window.addEventListener('keydown',"
                     " e => fwSeen.push([e.code, e.defaultPrevented]));")
    page.keys("F1")
    page.wait_gone("Main menu")  # the help window
    page.keys("Escape")
    page.wait_for("Main menu")
    page.keys("Tab", "Down")
    browser.key("KeyD", "d", ord("D"), None, 2)  # Ctrl-D: the browser's bookmark, no key of the game
    seen = browser.evaluate("fwSeen")
    assert seen == [["F1", True], ["Escape", True], ["Tab", True], ["ArrowDown", True], ["KeyD", False]], \
        f"what the page kept from the browser: {seen}"


def a_key_is_drawn_in_the_frame_it_came_in(browser, page):
    # The program's answer to a key reaches the canvas in the task of the
    # key's event, before the browser's next animation frame.
    browser.evaluate(SPY_ON_DRAWS)
    browser.evaluate("window.fwKeyFrame = null; addEventListener('keydown', () => { fwDraws.length = 0;"
                     " requestAnimationFrame(() => { fwKeyFrame = fwDraws.length; }); }, {capture: true, once: true})")
    page.keys("Down")
    drawn = poll(lambda: browser.evaluate("fwKeyFrame"), "the next animation frame after the key, with a draw")
    page.keys("Up")
    assert drawn >= 1


def shows_square(ch, attr):
    """Whether a cell shows a coloured square: a full block in a colour, or
    a blank on one."""
    if ch == 0xDB:
        return attr & 0x0F != 0
    return ch in (0x00, 0x20, 0xFF) and attr & 0x70 != 0


def well(page):
    """The leftmost column of the squares in the well of width 10 (rows 4 to
    22, columns 22 to 41): the tile falls by itself, only its column tells
    a move."""
    cells = page.cells()
    tile = [x for y in range(3, 22) for x in range(21, 41) if shows_square(*cells[y][x])]
    return min(tile) if tile else None


def tile_top(page):
    """The top row of the squares in the well."""
    cells = page.cells()
    rows = [y for y in range(3, 22) for x in range(21, 41) if shows_square(*cells[y][x])]
    return min(rows) if rows else None


# Counts what reaches the canvas: each drawImage onto it and the height of
# the band of the picture it copies.
SPY_ON_DRAWS = """(() => {
  if (!window.fwDraws) {
    window.fwDraws = [];
    const canvas = document.getElementById('screen');
    const original = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function(...args) {
      if (this.canvas === canvas) fwDraws.push(args.length === 9 ? args[4] : 400);
      return original.apply(this, args);
    };
  }
  fwDraws.length = 0;
})()"""


def a_game_moves_its_tile(browser, page):
    page.keys("s")
    page.wait_for("═ Level ═")
    page.keys("1")
    page.wait_gone("═ Level ═")
    left = poll(lambda: well(page), "a tile in the well")
    browser.evaluate(SPY_ON_DRAWS)
    page.keys("a")
    poll(lambda: well(page) == left - 2, f"the tile moves left from column {left + 1} (a square is two cells)")
    page.keys("d")
    poll(lambda: well(page) == left, f"the tile moves right to column {left + 1}")
    # A move or a fall changes the rows of the tile's box and the one it
    # leaves: the canvas gets those rows alone.
    draws = browser.evaluate("fwDraws")
    assert draws and max(draws) <= 4 * 16, f"picture rows sent to the canvas by each draw: {draws}"
    a_hidden_page_stands_still(browser, page)
    page.keys("Escape")
    page.wait_for("GAME  PAUSED")
    page.keys("q")
    page.wait_for("Main menu")


def set_setting(browser, name, value):
    browser.evaluate("(() => { const f = document.getElementById('setting-%s'); f.value = '%s';"
                     " f.dispatchEvent(new Event('change')); })()" % (name, value))


def shown_in(browser, page, places, palette):
    try:
        check_pixels(browser, page, places, palette)
        return True
    except AssertionError:
        return False


def the_settings_panel_changes_colours_keys_and_repeat(browser, page):
    page.wait_for("Main menu")
    col, row = find(page, "Main menu")
    places = [(col + i, row) for i in range(len("Main menu"))] + [(0, ROWS - 1)]
    set_setting(browser, "palette", "tritanopia")
    poll(lambda: shown_in(browser, page, places, PALETTES[3]), "the main menu in the tritanopia palette")
    assert "palette = tritanopia" in browser.evaluate("localStorage.getItem('fallwerk-settings')")

    set_setting(browser, "keys-right", "l ?")
    told = browser.evaluate("document.getElementById('settings-told').textContent")
    assert told == "line 6: keys-right = l ?: ? is help; L taken", f"the panel tells: {told!r}"
    set_setting(browser, "repeat-delay", "1000")
    page.keys("s")
    page.wait_for("═ Level ═")
    page.keys("1")
    page.wait_gone("═ Level ═")
    left = poll(lambda: well(page), "a tile in the well")
    # The added key moves; the browser's own repeats of it type nothing.
    browser.page("Input.dispatchKeyEvent", type="keyDown", code="KeyL", key="l", windowsVirtualKeyCode=76,
                 text="l")
    for _ in range(3):
        browser.page("Input.dispatchKeyEvent", type="keyDown", code="KeyL", key="l", windowsVirtualKeyCode=76,
                     text="l", autoRepeat=True)
    browser.page("Input.dispatchKeyEvent", type="keyUp", code="KeyL", key="l", windowsVirtualKeyCode=76)
    poll(lambda: well(page) == left + 2, f"the tile moves right once, from column {left + 1}")
    time.sleep(0.3)
    assert well(page) == left + 2, "the browser's repeats of a key moved the tile"
    # Held, a key repeats as the page repeats it (one press is one move).
    browser.page("Input.dispatchKeyEvent", type="rawKeyDown", code="ArrowLeft", key="ArrowLeft",
                 windowsVirtualKeyCode=37)
    poll(lambda: well(page) <= left - 4, "the held key moves the tile three columns and more")
    browser.page("Input.dispatchKeyEvent", type="keyUp", code="ArrowLeft", key="ArrowLeft",
                 windowsVirtualKeyCode=37)
    page.keys("Escape")
    page.wait_for("GAME  PAUSED")
    page.keys("q")
    page.wait_for("Main menu")
    browser.evaluate("document.getElementById('settings-default').click()")
    poll(lambda: shown_in(browser, page, places, PALETTE), "the main menu in the VGA's colours again")
    assert browser.evaluate("localStorage.getItem('fallwerk-settings')") is None


def a_hidden_page_stands_still(browser, page):
    # Another tab in front hides the page: at level 1 the tile would fall
    # about twice a second.
    clock = "_fw_web_pc_time_ms()"
    top = tile_top(page)
    target, session = browser.open_tab("about:blank")
    poll(lambda: browser.evaluate("document.visibilityState") == "hidden", "the page is hidden")
    browser.evaluate(SPY_ON_DRAWS)
    hidden_at = browser.evaluate(clock)
    time.sleep(1.5)
    assert browser.evaluate(clock) == hidden_at, "the PC's clock moved while the page was hidden"
    assert browser.evaluate("fwDraws.length") == 0, "the hidden page drew"
    assert tile_top(page) == top, "the tile fell while the page was hidden"
    browser.close_tab(target)
    browser.call("Target.activateTarget", targetId=browser.target)
    poll(lambda: browser.evaluate("document.visibilityState") == "visible", "the page is shown again")
    poll(lambda: tile_top(page) != top, "the tile falls on when the page is shown again")
    assert browser.evaluate(clock) - hidden_at < 1500, "the PC's clock counted the time it was hidden"


def fullscreen_gives_esc_and_the_f_keys_to_the_game(browser, page):
    browser.evaluate("window.fwLocked = null; navigator.keyboard.lock = keys => {"
                     " fwLocked = keys; return Promise.resolve(); };"
                     " navigator.keyboard.unlock = () => { fwLocked = 'unlocked'; };")
    browser.key("F11", "F11", 122)
    poll(lambda: browser.evaluate("!!document.fullscreenElement"), "the page goes to the full screen")
    locked = poll(lambda: browser.evaluate("fwLocked"), "the page locks keys")
    assert "Escape" in locked and all(f"F{n}" in locked for n in range(1, 11)), f"keys locked: {locked}"
    page.keys("F1")
    page.wait_gone("Main menu")
    page.keys("Escape")
    page.wait_for("Main menu")
    assert browser.evaluate("!!document.fullscreenElement"), "Esc left the full screen"
    browser.key("F11", "F11", 122)
    poll(lambda: browser.evaluate("!document.fullscreenElement && fwLocked === 'unlocked'"),
         "the page leaves the full screen and unlocks the keys")


def game_over_sounds_through_web_audio(browser, page):
    # Two low notes, then the box; the audio is closed again a second later.
    assert browser.evaluate("fwPage.audioState().wakes") == 0, "the audio woke before the speaker sounded"
    page.keys("s")
    page.wait_for("═ Level ═")
    page.keys("9")
    page.wait_gone("═ Level ═")
    poll(lambda: page.has("G A M E   O V E R") or page.keys("0"), "the well fills up", step=0)
    assert browser.evaluate("fwPage.audioState().wakes") == 1, "game over did not sound"
    poll(lambda: browser.evaluate("fwPage.audioState().state") == "closed", "the audio is closed again")
    page.keys("Enter")
    page.wait_for("Enter your name")
    # The name field's cursor blinks: each turn draws its row alone.
    browser.evaluate(SPY_ON_DRAWS)
    draws = poll(lambda: browser.evaluate("fwDraws.length >= 2 && fwDraws"), "the cursor blinks")
    assert set(draws) == {16}, f"picture rows sent to the canvas by each blink: {draws}"
    page.keys("W", "E", "B", "Enter")
    page.wait_for("Top Five")
    page.keys("Enter")
    page.wait_for("Main menu")


def folder_file(browser, name):
    return bytes(browser.evaluate(f"Array.from(FS.readFile('/fallwerk/{name}'))"))


def upload(browser, name, data, chooser="#upload-file"):
    """Chooses a file of the player's for an "Upload…", as the file chooser does;
    the folder it is in, for the caller to remove once the page has read it."""
    folder = tempfile.mkdtemp(prefix="fallwerk-upload-")
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    root = browser.page("DOM.getDocument")["root"]["nodeId"]
    node = browser.page("DOM.querySelector", nodeId=root, selector=chooser)["nodeId"]
    browser.page("DOM.setFileInputFiles", files=[path], nodeId=node)
    return folder


def an_upload_of_the_set_in_play_is_refused(browser, page):
    # The game before has put WEB into CLASSIC.TIL's tables, in memory: the
    # set goes back into its file when the editor is entered.
    loaded = browser.evaluate("UTF8ToString(_fw_web_loaded_tile_file())")
    assert loaded == "CLASSIC.TIL", f"the set in play is {loaded!r}"
    before = folder_file(browser, "CLASSIC.TIL")
    folder = upload(browser, "classic.til", b"\x01\x00" + before[2:])
    poll(lambda: "is the set FALLWERK has loaded" in page.status(), "the page refuses the upload")
    shutil.rmtree(folder)
    assert folder_file(browser, "CLASSIC.TIL") == before, "the upload was put in all the same"


def the_editor_saves_a_new_set(browser, page):
    page.keys("e")
    page.wait_for("New tiles")
    page.keys("n")
    page.wait_for("UNTITLED.TIL")
    page.keys("Enter", "s")
    page.wait_for("Save tiles as")
    page.keys("W", "E", "B", "S", "E", "T", "Enter")
    page.wait_gone("Save tiles as")
    page.wait_for("WEBSET.TIL")
    assert b"WEB       " in folder_file(browser, "CLASSIC.TIL"), "the score was not written back"


def an_upload_of_a_set_not_in_play_is_taken(browser, page):
    uploaded = b"\x01\x00" + folder_file(browser, "CLASSIC.TIL")[2:]
    dialogs = browser.dialogs
    folder = upload(browser, "CLASSIC.TIL", uploaded)
    poll(lambda: "CLASSIC.TIL is in the game folder" in page.status(), "the page takes the upload")
    shutil.rmtree(folder)
    assert browser.dialogs == dialogs + 1, "the page did not ask before it replaced CLASSIC.TIL"
    assert folder_file(browser, "CLASSIC.TIL") == uploaded, "the folder does not hold the upload"


def a_reload_finds_the_set(browser, page):
    # At once, without leaving the program: the save is in the storage
    # already.  The page asks before it goes (the program runs).
    dialogs = browser.dialogs
    browser.reload()
    page.wait_for("Wellcome to FALLWERK")
    assert browser.dialogs == dialogs + 1, "leaving a running game did not ask first"
    page.keys("Enter")
    page.wait_for("Main menu")
    page.keys("l")
    page.wait_for("Use cursor-keys")
    assert page.has("WEBSET.TIL"), "Load tiles does not list the saved set"
    assert page.has("CLASSIC.TIL"), "Load tiles does not list the shipped sets"


def quit_and_start_again(browser, page):
    page.keys("Escape")
    page.wait_gone("Use cursor-keys")
    page.keys("Escape")
    page.wait_for("Sure to quit ?")
    page.keys("Enter")
    page.wait_for("So long...")
    poll(lambda: "Press a key to start it again" in page.status(), "the page says the game has ended")
    page.keys("Enter")
    page.wait_for("Wellcome to FALLWERK")
    assert page.status() == "", f"the status line still says: {page.status()}"


def a_second_tab_waits_for_the_first(browser, page):
    # Each stores the whole folder: the second starts when the first is gone.
    target, session = browser.open_tab(page.browser.evaluate("location.href"))
    second = Page(browser, session)
    poll(lambda: "open in another tab" in second.status(), "the second tab says the game is open elsewhere")
    browser.close_tab(browser.target)
    browser.target, browser.session = target, session
    page.session = session
    page.wait_for("Wellcome to FALLWERK")


def tile_shape(page):
    """The squares of the falling tile (in the well's upper half, clear of
    what has landed), moved to the top left corner; None when there is none."""
    cells = page.cells()
    squares = [(x, y) for y in range(3, 13) for x in range(21, 41) if shows_square(*cells[y][x])]
    if not squares:
        return None
    left, top = min(x for x, _ in squares), min(y for _, y in squares)
    return frozenset((x - left, y - top) for x, y in squares)


def play_a_game(page, press):
    """Through the intro, a game at level 1 whose tile moves and turns, a
    pause and Quit, with press(action) for each action."""
    page.wait_for("Wellcome to FALLWERK")
    press("choose")
    page.wait_for("Main menu")
    press("choose")  # Start game, where the bar stands
    page.wait_for("═ Level ═")
    press("1")
    page.wait_gone("═ Level ═")
    left = poll(lambda: well(page), "a tile in the well")
    press("left")
    poll(lambda: well(page) == left - 2, "the tile moves left")
    # A tile whose turn looks the same (a square) is dropped for the next.
    for _ in range(6):
        shape = poll(lambda: tile_shape(page), "a tile at the top of the well")
        press("turn")
        try:
            poll(lambda: tile_shape(page) not in (None, shape), "the tile turns", timeout=1.5)
            break
        except AssertionError:
            press("drop")
    else:
        raise AssertionError("no tile turned")
    press("back")
    page.wait_for("GAME  PAUSED")
    press("up")  # from Continue round to Quit
    press("choose")
    page.wait_for("Main menu")


def enter_a_name_after_game_over(page, press, name=None):
    """A game at level 9 dropped until it is over, and the name typed (or
    the one offered taken) into the top five."""
    press("choose")
    page.wait_for("═ Level ═")
    press("9")
    page.wait_gone("═ Level ═")
    poll(lambda: page.has("G A M E   O V E R") or press("drop"), "the well fills up", step=0)
    press("choose")
    page.wait_for("Enter your name")
    if name:
        name()
    press("choose")
    page.wait_for("Top Five")
    shown = page.text()
    press("choose")
    page.wait_for("Main menu")
    return shown


TOUCH_KEYS = {"choose": "Enter", "left": "ArrowLeft", "up": "ArrowUp", "turn": "Numpad5", "drop": "Space",
              "back": "Escape"}


def tap_key(browser, action):
    code = TOUCH_KEYS.get(action, f"Digit{action}")
    x, y = browser.evaluate(f"""(() => {{
        const key = document.querySelector('.touch [data-code="{code}"]');
        key.scrollIntoView({{block: 'nearest'}});
        const r = key.getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2]; }})()""")
    browser.page("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
    browser.page("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def phone(browser, width, height):
    browser.page("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=3,
                 mobile=True, screenOrientation={"type": "portraitPrimary" if height > width else
                                                 "landscapePrimary", "angle": 0 if height > width else 90})
    browser.page("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)


def boxes(browser):
    return browser.evaluate("""(() => { const out = {};
        for (const id of ['screen', 'arrows', 'buttons']) {
          const r = document.getElementById(id).getBoundingClientRect();
          out[id] = [r.left, r.top, r.right, r.bottom];
        }
        out.viewport = [innerWidth, innerHeight, document.documentElement.scrollWidth];
        return out; })()""")


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def touch_keys_play_on_a_phone_upright(browser, page):
    phone(browser, 390, 844)
    browser.navigate(browser.evaluate("location.href"))
    page.wait_for("Wellcome to FALLWERK")
    b = boxes(browser)
    assert b["viewport"][0] == 390 and b["viewport"][2] <= 390, f"the page is not the phone's width: {b['viewport']}"
    assert b["screen"][0] == 0 and b["screen"][2] == 390, f"the screen is not the width: {b['screen']}"
    assert b["arrows"][1] >= b["screen"][3] and b["buttons"][1] >= b["screen"][3], \
        f"the keys are not beneath the screen: {b}"
    assert not page.browser.evaluate("window.visualViewport.scale !== 1"), "the page is zoomed"
    play_a_game(page, lambda action: tap_key(browser, action))

    def type_name():
        tap_key_typing(browser)
        browser.page("Input.insertText", text="Tap")
        poll(lambda: page.has("TAP"), "the name field shows what the device's keyboard typed")

    shown = enter_a_name_after_game_over(page, lambda action: tap_key(browser, action), type_name)
    assert "TAP" in shown, "the typed name is not in the top five"
    # A double tap on a key is two keys, not a zoom.
    assert browser.evaluate("window.visualViewport.scale") == 1, "a tap zoomed the page"


def tap_key_typing(browser):
    x, y = browser.evaluate("""(() => { const r = document.getElementById('type-keys').getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2]; })()""")
    browser.page("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
    browser.page("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
    poll(lambda: browser.evaluate("document.activeElement.id === 'typing'"), "the device's keyboard is open")


def touch_keys_play_on_a_phone_on_its_side(browser, page):
    phone(browser, 844, 390)
    browser.navigate(browser.evaluate("location.href"))
    page.wait_for("Wellcome to FALLWERK")
    b = boxes(browser)
    assert b["arrows"][2] <= b["screen"][0] and b["buttons"][0] >= b["screen"][2], \
        f"the keys are not beside the screen: {b}"
    assert b["screen"][3] <= 390 and not overlaps(b["arrows"], b["screen"]) \
        and not overlaps(b["buttons"], b["screen"]), f"the screen is covered or cut: {b}"
    play_a_game(page, lambda action: tap_key(browser, action))


# A stand-in for the browser's screen wake lock: every lock the page asks
# for, and whether it has been let go.
STAND_IN_WAKE_LOCK = """(() => {
  window.fwWakeLocks = [];
  Object.defineProperty(navigator, 'wakeLock', {configurable: true, value: {request: type => {
    const lock = new EventTarget();
    lock.released = false;
    lock.release = () => { lock.released = true; lock.dispatchEvent(new Event('release')); return Promise.resolve(); };
    fwWakeLocks.push(lock);
    return Promise.resolve(lock);
  }}});
})()"""
AWAKE = "fwWakeLocks.filter(lock => !lock.released).length"

# The size of a character cell on the page, and the columns and rows of the
# screen (1-based) that its box shows whole.
CELLS = """(() => {
  const r = document.getElementById('screen').getBoundingClientRect();
  const box = document.getElementById('screen-box').getBoundingClientRect();
  const w = r.width / 80, h = r.height / 25;
  return {w: w, h: h, first: Math.ceil((Math.max(box.left, 0) - r.left) / w - 0.01) + 1,
          last: Math.floor((Math.min(box.right, innerWidth) - r.left) / w + 0.01),
          top: Math.ceil((box.top - r.top) / h - 0.01) + 1, bottom: Math.floor((box.bottom - r.top) / h + 0.01)};
})()"""


def cells(browser):
    c = browser.evaluate(CELLS)
    c["size"] = f"{c['w']:.2f} x {c['h']:.2f}"
    return c


def touch_at(browser, code):
    return browser.evaluate(f"""(() => {{
        const r = document.querySelector('.touch [data-code="{code}"]').getBoundingClientRect();
        return {{x: r.x + r.width / 2, y: r.y + r.height / 2}}; }})()""")


def keys_down(browser):
    return browser.evaluate("Array.from(document.querySelectorAll('.touch .down'), key => key.dataset.code)")


def load_again(browser, page):
    """Loads the page anew and waits for its intro: the old page's intro
    may still be on show for a moment after the load is asked for."""
    browser.evaluate("window.fwOldPage = true")
    browser.navigate(browser.evaluate("location.href"))

    def new_intro():
        try:
            return browser.evaluate("!window.fwOldPage") and page.has("Wellcome to FALLWERK")
        except ProtocolError:
            return False  # between the two pages
    poll(new_intro, "the page is loaded again")


def a_phone_game(browser, page, width, height):
    """A game on the phone: shown closer while it is played and whole in its
    windows, a thumb sliding from Left onto Right, the screen kept awake."""
    phone(browser, width, height)
    load_again(browser, page)
    browser.evaluate(STAND_IN_WAKE_LOCK)
    tap_key(browser, "choose")
    page.wait_for("Main menu")
    menu = cells(browser)
    assert (menu["first"], menu["last"]) == (1, 80), f"the main menu is not shown whole: {menu}"
    tap_key(browser, "choose")
    page.wait_for("═ Level ═")
    tap_key(browser, "1")
    page.wait_gone("═ Level ═")
    left = poll(lambda: well(page), "a tile in the well")
    poll(lambda: browser.evaluate(AWAKE) == 1, "the screen is kept awake in a game")
    frame = find(page, "╔")[0] + 1  # the well's frame, left of the panel's
    upright = height > width
    game = poll(lambda: (lambda c: c if not upright or c["w"] > menu["w"] else None)(cells(browser)),
                "the game is shown closer")
    print(f"  {width} x {height}: a cell {menu['size']} CSS pixels in the menu, {game['size']} in a game,"
          f" columns {game['first']}-{game['last']} shown")
    assert game["first"] <= frame and game["last"] >= 67 and (game["top"], game["bottom"]) == (1, 25), \
        f"the well or the readouts are cut: {game}"
    if upright:
        assert game["w"] >= 1.5 * menu["w"] and game["h"] >= 1.5 * menu["h"], \
            f"the game is not half as large again: {menu['size']} -> {game['size']}"
    else:
        assert game["w"] >= menu["w"], f"the game is shown smaller: {menu['size']} -> {game['size']}"

    # A thumb on Left slides onto Right and lifts.
    start, end = touch_at(browser, "ArrowLeft"), touch_at(browser, "ArrowRight")
    browser.page("Input.dispatchTouchEvent", type="touchStart", touchPoints=[start])
    moved = poll(lambda: (lambda x: x if x is not None and x <= left - 2 else None)(well(page)),
                 "Left moves the tile")
    # Moves come to the page with the next frame.
    browser.page("Input.dispatchTouchEvent", type="touchMove", touchPoints=[end])
    poll(lambda: keys_down(browser) == ["ArrowRight"], "Right is down and Left up after the slide")
    poll(lambda: (well(page) or 0) > moved, "the slide onto Right moves the tile right")
    browser.page("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
    poll(lambda: keys_down(browser) == [], "no key is down once the finger lifts")

    # A window of the game is shown whole, and lets the screen sleep.
    tap_key(browser, "back")
    page.wait_for("GAME  PAUSED")
    poll(lambda: browser.evaluate(AWAKE) == 0, "the pause lets the screen sleep")
    paused = cells(browser)
    assert (paused["first"], paused["last"]) == (1, 80) and paused["w"] < game["w"], f"the pause window: {paused}"
    tap_key(browser, "choose")  # Continue
    page.wait_gone("GAME  PAUSED")
    poll(lambda: browser.evaluate(AWAKE) == 1, "the screen is kept awake again")
    assert cells(browser)["w"] == game["w"], "the game is not shown closer again"

    target, _ = browser.open_tab("about:blank")
    poll(lambda: browser.evaluate("document.visibilityState") == "hidden", "the page is hidden")
    poll(lambda: browser.evaluate(AWAKE) == 0, "a hidden page lets the screen sleep")
    browser.close_tab(target)
    browser.call("Target.activateTarget", targetId=browser.target)
    poll(lambda: browser.evaluate(AWAKE) == 1, "the page shown again keeps it awake")

    tap_key(browser, "back")
    page.wait_for("GAME  PAUSED")
    tap_key(browser, "up")
    tap_key(browser, "choose")
    page.wait_for("Main menu")
    assert browser.evaluate(AWAKE) == 0 and cells(browser)["w"] < game["w"], "the game has ended"


def the_phones_settings(browser, page, width, height):
    """The left-handed layout (kept for the next visit), and a vibration at
    each touch key once asked for."""
    phone(browser, width, height)
    load_again(browser, page)
    browser.evaluate("document.getElementById('left-handed').click()")
    load_again(browser, page)
    assert browser.evaluate("document.getElementById('left-handed').checked"), "the page forgot the left hand"
    b = boxes(browser)
    if height > width:
        assert b["buttons"][2] <= b["arrows"][0] and b["arrows"][1] >= b["screen"][3], f"left-handed: {b}"
    else:
        assert b["buttons"][2] <= b["screen"][0] and b["arrows"][0] >= b["screen"][2], f"left-handed: {b}"
    tap_key(browser, "choose")
    page.wait_for("Main menu")
    browser.evaluate("document.getElementById('left-handed').click()")
    b = boxes(browser)
    assert b["arrows"][2] <= b["buttons"][0], f"the right hand's layout does not come back: {b}"

    browser.evaluate("window.fwBuzzes = []; navigator.vibrate = ms => { fwBuzzes.push(ms); return true; }")
    tap_key(browser, "up")
    browser.evaluate("document.getElementById('vibrate').click()")
    tap_key(browser, "up")
    tap_key(browser, "up")
    buzzes = browser.evaluate("fwBuzzes")
    assert len(buzzes) == 2 and all(0 < ms <= 50 for ms in buzzes), f"vibrations: {buzzes}"
    browser.evaluate("document.getElementById('vibrate').click()")


def the_keys_keep_clear_of_the_notch(browser, page):
    """A phone on its side with its notch at the left and the home bar
    beneath: no key lies under either."""
    phone(browser, 844, 390)
    insets = {"top": 0, "left": 47, "right": 0, "bottom": 21}
    browser.page("Emulation.setSafeAreaInsetsOverride", insets=insets)
    try:
        load_again(browser, page)
        b = boxes(browser)
        for side in ("arrows", "buttons"):
            keys = browser.evaluate(f"""Array.from(document.querySelectorAll('#{side} button'), key => {{
                const r = key.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; }})""")
            for key in keys:
                assert key[0] >= insets["left"] and key[3] <= 390 - insets["bottom"], \
                    f"a key in the safe area's margin: {key} ({b})"
    finally:
        browser.page("Emulation.setSafeAreaInsetsOverride", insets={})


def phone_games(browser, page):
    for width, height in ((390, 844), (844, 390)):
        a_phone_game(browser, page, width, height)
        the_phones_settings(browser, page, width, height)
    the_keys_keep_clear_of_the_notch(browser, page)


# The standard gamepad's buttons, by their index in Gamepad.buttons.
PAD_BUTTONS = {"choose": 0, "turn": 0, "back": 1, "drop": 2, "up": 12, "left": 14}
STAND_IN_PAD = """(() => {
  window.fwPad = {id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                  axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
  navigator.getGamepads = () => [fwPad, null, null, null];
  window.dispatchEvent(new Event('gamepadconnected'));
})()"""


def press_pad(browser, action):
    index = PAD_BUTTONS[action]
    # Held for three frames: the page looks at the gamepad once a frame.
    browser.evaluate("(async () => { const frame = () => new Promise(r => requestAnimationFrame(r));"
                     f" fwPad.buttons[{index}].pressed = true; await frame(); await frame(); await frame();"
                     f" fwPad.buttons[{index}].pressed = false; await frame(); await frame(); }})()")


def a_gamepad_plays(browser, page):
    browser.page("Emulation.clearDeviceMetricsOverride")
    browser.page("Emulation.setTouchEmulationEnabled", enabled=False)
    load_again(browser, page)
    browser.evaluate(STAND_IN_PAD)
    # The page looks for gamepads once it is asked to, and remembers it.
    browser.evaluate("document.getElementById('gamepad').click(); window.fwOldPage = true;")
    browser.reload()
    poll(lambda: browser.evaluate("!window.fwOldPage") and page.has("Wellcome to FALLWERK"),
         "the page is loaded again")
    assert browser.evaluate("document.getElementById('gamepad').checked"), "the page forgot the gamepad"
    browser.evaluate(STAND_IN_PAD)
    # A level's digit has no button: the bar stands on 1, which A chooses.
    play_a_game(page, lambda action: press_pad(browser, "choose" if action == "1" else action))


# The bytes of a file of the game folder as the browser's storage holds them
# (IndexedDB, where the page keeps the folder), null when it holds none.
STORED = """(name => new Promise(resolve => {
  const open = indexedDB.open('/fallwerk');
  open.onerror = () => resolve(null);
  open.onsuccess = () => {
    const get = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').get('/fallwerk/' + name);
    get.onerror = () => resolve(null);
    get.onsuccess = () => resolve(get.result && get.result.contents ? Array.from(new Uint8Array(get.result.contents)) : null);
  };
}))"""


def stored_file(browser, name):
    data = browser.evaluate(f"{STORED}({json.dumps(name)})")
    return bytes(data) if data is not None else b""


KEYBOARD = {"choose": "Enter", "drop": "0"}  # the actions of a game on the keyboard


def to_main_menu(page):
    poll(lambda: page.has("Main menu") or page.has("Wellcome to FALLWERK"), "the intro or the main menu")
    if page.has("Wellcome to FALLWERK"):
        page.keys("Enter")
    page.wait_for("Main menu")


def a_discarded_hidden_tab_keeps_the_score(browser, page):
    # A score entered, then another tab in front: the browser may discard
    # the hidden page, as a phone often does (Page.crash stands in for it).
    url = browser.evaluate("location.href")
    to_main_menu(page)
    tiles = browser.evaluate("UTF8ToString(_fw_web_loaded_tile_file())")

    def typed():
        page.keys("H", "I", "D", "D", "E", "N")

    enter_a_name_after_game_over(page, lambda action: page.keys(KEYBOARD.get(action, action)), typed)
    assert b"HIDDEN" not in folder_file(browser, tiles), "the tables were written before the page was hidden"
    target, session = browser.open_tab("about:blank")
    poll(lambda: browser.evaluate("document.visibilityState") == "hidden", "the page is hidden")
    poll(lambda: b"HIDDEN" in stored_file(browser, tiles), "the score is stored when the page is hidden", timeout=10)
    try:
        browser.page("Page.crash", timeout=2)
    except Exception:
        pass  # the page is gone before it answers
    browser.close_tab(target)
    browser.call("Target.activateTarget", targetId=browser.target)
    browser.navigate(url)
    page.wait_for("Wellcome to FALLWERK")
    assert b"HIDDEN" in folder_file(browser, tiles), "the score is gone after the discard"
    page.keys("Enter")
    page.wait_for("Main menu")


GAMES = "Array.from(document.getElementById('games').options, o => [o.value, o.textContent, o.disabled])"


def click(browser, button):
    browser.evaluate(f"document.getElementById('{button}').click()")


def games_are_listed_watched_shared_and_put_in(browser, page):
    # A game played in the page is in the list at once, newest first.
    url = browser.evaluate("location.origin + location.pathname")
    to_main_menu(page)
    before = browser.evaluate(GAMES)
    enter_a_name_after_game_over(page, lambda action: page.keys(KEYBOARD.get(action, action)),
                                 lambda: page.keys("L", "I", "S", "T"))
    games = poll(lambda: (lambda now: len(now) == len(before) + 1 and now)(browser.evaluate(GAMES)),
                 "the game is added to the list")
    newest, line, _ = games[0]
    assert re.fullmatch(r"GAME\d{4}\.FWR", newest) and "LIST" in line and "level 9" in line, f"listed: {line!r}"

    # Its link, as the player copies it; a damaged one is refused and the
    # program goes on.
    browser.evaluate(f"document.getElementById('games').value = '{newest}'")
    click(browser, "game-link")
    link = poll(lambda: (lambda u: "#FWR" in u and u)(browser.evaluate("location.href")), "the link is made")
    assert link in page.status(), f"the status line does not show the link: {page.status()!r}"
    damaged = link[:-12] + ("A" if link[-12] != "A" else "B") + link[-11:]
    browser.navigate(damaged)
    refusal = poll(lambda: (lambda s: s.startswith("The link: ") and s)(page.status()), "the damaged link is refused")
    assert "FWR" not in refusal and page.has("Main menu") and not page.has("REPLAY"), f"refused as {refusal!r}"
    for hash, told in (("FWXAAAA", "The link: This is no FALLWERK recording"),
                       ("FWCAAAA", "The challenge: "), ("FWTAAAA", "The tile set: "),
                       ("top", "The link holds no recorded game, challenge or tile set")):
        browser.navigate(f"{url}#{hash}")
        poll(lambda: page.status().startswith(told), f"#{hash} is refused")
    assert page.has("Main menu"), "a refused link ended the program"

    # The good link watches the game, in the open page and in a new one,
    # to its end: the same score, and leaving comes back to the program.
    browser.navigate(link)
    page.wait_for(" REPLAY ")
    assert "REPLAY" in page.text().split("\n")[0], "REPLAY is not in the title row"
    page.keys("Escape")
    page.wait_for("Wellcome to FALLWERK")
    browser.reload()
    page.wait_for(" REPLAY ")
    page.keys("Up", "Up", "Up", "Up", "Up", "Up")  # as fast as it can
    page.wait_for("[Esc] leave")
    score = re.search(r"score +(\d+)", line).group(1)
    assert score in page.text(), f"the watched game did not end at score {score}"
    page.keys("Escape")
    page.wait_for("Wellcome to FALLWERK")
    page.keys("Enter")
    page.wait_for("Main menu")

    # Watch from the list does the same from the running program.
    browser.navigate(url)
    page.wait_for("Wellcome to FALLWERK")
    browser.evaluate(f"document.getElementById('games').value = '{newest}'")
    click(browser, "watch")
    page.wait_for(" REPLAY ")
    page.keys("Escape")
    page.wait_for("Wellcome to FALLWERK")

    # A recording put in goes under the next number; a damaged one does not.
    data = folder_file(browser, newest)
    folder = upload(browser, "broken.fwr", data[:-3] + bytes([data[-3] ^ 1]) + data[-2:], "#game-upload-file")
    poll(lambda: '"broken.fwr" is not taken: ' in page.status(), "the damaged upload is refused")
    shutil.rmtree(folder)
    assert len(browser.evaluate(GAMES)) == len(games), "the damaged recording was put in"
    folder = upload(browser, "friend.fwr", data, "#game-upload-file")
    poll(lambda: "is in the game folder: Watch plays it" in page.status(), "the upload is taken")
    shutil.rmtree(folder)
    put_in = browser.evaluate(GAMES)
    assert len(put_in) == len(games) + 1 and put_in[0][1].endswith(line[12:]), f"the list after: {put_in[:2]}"
    assert folder_file(browser, put_in[0][0]) == data, "the folder does not hold the upload"
    page.keys("Enter")
    page.wait_for("Main menu")

    # Its challenge, opened in a new page, plays the same start again; the
    # game played is in the list at its end.
    click(browser, "game-challenge")
    poll(lambda: "#FWC" in browser.evaluate("location.href"), "the challenge's link is made")
    browser.reload()
    poll(lambda: page.has("G A M E   O V E R") or page.keys("0"), "the challenge is played", step=0)
    assert not page.has("Main menu") and not page.has("REPLAY"), "the challenge was not played"
    page.keys("Enter")
    page.wait_for("Enter your name")
    page.keys("C", "H", "Enter")
    page.wait_for("Top Five")
    page.keys("Enter")
    page.wait_for("Your game, to share: FWR")
    games = poll(lambda: (lambda now: len(now) == len(put_in) + 1 and now)(browser.evaluate(GAMES)),
                 "the challenge's game is added to the list")
    assert "CH" in games[0][1] and "level 9" in games[0][1], f"listed: {games[0][1]!r}"
    page.keys("Enter")
    page.wait_for("Wellcome to FALLWERK")
    page.keys("Enter")
    page.wait_for("Main menu")
    browser.navigate(url)  # no link to open again


SERVICE_WORKER = """(async () => {
  const registration = await navigator.serviceWorker.ready;
  return !!registration.active && !!navigator.serviceWorker.controller;
})()"""


def the_page_plays_with_no_network(browser, page, server):
    # The first visit was not served by the worker: the next one is.
    if not browser.evaluate(SERVICE_WORKER):
        browser.reload()
        page.wait_for("Wellcome to FALLWERK")
        assert browser.evaluate(SERVICE_WORKER), "no service worker serves the page"
    server.close()
    browser.reload()
    page.wait_for("Wellcome to FALLWERK")
    page.keys("Enter")
    page.wait_for("Main menu")


# Whether the worker waiting to take over (a new build's) is there when its
# installing ends: "waiting", "failed" or "none".
UPDATE = """(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  await registration.update().catch(() => {});
  const worker = registration.installing;
  if (!worker) return registration.waiting ? 'waiting' : 'none';
  return await new Promise(done => worker.addEventListener('statechange', () => {
    if (worker.state === 'installed') done('waiting');
    if (worker.state === 'redundant') done('failed');
  }));
})()"""

PAGE_FILES = ("fallwerk.html", "fallwerk.js", "fallwerk.wasm", "fallwerk.data", "fallwerk.webmanifest",
              "fallwerk-192.png", "fallwerk-512.png", "fallwerk-sw.js")


def a_new_build_replaces_the_old_one_whole():
    """A copy of the page served, then a new build of it in its place: the
    page goes on with the old build's files until it is closed, and a new
    build's worker takes none of a mix of two builds."""
    folder = tempfile.mkdtemp(prefix="fw-page-")
    for name in PAGE_FILES:
        shutil.copy(os.path.join(BUILD, name), folder)
    server = Server(folder)
    browser = Browser()
    page = Page(browser)
    url = server.url("fallwerk.html")

    def new_build(script_end):
        with open(os.path.join(folder, "fallwerk.js"), "a") as f:
            f.write(script_end)
        subprocess.run(["cmake", f"-DDIR={folder}",
                        f"-DSOURCE={os.path.join(SOURCE, 'frontend', 'web', 'service_worker.js')}", "-P",
                        os.path.join(SOURCE, "frontend", "web", "service_worker.cmake")], check=True)

    try:
        browser.navigate(url)
        page.wait_for("Wellcome to FALLWERK")
        browser.evaluate("navigator.serviceWorker.ready")
        new_build("\nwindow.fwBuild = 2;\n")
        # The server's script changes again: the worker of build 2 finds a
        # script that is not its own.
        with open(os.path.join(folder, "fallwerk.js"), "a") as f:
            f.write("window.fwBuild = 3;\n")
        assert browser.evaluate(UPDATE) == "failed", "a worker took the files of two builds"
        browser.reload()
        page.wait_for("Wellcome to FALLWERK")
        assert browser.evaluate("window.fwBuild === undefined"), "the page runs a script of another build"

        new_build("")  # build 3, whole
        assert browser.evaluate(UPDATE) == "waiting", "the new build's worker did not install"
        browser.reload()
        page.wait_for("Wellcome to FALLWERK")
        assert browser.evaluate("window.fwBuild === undefined"), "the open page took a new build's script"
        poll(lambda: "new version" in page.status(), "the page says a new version is here")

        # All pages closed, the next one is all of the new build.  The old
        # worker gives way a moment after its last page has gone: a page
        # opened at once may still be the old build's, whole.
        for _ in range(10):
            browser.close_tab(browser.target)
            time.sleep(0.5)
            browser.target, browser.session = browser.open_tab(url)
            page.wait_for("Wellcome to FALLWERK")
            build = browser.evaluate("window.fwBuild")
            assert build in (None, 3), f"a page of build {build}"
            if build == 3:
                break
        assert build == 3, "the new build did not take over"
        page.keys("Enter")
        page.wait_for("Main menu")
    finally:
        browser.close()
        server.close()
        shutil.rmtree(folder, ignore_errors=True)


# FW_PAGE_STEPS=name,name runs those steps alone, on a fresh page.
STEPS = [globals()[name] for name in os.environ.get("FW_PAGE_STEPS", "").split(",") if name]


def main():
    server = Server(BUILD)
    browser = Browser()
    page = Page(browser)
    step = None
    try:
        browser.navigate(server.url("fallwerk.html"))
        for step in STEPS or (main_menu_is_drawn_in_the_vga_font, keys_are_kept_from_the_browser,
                     fullscreen_gives_esc_and_the_f_keys_to_the_game, a_key_is_drawn_in_the_frame_it_came_in,
                     a_game_moves_its_tile, the_settings_panel_changes_colours_keys_and_repeat,
                     game_over_sounds_through_web_audio,
                     an_upload_of_the_set_in_play_is_refused, the_editor_saves_a_new_set,
                     an_upload_of_a_set_not_in_play_is_taken, a_reload_finds_the_set,
                     quit_and_start_again, a_second_tab_waits_for_the_first,
                     touch_keys_play_on_a_phone_upright, touch_keys_play_on_a_phone_on_its_side,
                     phone_games, a_gamepad_plays, a_discarded_hidden_tab_keeps_the_score,
                     games_are_listed_watched_shared_and_put_in):
            step(browser, page)
            print(f"ok: {step.__name__}")
        if not STEPS:
            step = the_page_plays_with_no_network
            step(browser, page, server)
            print(f"ok: {step.__name__}")
            step = a_new_build_replaces_the_old_one_whole
            step()
            print(f"ok: {step.__name__}")
    except Exception:
        traceback.print_exc()
        print(f"FAIL: {step.__name__ if step else 'start'}")
        print("---- screen ----")
        try:
            print(page.text())
            print("---- status: " + str(page.status()))
        except Exception as e:
            print(f"(no screen: {e})")
        return 1
    finally:
        browser.close()
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
