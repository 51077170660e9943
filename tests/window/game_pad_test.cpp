// SPDX-License-Identifier: GPL-2.0-or-later
// A game controller as keys: the typematic that repeats a held button, and
// fallwerk-window reading a controller SDL makes without hardware (a
// virtual one), each button the keys of the one mapping both front ends use.
#include "frontend/common/game_pad.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/common/bios_keys.h"
#include "frontend/window/controller_watch.h"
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

// A controller with every button of SDL's game controller, made by SDL (in
// its joystick subsystem, which it brings up; the game controllers' by
// default).
class VirtualPad {
 public:
  explicit VirtualPad(Uint32 subsystem = SDL_INIT_GAMECONTROLLER) : subsystem_(subsystem) {
    // SDL gives a controller's buttons only to a window with the keyboard's
    // focus, which one on the dummy driver never gets.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    EXPECT_EQ(SDL_InitSubSystem(subsystem_), 0) << SDL_GetError();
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
    SDL_QuitSubSystem(subsystem_);
  }
  void set(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }

 private:
  Uint32 subsystem_;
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
      {SDL_CONTROLLER_BUTTON_A, {kEnter, kCentre}}, {SDL_CONTROLLER_BUTTON_B, {kEsc}},
      {SDL_CONTROLLER_BUTTON_X, {kSpace}},          {SDL_CONTROLLER_BUTTON_Y, {}},
      {SDL_CONTROLLER_BUTTON_BACK, {kF1}},          {SDL_CONTROLLER_BUTTON_START, {kEsc}},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {kUp}},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {kDown}},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {kLeft}},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {kRight}},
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

// A held key of the keyboard repeats as the player set it, on the window's
// own clock; the system's repeats count for nothing.
TEST(WindowKeys, AHeldKeyRepeatsAtThePlayersDelayAndRateUntilItComesUp) {
  struct Case {
    int delay_ms;
    int64_t period_us;
    size_t keys;  // in 1.9 s held: the press and the repeats
  } cases[] = {
      {500, Typematic::kPeriodUs, 1 + 16},  // the default: 0.5 s, then 10.9 a second
      {250, 33'333, 1 + 50},                // 30 a second
      {1000, 500'000, 1 + 2},               // 2 a second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay_ms);
    Window w;
    w.host.set_key_repeat(c.delay_ms * 1000, c.period_us);
    std::vector<uint8_t> page(pc::kPageBytes, 0x07);
    w.host.present(page.data(), pc::kAllRows, {1, 1, pc::CursorShape::hidden});
    const int64_t t0 = w.port.now_us + 1000;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_LEFT;
    w.port.event_at(t0, e);
    e.key.repeat = 1;
    for (int64_t t = t0 + 300'000; t < t0 + 1'900'000; t += 30'000) w.port.event_at(t, e);
    e.type = SDL_KEYUP;
    e.key.repeat = 0;
    w.port.event_at(t0 + 1'900'000, e);
    EXPECT_EQ(w.keys_after(4000), std::vector<BiosKey>(c.keys, kLeft));
  }
}

// Without a controller SDL's game controllers stay down (up, SDL would look
// for devices every 3 s, waking a window that waits in its menu); one that
// is plugged in later is found by its device appearing, and plays.
TEST(WindowGamePad, AControllerPluggedInAfterTheStartPlays) {
  std::array<char, 64> machine{};
  std::snprintf(machine.data(), machine.size(), "%s", "/tmp/fallwerk-devices-XXXXXX");
  ASSERT_NE(::mkdtemp(machine.data()), nullptr);
  // The machine has no input device yet, so not even their folder.
  const std::string devices = std::string(machine.data()) + "/input";
  const auto appears = [&](const char* name) { ::close(::creat((devices + "/" + name).c_str(), 0600)); };
  {
    window::ControllerWatch watch(devices);
    EXPECT_GE(watch.fd(), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    Window w;
    std::vector<uint8_t> page(pc::kPageBytes, 0x07);
    w.host.present(page.data(), pc::kAllRows, {1, 1, pc::CursorShape::hidden});

    // The folder, then a device that is no joystick (a keyboard, a mouse),
    // leave them down.
    ASSERT_EQ(::mkdir(devices.c_str(), 0755), 0);
    watch.look();
    EXPECT_GE(watch.fd(), 0);
    appears("event3");
    appears("by-id");
    watch.look();
    EXPECT_GE(watch.fd(), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);

    // SDL's virtual controller needs its joystick subsystem: up, that
    // alone does not bring in the controllers.
    VirtualPad pad(SDL_INIT_JOYSTICK);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    pad.set(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(w.keys_after(10).empty());
    pad.set(SDL_CONTROLLER_BUTTON_A, false);
    appears("event4");
    watch.look();
    EXPECT_EQ(watch.fd(), -1);
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    w.keys_after(10);  // the controller is found and opened
    pad.set(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(w.keys_after(10), (std::vector<BiosKey>{kEnter, kCentre}));
    pad.set(SDL_CONTROLLER_BUTTON_A, false);
    pad.set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_EQ(w.keys_after(10), (std::vector<BiosKey>{kLeft}));
    pad.set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  }
  // The watch brought them up for good; the next test starts without.
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  std::filesystem::remove_all(machine.data());
}

}  // namespace
}  // namespace fw
