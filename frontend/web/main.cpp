// SPDX-License-Identifier: GPL-2.0-or-later
// FALLWERK in a web page: the program on the emulated PC, its screen on the
// page's canvas, its game folder in the browser's storage.  The page has
// mounted the folder and made it the current directory before main() runs;
// the files the build made are in kShippedDir.
#include <emscripten.h>

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "frontend/common/game_folder.h"
#include "frontend/common/game_pad.h"
#include "frontend/common/key_places.h"
#include "frontend/common/settings.h"
#include "frontend/web/dom_keys.h"
#include "frontend/web/page.h"
#include "frontend/web/web_host.h"
#include "game/game.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "shell/fallwerk.h"
#include "shell/shell.h"

namespace {

constexpr const char* kShippedDir = "/shipped";

fw::web::WebHost* g_host = nullptr;
char g_key_code[32] = {};
fw::settings::Settings g_settings;
std::array<char, 4096> g_settings_text{};

}  // namespace

extern "C" {

// The player's settings as the page keeps them, the lines of a settings
// file; taken before main() runs and whenever the panel changes them.
// What was not taken, a line each.
// The page writes them into the buffer, then calls fw_web_settings().
EMSCRIPTEN_KEEPALIVE char* fw_web_settings_text() { return g_settings_text.data(); }
EMSCRIPTEN_KEEPALIVE const char* fw_web_settings() {
  static std::string told;
  g_settings_text.back() = '\0';
  g_settings = {};
  told.clear();
  for (const std::string& line : fw::settings::take_text(g_settings, g_settings_text.data()))
    told += line + "\n";
  fw::settings::use_palette(g_settings.palette);
  fw::clear_game_keys();
  for (const auto& [key, own] : g_settings.game_keys()) fw::add_game_key(key, own);
  if (g_host != nullptr) g_host->apply(g_settings);
  return told.c_str();
}

// For the page: the buffer its key handler writes KeyboardEvent.code into,
// then the key.  mods: 1 Shift, 2 Ctrl, 4 Alt, 8 Caps Lock, 16 Num Lock,
// 32 the browser's repeat of a held key.
EMSCRIPTEN_KEEPALIVE char* fw_web_key_code() { return g_key_code; }
EMSCRIPTEN_KEEPALIVE int fw_web_key(int letter, int mods) {
  if (g_host == nullptr) return 0;
  g_key_code[sizeof g_key_code - 1] = '\0';
  const fw::keys::KeyState state{(mods & 1) != 0, (mods & 4) != 0, (mods & 2) != 0, (mods & 8) != 0,
                                 (mods & 16) != 0};
  const char l = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter) : 0;
  return g_host->key(fw::web::place_of(g_key_code), l, state, (mods & 32) != 0);
}
// The key at the place in the key buffer came up; with all, every key (the
// page lost the focus).
EMSCRIPTEN_KEEPALIVE void fw_web_key_up(int all) {
  if (g_host == nullptr) return;
  g_key_code[sizeof g_key_code - 1] = '\0';
  if (all != 0) {
    g_host->keys_up();
  } else {
    g_host->key_up(fw::web::place_of(g_key_code));
  }
}

// An on-screen key at the place whose KeyboardEvent.code is in the key
// buffer goes down (1) or up (0).
EMSCRIPTEN_KEEPALIVE void fw_web_touch_key(int down) {
  if (g_host == nullptr) return;
  g_key_code[sizeof g_key_code - 1] = '\0';
  const int place = fw::web::place_of(g_key_code);
  if (down == 0) {
    g_host->release(place);
  } else if (const auto key = fw::keys::key_at(place, 0, {})) {
    g_host->press(place, std::span(&*key, 1), true);
  }
}

// A button of the standard gamepad layout (its index in Gamepad.buttons)
// goes down (1) or up (0).
EMSCRIPTEN_KEEPALIVE void fw_web_pad(int index, int down) {
  using fw::keys::PadButton;
  constexpr std::array<std::pair<int, PadButton>, 9> kStandard{{
      {0, PadButton::a},
      {1, PadButton::b},
      {2, PadButton::x},
      {8, PadButton::back},
      {9, PadButton::start},
      {12, PadButton::up},
      {13, PadButton::down},
      {14, PadButton::left},
      {15, PadButton::right},
  }};
  if (g_host == nullptr) return;
  const int id = 1000 + index;  // clear of the on-screen keys' places
  for (const auto& [i, button] : kStandard) {
    if (i != index) continue;
    if (down != 0)
      g_host->press(id, fw::keys::pad_keys(button), fw::keys::pad_repeats(button));
    else
      g_host->release(id);
  }
}

// A character typed on the device's own keyboard (a phone's).
EMSCRIPTEN_KEEPALIVE void fw_web_type(int c) {
  if (g_host != nullptr) g_host->type(static_cast<char32_t>(c));
}

EMSCRIPTEN_KEEPALIVE const float* fw_web_audio(int samples) {
  return g_host == nullptr ? nullptr : g_host->render_audio(samples).data();
}

EMSCRIPTEN_KEEPALIVE void fw_web_visible(int visible) {
  if (g_host != nullptr) g_host->set_visible(visible != 0);
}

// For the page's tests: the PC's clock, in milliseconds.
EMSCRIPTEN_KEEPALIVE double fw_web_pc_time_ms() { return g_host == nullptr ? 0.0 : static_cast<double>(g_host->now_us()) / 1000.0; }

EMSCRIPTEN_KEEPALIVE const uint8_t* fw_web_shown_page() {
  return g_host == nullptr ? nullptr : g_host->shown_page();
}

// The tile file the program has loaded ("" for none): its tables go back
// into that file, which an upload must not take from under it.
EMSCRIPTEN_KEEPALIVE const char* fw_web_loaded_tile_file() { return fw::g_filename.data(); }
}

int main(int argc, char** argv) {
  fw::web::WebHost host;
  g_host = &host;
  host.apply(g_settings);
  host.set_visible(fw_page_visible() != 0);
  // Copies in the shipped files the folder lacks; never one of the player's.
  for (const std::string& line : fw::folder::seed(kShippedDir, "."))
    std::fprintf(stderr, "fallwerk: %s\n", line.c_str());
  if (host.store_files() != 0) std::fprintf(stderr, "fallwerk: the shipped files are not stored\n");
  for (;;) {
    fw_page_running(1);
    {
      fw::pc::Machine machine(host);
      fw::pc::MachineScope scope(machine);
      try {
        fw::fallwerk_main(argc, argv);
      } catch (const fw::pc::ProgramExit&) {
      }
      // The program's last words stay on the screen.
      machine.present();
    }
    fw_page_running(0);
    // Any key starts the program again, as typing its name did.
    fw::pc::KeyboardBuffer keys;
    host.wait(fw::pc::kNoDeadline, keys);
  }
}
