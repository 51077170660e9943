// SPDX-License-Identifier: GPL-2.0-or-later
// A game controller as keys: the typematic that repeats a held button, and
// fallwerk-window reading a controller SDL makes without hardware (a
// virtual one), each button the keys of the one mapping both front ends use.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "frontend/common/bios_keys.h"
#include "frontend/common/game_pad.h"
#include "frontend/window/screen.h"
#include "frontend/window/window_host.h"
#include "window/scripted_port.h"

namespace fw {
namespace {

using keys::PadButton;
using keys::Typematic;
using pc::BiosKey;

constexpr BiosKey kEnter{13, 0x1C}, kCentre{0, 0x4C}, kEsc{27, 0x01}, kSpace{' ', 0x39}, kF1{0, 0x3B};
constexpr BiosKey kUp{0, 0x48}, kDown{0, 0x50}, kLeft{0, 0x4B}, kRight{0, 0x4D};

TEST(Typematic, AHeldKeyRepeatsAfterHalfASecondTenTimesASecondUntilItComesUp) {
  Typematic t;
  std::vector<BiosKey> out;
  t.press(1, keys::pad_keys(PadButton::left), true, 0, out);
  EXPECT_EQ(out, (std::vector<BiosKey>{kLeft}));
  out.clear();
  EXPECT_EQ(t.repeat(499'999, out), Typematic::kDelayUs);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(t.repeat(500'000, out), 500'000 + Typematic::kPeriodUs);
  EXPECT_EQ(t.repeat(500'000 + Typematic::kPeriodUs, out), 500'000 + 2 * Typematic::kPeriodUs);
  EXPECT_EQ(out.size(), 2u);
  // A program busy for seconds gets one repeat, not a burst.
  out.clear();
  EXPECT_EQ(t.repeat(5'000'000, out), 5'000'000 + Typematic::kPeriodUs);
  EXPECT_EQ(out.size(), 1u);

  // Another key pressed takes over; the first one's release changes nothing.
  t.press(2, keys::pad_keys(PadButton::down), true, 6'000'000, out);
  t.release(1);
  out.clear();
  t.repeat(6'500'000, out);
  EXPECT_EQ(out, (std::vector<BiosKey>{kDown}));
  t.release(2);
  EXPECT_EQ(t.repeat(9'000'000, out), pc::kNoDeadline);

  // A button that chooses types once however long it is held.
  out.clear();
  t.press(3, keys::pad_keys(PadButton::a), keys::pad_repeats(PadButton::a), 10'000'000, out);
  EXPECT_EQ(t.repeat(12'000'000, out), pc::kNoDeadline);
  EXPECT_EQ(out, (std::vector<BiosKey>{kEnter, kCentre}));
}

// A controller with every button of SDL's game controller, made by SDL.
class VirtualPad {
 public:
  VirtualPad() {
    // SDL gives a controller's buttons only to a window with the keyboard's
    // focus, which one on the dummy driver never gets.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "FALLWERK test pad";
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index_, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index_);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
  }
  ~VirtualPad() {
    SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(index_);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  void set(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

struct Window {
  test::ScriptedPort port;
  window::Screen screen{720, 540};
  window::WindowHost host{port, screen};
  pc::KeyboardBuffer kb;

  // The keys the PC has after waiting for ms of the virtual clock.
  std::vector<BiosKey> keys_after(int64_t ms) {
    const int64_t end = host.now_us() + ms * 1000;
    std::vector<BiosKey> got;
    while (host.now_us() < end) {
      host.wait(end, kb);
      while (!kb.empty()) got.push_back(kb.pop());
    }
    return got;
  }
};

TEST(WindowGamePad, EachButtonTypesItsKeysAndAHeldDpadRepeats) {
  VirtualPad pad;
  Window w;
  std::vector<uint8_t> page(pc::kPageBytes, 0x07);
  w.host.present(page.data(), pc::kAllRows, {1, 1, pc::CursorShape::hidden});
  w.keys_after(10);  // the controller is found and opened

  struct Case {
    SDL_GameControllerButton button;
    std::vector<BiosKey> keys;
  };
  const std::vector<Case> cases = {
      {SDL_CONTROLLER_BUTTON_A, {kEnter, kCentre}},   {SDL_CONTROLLER_BUTTON_B, {kEsc}},
      {SDL_CONTROLLER_BUTTON_X, {kSpace}},            {SDL_CONTROLLER_BUTTON_Y, {}},
      {SDL_CONTROLLER_BUTTON_BACK, {kF1}},            {SDL_CONTROLLER_BUTTON_START, {kEsc}},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {kUp}},         {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {kDown}},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {kLeft}},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {kRight}},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
    pad.set(c.button, true);
    EXPECT_EQ(w.keys_after(10), c.keys);
    pad.set(c.button, false);
    EXPECT_TRUE(w.keys_after(10).empty());
  }

  // Held for a second: the press, then a repeat at 0.5 s and every 91.7 ms.
  pad.set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  const std::vector<BiosKey> held = w.keys_after(1000);
  EXPECT_EQ(held, std::vector<BiosKey>(1 + 1 + (1000'000 - 500'000) / Typematic::kPeriodUs, kRight));
  pad.set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  EXPECT_TRUE(w.keys_after(1000).empty());
}

}  // namespace
}  // namespace fw
