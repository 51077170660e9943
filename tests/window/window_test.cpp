// SPDX-License-Identifier: GPL-2.0-or-later
// The window front end on SDL's dummy video driver: the VGA picture of
// the real program against one the test builds from the font and the page,
// the blink and cursor phases and when the window is drawn at all, the keys
// of the keyboard as BIOS key words, the picture's place in the window on
// both ways to the window, what of the window is sent to the display (on
// the offscreen driver), and closing the window, also at the end of a game.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "frontend/common/account.h"
#include "frontend/common/settings.h"
#include "frontend/common/vga_font.h"
#include "frontend/common/vga_palette.h"
#include "frontend/common/vga_text.h"
#include "frontend/window/screen.h"
#include "frontend/window/sdl_keys.h"
#include "frontend/window/window_host.h"
#include "platform/machine.h"
#include "shell/fallwerk.h"
#include "support/game_folder.h"
#include "ui/scree.h"
#include "window/scripted_port.h"

namespace fw {
namespace {

using test::GameFolder;
using test::ScriptedPort;
using test::ScriptIdle;

class SdlVideo : public ::testing::Environment {
 public:
  void SetUp() override {
    // The dummy driver draws in memory, like offscreen, and loads no EGL.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
};
const auto* const kVideo = ::testing::AddGlobalTestEnvironment(new SdlVideo);

uint32_t rgb(int vga) {
  const vga::Rgb c = vga::kVgaColors[vga];
  return 0xFF000000u | c.r << 16 | c.g << 8 | c.b;
}

// The VGA picture of a page as the test understands it, pixel by pixel.
std::vector<uint32_t> expected_picture(const uint8_t* page, const pc::Cursor& cursor, bool blink_on,
                                       bool cursor_on) {
  std::vector<uint32_t> out(720 * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      const int cell = (y / 16) * 80 + x / 9;
      const uint8_t ch = page[cell * 2], attr = page[cell * 2 + 1];
      const int row = y % 16, column = x % 9;
      int bit_column = column;
      if (column == 8) bit_column = ch >= 0xC0 && ch <= 0xDF ? 7 : -1;
      const bool ink = bit_column >= 0 && ((vga::kFont[ch][row] >> (7 - bit_column)) & 1) != 0;
      const bool shown = ink && (!(attr & 0x80) || blink_on);
      uint32_t colour = rgb(shown ? attr & 0x0F : (attr >> 4) & 0x07);
      const bool cursor_cell = cursor.x == x / 9 + 1 && cursor.y == y / 16 + 1;
      const int cursor_top = cursor.shape == pc::CursorShape::solid ? 0 : 14;
      if (cursor_on && cursor_cell && cursor.shape != pc::CursorShape::hidden && row >= cursor_top)
        colour = rgb(attr & 0x0F);
      out[y * 720 + x] = colour;
    }
  }
  return out;
}

uint32_t pixel(std::span<const uint32_t> picture, int x, int y) { return picture[y * 720 + x]; }

// A host on a fresh window with a scripted clock.
struct Window {
  ScriptedPort port;
  window::Screen screen{720, 540};
  window::WindowHost host{port, screen};
};

using Path = window::Screen::Path;

// A page of blanks in one attribute.
std::vector<uint8_t> blank_page(uint8_t attr) {
  std::vector<uint8_t> page(pc::kPageBytes);
  for (int i = 0; i < pc::kPageBytes; i += 2) page[i] = ' ', page[i + 1] = attr;
  return page;
}

void put(std::vector<uint8_t>& page, int x, int y, uint8_t ch, uint8_t attr) {
  page[((y - 1) * 80 + x - 1) * 2] = ch;
  page[((y - 1) * 80 + x - 1) * 2 + 1] = attr;
}

TEST(WindowPicture, TheMainMenuIsTheFontOnThePageWithLinesJoinedInTheNinthColumn) {
  GameFolder folder;
  folder.install();
  Window w;
  pc::Machine machine(w.host);
  pc::MachineScope scope(machine);
  reset_window_stack();
  // The intro takes 0.76 s before its OK button waits.
  w.port.key_at(ScriptedPort::kStartUs + 1'000'000, SDL_SCANCODE_RETURN, SDLK_RETURN);
  w.port.end_us = ScriptedPort::kStartUs + 2'000'000;
  char path[] = "C:\\FALLWERK.EXE";
  char* argv[] = {path, nullptr};
  EXPECT_THROW(fallwerk_main(1, argv), ScriptIdle);
  reset_window_stack();

  const uint8_t* page = machine.page(0);
  ASSERT_EQ(page[((7 - 1) * 80 + 30 - 1) * 2], 0xC9) << "the main menu's frame";
  const auto picture = w.host.picture();
  const bool blink_on = vga::blink_on_at(w.port.now_us);
  EXPECT_TRUE(std::vector<uint32_t>(picture.begin(), picture.end()) ==
              expected_picture(page, machine.cursor(), blink_on, vga::cursor_on_at(w.port.now_us)));

  // The frame's corner (30, 7) is a line-drawing character: its ninth column
  // continues the horizontal line.  The 'M' of the title (36, 7) keeps it blank.
  const int corner_x = 29 * 9, corner_y = 6 * 16, yellow = 14, blue = 1;
  int ink_in_ninth = 0;
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(pixel(picture, corner_x + 8, corner_y + row), pixel(picture, corner_x + 7, corner_y + row))
        << row;
    ink_in_ninth += pixel(picture, corner_x + 8, corner_y + row) == rgb(yellow);
  }
  EXPECT_GT(ink_in_ninth, 0);
  const int m_x = 35 * 9;
  ASSERT_EQ(page[((7 - 1) * 80 + 36 - 1) * 2], 'M');
  for (int row = 0; row < 16; ++row) {
    const bool ink = (vga::kFont['M'][row] & 0x01) != 0;
    EXPECT_EQ(pixel(picture, m_x + 7, corner_y + row), rgb(ink ? yellow : blue)) << row;
    EXPECT_EQ(pixel(picture, m_x + 8, corner_y + row), rgb(blue)) << row;
  }
}

TEST(WindowPicture, BlinkingCellsShowTheirGlyphInOnePhaseOnlyAndOnEightBackgrounds) {
  Window w;
  auto page = blank_page(0x07);
  put(page, 10, 5, 'A', 0xCE);  // blinking yellow on red (bit 7 takes the bright background's place)
  const pc::Cursor hidden{1, 1, pc::CursorShape::hidden};
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    // The middle of a phase of 16 frames at 70 Hz.
    w.port.now_us = (on ? 32 : 16) * 1'000'000 / 70 + 100'000;
    ASSERT_EQ(vga::blink_on_at(w.port.now_us), on);
    w.host.present(page.data(), pc::kAllRows, hidden);
    const auto picture = w.host.picture();
    EXPECT_TRUE(std::vector<uint32_t>(picture.begin(), picture.end()) ==
                expected_picture(page.data(), hidden, on, true));
    int yellow = 0, red = 0;
    for (int y = 64; y < 80; ++y)
      for (int x = 81; x < 90; ++x) {
        yellow += pixel(picture, x, y) == rgb(14);
        red += pixel(picture, x, y) == rgb(4);
      }
    EXPECT_EQ(yellow > 0, on);
    EXPECT_EQ(yellow + red, 16 * 9);
  }
}

TEST(WindowPicture, CursorShapesAreTheUnderlineTheWholeCellOrNothingInTheCellsColour) {
  struct Case {
    pc::CursorShape shape;
    int first_row;  // 16: none
  };
  for (Case c : {Case{pc::CursorShape::normal, 14}, Case{pc::CursorShape::solid, 0},
                 Case{pc::CursorShape::hidden, 16}}) {
    SCOPED_TRACE(static_cast<int>(c.shape));
    Window w;
    auto page = blank_page(0x1E);  // yellow on blue
    const pc::Cursor cursor{40, 12, c.shape};
    w.port.now_us = 4 * 1'000'000 / 70;  // inside the cursor's first phase of 8 frames
    ASSERT_TRUE(vga::cursor_on_at(w.port.now_us));
    w.host.present(page.data(), pc::kAllRows, cursor);
    const auto picture = w.host.picture();
    for (int row = 0; row < 16; ++row)
      for (int x = 39 * 9; x < 40 * 9; ++x)
        EXPECT_EQ(pixel(picture, x, 11 * 16 + row), rgb(row >= c.first_row ? 14 : 1)) << row;

    // Half a cursor period later it is gone, and only there is it drawn again.
    const int64_t drawn = w.host.pictures_drawn();
    w.port.now_us = 12 * 1'000'000 / 70;
    w.host.present(page.data(), pc::kAllRows, cursor);
    EXPECT_EQ(w.host.pictures_drawn(), drawn + (c.shape == pc::CursorShape::hidden ? 0 : 1));
    EXPECT_EQ(pixel(w.host.picture(), 39 * 9, 11 * 16 + 15), rgb(1));
  }
}

// The palette chosen in the settings colours the whole picture.
TEST(WindowPicture, ThePaletteChosenColoursEveryCell) {
  settings::use_palette(settings::Palette::protanopia);
  Window w;
  auto page = blank_page(0x1E);  // yellow on blue
  put(page, 1, 1, 0xDB, 0x06);   // a brown square
  w.host.present(page.data(), pc::kAllRows, {1, 1, pc::CursorShape::hidden});
  settings::use_palette(settings::Palette::vga);
  const auto& protan = vga::kPalettes[static_cast<int>(settings::Palette::protanopia)];
  const auto argb = [](vga::Rgb c) { return 0xFF000000u | c.r << 16 | c.g << 8 | c.b; };
  EXPECT_EQ(pixel(w.host.picture(), 4, 4), argb(protan[6]));
  EXPECT_EQ(pixel(w.host.picture(), 719, 399), argb(protan[1]));
  EXPECT_NE(argb(protan[6]), rgb(6));
}

TEST(WindowHost, IdleWaitsWithoutATimeOutAndABlinkingPageWakesOnlyAtItsTurns) {
  Window w;
  pc::KeyboardBuffer kb;
  auto page = blank_page(0x07);
  const pc::Cursor hidden{1, 1, pc::CursorShape::hidden};
  w.host.present(page.data(), pc::kAllRows, hidden);
  const int64_t drawn = w.host.pictures_drawn();
  EXPECT_THROW(w.host.wait(pc::kNoDeadline, kb), ScriptIdle);
  EXPECT_EQ(w.port.waits, 1);
  EXPECT_EQ(w.port.last_timeout_us, -1);  // no timer of its own
  EXPECT_EQ(w.host.pictures_drawn(), drawn);

  // A blinking cell: woken at each turn of 16 frames, drawn once each.
  put(page, 1, 1, 'X', 0x87);
  w.port.now_us = 0;
  w.host.present(page.data(), pc::kAllRows, hidden);
  w.port.end_us = 2'000'000;
  const int64_t before = w.host.pictures_drawn();
  EXPECT_THROW(w.host.wait(pc::kNoDeadline, kb), ScriptIdle);
  const int turns = static_cast<int>(2'000'000 * 70 / 16 / 1'000'000);  // 8 turns in 2 s
  EXPECT_EQ(w.host.pictures_drawn() - before, turns);
  EXPECT_EQ(w.port.waits - 1, turns + 1);  // the last one would have passed the end
}

TEST(WindowHost, ADeadlineEndsTheWaitAndAKeyEndsItEarly) {
  Window w;
  pc::KeyboardBuffer kb;
  auto page = blank_page(0x07);
  w.host.present(page.data(), pc::kAllRows, {1, 1, pc::CursorShape::hidden});
  const int64_t start = w.host.now_us();
  w.host.wait(start + 40'000, kb);
  EXPECT_EQ(w.host.now_us(), start + 40'000);
  EXPECT_TRUE(kb.empty());

  w.port.key_at(w.port.now_us + 10'000, SDL_SCANCODE_X, SDLK_x);
  w.host.wait(w.host.now_us() + 40'000, kb);
  EXPECT_EQ(w.host.now_us(), start + 50'000);
  ASSERT_EQ(kb.size(), 1);
  EXPECT_EQ(kb.pop(), (pc::BiosKey{'x', 0x2D}));
}

TEST(WindowKeys, ScanCodesBecomeTheBiosKeyWordsOfThePcKeyboard) {
  struct Case {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode sym;
    uint16_t mod;
    std::optional<pc::BiosKey> key;
  };
  using K = pc::BiosKey;
  const Case cases[] = {
      {"a", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, K{'a', 0x1E}},
      {"Shift-A", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, K{'A', 0x1E}},
      {"Caps Lock a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, K{'A', 0x1E}},
      {"Caps Lock Shift-a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS | KMOD_RSHIFT, K{'a', 0x1E}},
      {"Ctrl-A", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, K{1, 0x1E}},
      {"Alt-A", SDL_SCANCODE_A, SDLK_a, KMOD_LALT, K{0, 0x1E}},
      {"z on a German keyboard", SDL_SCANCODE_Y, SDLK_z, KMOD_NONE, K{'z', 0x15}},
      {"1", SDL_SCANCODE_1, SDLK_1, KMOD_NONE, K{'1', 0x02}},
      {"Shift-1", SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, K{'!', 0x02}},
      {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, K{' ', 0x39}},
      {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, K{27, 0x01}},
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, K{13, 0x1C}},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, K{13, 0x1C}},
      {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, K{8, 0x0E}},
      {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, K{9, 0x0F}},
      {"Shift-Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, K{0, 0x0F}},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, K{0, 0x3B}},
      {"Shift-F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, K{0, 0x54}},
      {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, K{0, 0x44}},
      {"F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, K{0, 0x86}},
      {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, K{0, 0x4B}},
      {"Ctrl-Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, K{0, 0x73}},
      {"Ctrl-Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_RCTRL, K{0, 0x74}},
      {"Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, K{0, 0x48}},
      {"Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, K{0, 0x47}},
      {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, K{0, 0x51}},
      {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, K{0, 0x52}},
      {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, K{0, 0x53}},
      {"keypad 5, Num Lock off", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, K{0, 0x4C}},
      {"keypad 5, Num Lock on", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, K{'5', 0x4C}},
      {"keypad 4, Num Lock on", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM, K{'4', 0x4B}},
      {"keypad 4, Num Lock on, Shift", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM | KMOD_LSHIFT, K{0, 0x4B}},
      {"keypad 0, Num Lock off", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NONE, K{0, 0x52}},
      {"keypad point, Num Lock on", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, K{'.', 0x53}},
      {"keypad minus", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_NONE, K{'-', 0x4A}},
      {"keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NONE, K{'+', 0x4E}},
      {"the 102nd key", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, KMOD_NONE, K{'\\', 0x56}},
      {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
      {"Alt-Enter: the full screen", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, std::nullopt},
      {"F11: the full screen", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, std::nullopt},
      {"a key the PC has not", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, KMOD_NONE, std::nullopt},
  };
  Window w;
  const auto page = blank_page(0x07);
  w.host.present(page.data(), pc::kAllRows, {1, 1, pc::CursorShape::hidden});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::KeyboardBuffer kb;
    w.port.key_at(w.port.now_us, c.scancode, c.sym, c.mod);
    w.host.wait(w.host.now_us(), kb);  // takes what has come
    if (c.key) {
      ASSERT_EQ(kb.size(), 1);
      EXPECT_EQ(kb.pop(), *c.key);
    } else {
      EXPECT_TRUE(kb.empty());
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}

// A program that discards typed-ahead keys before each key it reads takes
// every key of a round of events (Down and Enter pressed quickly), and still
// discards the keys that came while it was busy.
TEST(WindowKeys, KeysOfOneRoundOfEventsArriveOneByOne) {
  Window w;
  pc::KeyboardBuffer kb;
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  for (SDL_Scancode code : {SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN}) {
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
  }
  std::vector<pc::BiosKey> taken;
  for (int i = 0; i < 2; ++i) {
    w.host.wait(pc::kNoDeadline, kb);
    ASSERT_FALSE(kb.empty());
    taken.push_back(kb.pop());
    // Before the next key: the discarding look.
    w.host.wait(w.host.now_us() - 1, kb);
    while (!kb.empty()) kb.pop();
  }
  EXPECT_EQ(taken, (std::vector<pc::BiosKey>{{0, 0x50}, {13, 0x1C}}));
}

TEST(WindowScreen, ThePictureTakesTheLargestFourToThreeCentredAndEnlargesByWholeFactorsFirst) {
  struct Case {
    int w, h;
    window::Layout layout;
  };
  for (Case c : {Case{960, 720, {0, 0, 960, 720, 1, 1}}, Case{1920, 1080, {240, 0, 1440, 1080, 2, 2}},
                 Case{3840, 2160, {480, 0, 2880, 2160, 4, 5}}, Case{800, 900, {0, 150, 800, 600, 1, 1}},
                 Case{400, 300, {0, 0, 400, 300, 1, 1}}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(window::fit(c.w, c.h), c.layout);
  }

  // In a wide window: black bars beside the picture, its colours inside.
  for (Path path : {Path::surface, Path::renderer}) {
    SCOPED_TRACE(path == Path::surface ? "surface" : "renderer");
    Window w{ScriptedPort{}, window::Screen(1600, 1080, path)};
    ASSERT_EQ(w.screen.path(), path);
    auto page = blank_page(0x10);  // blanks on blue
    put(page, 1, 1, ' ', 0x40);    // a red cell at the top left
    w.host.present(page.data(), pc::kAllRows, {1, 1, pc::CursorShape::hidden});
    int width = 0, height = 0;
    const std::vector<uint32_t> shown = w.screen.read_back(width, height);
    ASSERT_EQ(width, 1600);
    ASSERT_EQ(height, 1080);
    const auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * width + x] & 0xFFFFFF; };
    EXPECT_EQ(at(79, 540), 0x000000u);
    EXPECT_EQ(at(1520, 540), 0x000000u);
    EXPECT_EQ(at(800, 540), rgb(1) & 0xFFFFFF);
    EXPECT_EQ(at(85, 10), rgb(4) & 0xFFFFFF);  // a cell of 9 x 16 shows as 18 x 43
  }
}

TEST(WindowPicture, DrawingOnlyWhatChangedKeepsThePictureWhole) {
  // Cells, blinking ones among them, and the cursor changing at random
  // times, in runs of rows as the program writes them.
  Window w;
  std::mt19937 random(7);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto page = blank_page(0x17);
  pc::Cursor cursor{1, 1, pc::CursorShape::normal};
  const uint8_t attrs[] = {0x17, 0x4E, 0x8F, 0xCE, 0x70, 0x07};
  for (int step = 0; step < 80; ++step) {
    SCOPED_TRACE(step);
    pc::RowMask changed = 0;
    for (int n = pick(4); n > 0; --n) {
      const int x = 1 + pick(80), y = 1 + pick(25);
      put(page, x, y, static_cast<uint8_t>(pick(256)), attrs[pick(6)]);
      changed |= pc::RowMask{1} << (y - 1);
    }
    if (pick(4) == 0) cursor = {1 + pick(80), 1 + pick(25), static_cast<pc::CursorShape>(pick(3))};
    w.port.now_us += pick(300'000);
    w.host.present(page.data(), changed, cursor);
    const auto picture = w.host.picture();
    ASSERT_TRUE(std::vector<uint32_t>(picture.begin(), picture.end()) ==
                expected_picture(page.data(), cursor, vga::blink_on_at(w.port.now_us),
                                 vga::cursor_on_at(w.port.now_us)));
  }
}

// The window on SDL's offscreen driver, whose surface is memory the test
// can look at.
class OffscreenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = SDL_GetCurrentVideoDriver();
    driver_ = driver != nullptr ? driver : "dummy";
    SDL_VideoQuit();
    ASSERT_EQ(SDL_VideoInit("offscreen"), 0) << SDL_GetError();
  }
  void TearDown() override {
    SDL_VideoQuit();
    SDL_VideoInit(driver_.c_str());
  }
  std::string driver_;
};

// What the window shows.
std::vector<uint32_t> window_pixels(window::Screen& screen) {
  int width = 0, height = 0;
  return screen.read_back(width, height);
}

// Whether every pixel that differs lies in one of the rectangles.
bool all_sent(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
              const std::vector<SDL_Rect>& rects, int width) {
  for (size_t i = 0; i < after.size(); ++i) {
    if (before[i] == after[i]) continue;
    const SDL_Point p{static_cast<int>(i % width), static_cast<int>(i / width)};
    if (std::none_of(rects.begin(), rects.end(), [&](const SDL_Rect& r) { return SDL_PointInRect(&p, &r); }))
      return false;
  }
  return true;
}

// The window's part that shows text columns left to right of rows top to
// bottom (from 1) in a window of 960 x 720, which shows the picture's pixels
// 4/3 wide and 9/5 high, and two pixels more on each side, where the
// smoothing mixes in the next cell.
SDL_Rect cells_in_window(int left, int top, int right, int bottom) {
  const int x0 = (left - 1) * 9 * 4 / 3 - 2, x1 = right * 9 * 4 / 3 + 2;
  const int y0 = (top - 1) * 16 * 9 / 5 - 2, y1 = bottom * 16 * 9 / 5 + 2;
  return {x0, y0, x1 - x0, y1 - y0};
}

bool inside(const SDL_Rect& r, const SDL_Rect& bounds) {
  return r.x >= bounds.x && r.y >= bounds.y && r.x + r.w <= bounds.x + bounds.w &&
         r.y + r.h <= bounds.y + bounds.h;
}

TEST_F(OffscreenWindow, ABlinkSendsOnlyItsCells) {
  struct Case {
    const char* name;
    int x, y, width;  // the blinking cells
    pc::Cursor cursor;
  };
  for (const Case c : {Case{"a title", 31, 9, 8, {1, 1, pc::CursorShape::hidden}},
                       Case{"the cursor", 0, 0, 0, {40, 12, pc::CursorShape::normal}}}) {
    SCOPED_TRACE(c.name);
    Window w{ScriptedPort{}, window::Screen(960, 720, Path::surface)};
    auto page = blank_page(0x1F);
    for (int i = 0; i < c.width; ++i) put(page, c.x + i, c.y, static_cast<uint8_t>('A' + i), 0x9F);
    w.port.now_us = 0;
    w.host.present(page.data(), pc::kAllRows, c.cursor);
    const std::vector<uint32_t> before = window_pixels(w.screen);
    const int64_t drawn = w.host.pictures_drawn();
    // To the first turn of its phase.
    w.port.end_us = c.width > 0 ? vga::next_blink_turn_us(0) : vga::next_cursor_turn_us(0);
    pc::KeyboardBuffer kb;
    EXPECT_THROW(w.host.wait(pc::kNoDeadline, kb), ScriptIdle);
    ASSERT_EQ(w.host.pictures_drawn(), drawn + 1);
    const SDL_Rect cells = c.width > 0 ? cells_in_window(c.x, c.y, c.x + c.width - 1, c.y)
                                       : cells_in_window(c.cursor.x, c.cursor.y, c.cursor.x, c.cursor.y);
    ASSERT_EQ(w.screen.updated().size(), 1u);
    EXPECT_TRUE(inside(w.screen.updated()[0], cells));
    const std::vector<uint32_t> after = window_pixels(w.screen);
    EXPECT_NE(before, after);
    EXPECT_TRUE(all_sent(before, after, w.screen.updated(), 960));
  }
}

TEST_F(OffscreenWindow, AfterAChangeOfSizeTheWindowShowsTheWholePictureAnew) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> sizes;  // one after the other, none looked at in between
  };
  for (const Case& c : {Case{"larger", {{1024, 768}}}, Case{"wider", {{1600, 900}}},
                        Case{"and back to the same size", {{1024, 768}, {960, 720}}}}) {
    SCOPED_TRACE(c.name);
    auto page = blank_page(0x1E);
    put(page, 40, 12, 'X', 0x4F);
    const pc::Cursor hidden{1, 1, pc::CursorShape::hidden};
    Window w{ScriptedPort{}, window::Screen(960, 720, Path::surface)};
    w.host.present(page.data(), pc::kAllRows, hidden);
    for (const auto& [width, height] : c.sizes)
      SDL_SetWindowSize(SDL_GetWindowFromID(w.screen.window_id()), width, height);
    w.host.present(page.data(), pc::kAllRows, hidden);

    Window fresh{ScriptedPort{}, window::Screen(c.sizes.back().first, c.sizes.back().second, Path::surface)};
    fresh.host.present(page.data(), pc::kAllRows, hidden);
    EXPECT_EQ(window_pixels(w.screen), window_pixels(fresh.screen));
  }
}

// The real program's window as the game goes: each picture's pages and
// cursors before and after, its rectangles, and whether they held all that
// changed in the window.
class SentHost final : public window::WindowHost {
 public:
  SentHost(ScriptedPort& port, window::Screen& screen) : WindowHost(port, screen), screen_(screen) {}
  void present(const uint8_t* page0, pc::RowMask changed, const pc::Cursor& cursor) override {
    const std::vector<uint8_t> page(page0, page0 + pc::kPageBytes);
    const int64_t drawn = pictures_drawn();
    WindowHost::present(page0, changed, cursor);
    if (pictures_drawn() == drawn) return;
    const std::vector<uint32_t> now = window_pixels(screen_);
    if (!last_page_.empty()) {
      pictures.push_back({last_page_, page, last_cursor_, cursor, screen_.updated(),
                          all_sent(last_window_, now, screen_.updated(), 960)});
    }
    last_window_ = now;
    last_page_ = page;
    last_cursor_ = cursor;
  }
  struct Picture {
    std::vector<uint8_t> before, after;
    pc::Cursor cursor_before, cursor_after;
    std::vector<SDL_Rect> sent;
    bool all_sent;
  };
  std::vector<Picture> pictures;

 private:
  window::Screen& screen_;
  std::vector<uint8_t> last_page_;
  pc::Cursor last_cursor_;
  std::vector<uint32_t> last_window_;
};

TEST_F(OffscreenWindow, AFallSendsOnlyTheRowsItChanged) {
  GameFolder folder;
  folder.install();
  ScriptedPort port;
  window::Screen screen(960, 720, Path::surface);
  SentHost host(port, screen);
  host.set_sound(false);
  pc::Machine machine(host);
  pc::MachineScope scope(machine);
  reset_window_stack();
  port.key_at(ScriptedPort::kStartUs + 1'000'000, SDL_SCANCODE_RETURN, SDLK_RETURN);
  port.key_at(ScriptedPort::kStartUs + 1'200'000, SDL_SCANCODE_S, SDLK_s);
  port.key_at(ScriptedPort::kStartUs + 1'400'000, SDL_SCANCODE_1, SDLK_1);
  port.end_us = ScriptedPort::kStartUs + 6'000'000;
  char path[] = "C:\\FALLWERK.EXE";
  char* argv[] = {path, nullptr};
  EXPECT_THROW(fallwerk_main(1, argv), ScriptIdle);
  reset_window_stack();

  int falls = 0;
  for (const SentHost::Picture& p : host.pictures) {
    EXPECT_TRUE(p.all_sent);
    // The cells that changed, with the cursor's, and their bounds.
    int left = 81, top = 26, right = 0, bottom = 0;
    const auto cell = [&](int x, int y) {
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
      bottom = std::max(bottom, y);
    };
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) {
        const size_t at = static_cast<size_t>((y - 1) * 80 + x - 1) * 2;
        if (p.before[at] != p.after[at] || p.before[at + 1] != p.after[at + 1]) cell(x, y);
      }
    if (!(p.cursor_before == p.cursor_after)) {
      if (vga::cursor_visible(p.cursor_before)) cell(p.cursor_before.x, p.cursor_before.y);
      if (vga::cursor_visible(p.cursor_after)) cell(p.cursor_after.x, p.cursor_after.y);
    }
    // A tile one row further down, not a new window.
    if (top > bottom || bottom - top > 4 || right - left > 12) continue;
    ++falls;
    ASSERT_FALSE(p.sent.empty());
    for (const SDL_Rect& r : p.sent) {
      EXPECT_TRUE(inside(r, cells_in_window(left, top, right, bottom)))
          << r.x << "," << r.y << " " << r.w << "x" << r.h << " for cells " << left << "," << top << " to "
          << right << "," << bottom;
    }
  }
  EXPECT_GE(falls, 5);
}

// Runs the whole program on the current machine until it ends: its exit
// code.
int run_program() {
  reset_window_stack();
  char path[] = "C:\\FALLWERK.EXE";
  char* argv[] = {path, nullptr};
  int code = -1;
  try {
    fallwerk_main(1, argv);
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  reset_window_stack();
  return code;
}

TEST(WindowClose, ClosingTheWindowWritesTheSetupAndEndsAsQuitDoes) {
  GameFolder folder;
  folder.install();
  folder.write("FALLWERK.STP", std::string("\x1E\x05\x00", 3) + "TEST.TIL");  // written back whole
  Window w;
  pc::Machine machine(w.host);
  pc::MachineScope scope(machine);
  w.port.key_at(ScriptedPort::kStartUs + 1'000'000, SDL_SCANCODE_RETURN, SDLK_RETURN);
  w.port.quit_at(ScriptedPort::kStartUs + 1'500'000);
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(machine.stdout_text(), "So long...\n\n");
  EXPECT_EQ(folder.read("FALLWERK.STP"), GameFolder::setup_file(10, 5, 0, "TEST.TIL"));
}

TEST(WindowClose, ClosedOrItsDisplayGoneAtTheGameOverBoxKeepsTheScoreInTheTileFile) {
  for (const bool display_lost : {false, true}) {
    SCOPED_TRACE(display_lost ? "the display gone" : "the window closed");
    GameFolder folder;
    folder.install();  // TEST.TIL's table for width 10 holds 100 to 104
    folder.write("FALLWERK.STP", std::string("\x1E\x05\x00", 3) + "TEST.TIL");  // written back whole
    Window w;
    pc::Machine machine(w.host);
    pc::MachineScope scope(machine);
    int64_t t = ScriptedPort::kStartUs + 1'000'000;
    const auto press = [&](SDL_Scancode key, SDL_Keycode sym) {
      w.port.key_at(t, key, sym);
      t += 200'000;
    };
    press(SDL_SCANCODE_RETURN, SDLK_RETURN);  // past the intro
    press(SDL_SCANCODE_S, SDLK_s);            // Start game
    press(SDL_SCANCODE_9, SDLK_9);            // at level 9
    // Each tile dropped at once, in the middle, until one no longer fits: the
    // box waits for OK from then on, and drops score more than 104.
    for (int i = 0; i < 40; ++i) press(SDL_SCANCODE_0, SDLK_0);
    int64_t drawn_when_lost = -1;
    if (display_lost) {
      w.port.lose_display_at(t + 2'000'000);
      w.port.on_lost = [&] {
        if (drawn_when_lost < 0) drawn_when_lost = w.host.pictures_drawn();
      };
    } else {
      w.port.quit_at(t + 2'000'000);
    }
    EXPECT_EQ(run_program(), 0);
    EXPECT_EQ(folder.read("FALLWERK.STP"), GameFolder::setup_file(10, 5, 0, "TEST.TIL"));
    const std::string file = folder.read("TEST.TIL");
    ASSERT_EQ(file.size(), 818u);
    const std::string table = file.substr(218 + 5 * 60, 60);
    const int score = static_cast<uint8_t>(table[10]) | static_cast<uint8_t>(table[11]) << 8;
    EXPECT_GT(score, 104);
    // No name offered yet, none typed: the account's, as the field takes it.
    std::string account;
    for (const char c : cli::account_name()) {
      if (std::isalnum(static_cast<unsigned char>(c)) && account.size() < 10)
        account += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(table.substr(0, 10),
              account.empty() ? std::string(10, '.') : (account + std::string(10, ' ')).substr(0, 10));
    EXPECT_EQ(table.substr(12, 48), GameFolder::tile_file(4).substr(218 + 5 * 60, 48));
    if (display_lost) {
      // Gone with the game over box on it: the way out drew nothing more.
      EXPECT_GE(drawn_when_lost, 0);
      EXPECT_EQ(w.host.pictures_drawn(), drawn_when_lost);
    }
  }
}

}  // namespace
}  // namespace fw
