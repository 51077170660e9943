// SPDX-License-Identifier: GPL-2.0-or-later
// FALLWERK in a web page: the program on the emulated PC, its screen on the
// page's canvas, its game folder in the browser's storage.  The page has
// mounted the folder and made it the current directory before main() runs;
// the files the build made are in kShippedDir.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "frontend/common/game_folder.h"
#include "frontend/common/game_pad.h"
#include "frontend/common/key_places.h"
#include "frontend/common/settings.h"
#include "frontend/common/shared_games.h"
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
constexpr fw::cli::FrontEnd kFrontEnd{"fallwerk", "", ""};
std::optional<fw::cli::Start> g_next_start;  // what the page asked to start next

// Judges what the page asks for as the command line does; the refusal, or
// "" when the program is closed to start it.
const char* start_from(const fw::cli::CommandLine& command_line) {
  static std::string refusal;
  fw::cli::SharedGames shared(kFrontEnd, command_line);
  auto start = shared.in_game_folder();
  refusal = shared.refusal();
  // The page names what it asked for: a code of thousands of letters is not repeated.
  if (refusal.starts_with(command_line.replay + ": ")) refusal.erase(0, command_line.replay.size() + 2);
  if (fw::cli::Start* s = std::get_if<fw::cli::Start>(&start); s != nullptr && refusal.empty()) {
    g_next_start = std::move(*s);
    if (g_host != nullptr) g_host->close();
  } else if (refusal.empty()) {
    refusal = "cannot start that";
  }
  return refusal.c_str();
}
std::array<char, 4096> g_settings_text{};
std::string g_tile_set_bytes;
std::string g_buffer;  // what the page hands over
std::string g_refusal;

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

// The recordings in the game folder, a line each: the file, a tab, its
// line of the list, a tab, and 1 for one that can be played; oldest first.
EMSCRIPTEN_KEEPALIVE const char* fw_web_games() {
  static std::string text;
  text.clear();
  for (const fw::cli::ListedGame& game : fw::cli::list_games())
    text += game.file + "\t" + game.line + (game.playable ? "\t1\n" : "\t0\n");
  return text.c_str();
}

// Watches a recording, given by its file in the game folder or as its
// shared line (FWR...), or plays a challenge's code (FWC...), as
// --replay and --challenge do: the program in the PC is closed (as Quit
// closes it) and that start takes its place; after watching the program
// starts again.  The refusal, or "".
// Each takes what the page wrote into fw_web_buffer().
EMSCRIPTEN_KEEPALIVE const char* fw_web_watch() {
  fw::cli::CommandLine command_line;
  command_line.replay = g_buffer;
  return start_from(command_line);
}
EMSCRIPTEN_KEEPALIVE const char* fw_web_challenge() {
  fw::cli::CommandLine command_line;
  command_line.challenge = g_buffer;
  return start_from(command_line);
}

// A shared tile set's line (FWT...) in fw_web_buffer(): its file name, the
// bytes then at fw_web_tile_set_bytes(); or "" with the refusal there.
EMSCRIPTEN_KEEPALIVE const char* fw_web_tile_set() {
  static std::string name;
  std::string why;
  const auto set = fw::tile_set_from_line(g_buffer, &why);
  name = set ? set->first : std::string();
  g_tile_set_bytes = set ? set->second : why;
  return name.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* fw_web_tile_set_bytes() { return g_tile_set_bytes.data(); }
EMSCRIPTEN_KEEPALIVE int fw_web_tile_set_size() { return static_cast<int>(g_tile_set_bytes.size()); }

// A recording's file the player put in, in fw_web_buffer(): kept under the
// next number of the game folder, whose name is returned; or "", and the
// refusal at fw_web_upload_refusal().
EMSCRIPTEN_KEEPALIVE const char* fw_web_upload_recording() {
  static std::string name;
  name.clear();
  const auto rec = fw::decode_recording(g_buffer, &g_refusal);
  if (!rec) return "";
  if (rec->challenge) {
    g_refusal = "a challenge holds no game to watch";
    return "";
  }
  const auto games = fw::cli::list_games();
  const int next = games.empty() ? 1 : std::atoi(games.back().file.c_str() + 4) + 1;
  if (next > 9999) {
    g_refusal = "the game folder has no number left for it";
    return "";
  }
  char file[16];
  std::snprintf(file, sizeof file, "GAME%04d.FWR", next);
  std::FILE* f = std::fopen(file, "wbx");  // never over a file that is there
  if (f == nullptr) {
    g_refusal = std::string("could not write ") + file;
    return "";
  }
  const bool written = std::fwrite(g_buffer.data(), 1, g_buffer.size(), f) == g_buffer.size();
  if (std::fclose(f) != 0 || !written) {
    std::remove(file);
    g_refusal = std::string("could not write ") + file;
    return "";
  }
  name = file;
  return name.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* fw_web_upload_refusal() { return g_refusal.c_str(); }

// The line that shares the recording of the game folder named in
// fw_web_buffer(), or with challenge the line that challenges to its start;
// "" for one that cannot be played.
EMSCRIPTEN_KEEPALIVE const char* fw_web_game_line(int challenge) {
  static std::string line;
  line.clear();
  if (std::FILE* f = std::fopen(g_buffer.c_str(), "rb")) {
    std::string bytes;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() < (size_t{1} << 24);)
      bytes.append(chunk, n);
    std::fclose(f);
    if (auto rec = fw::decode_recording(bytes, nullptr)) {
      if (challenge != 0) {
        rec->challenge = true;
        rec->keys.clear();
        rec->outcome = {};
      }
      line = fw::share_line(*rec);
    }
  }
  return line.c_str();
}

// Where the page writes what it hands over: n bytes (and a '\0' after).
EMSCRIPTEN_KEEPALIVE char* fw_web_buffer(int n) {
  g_buffer.assign(static_cast<size_t>(std::clamp(n, 0, 1 << 20)), '\0');
  return g_buffer.data();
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
  // Emscripten starts with a umask that takes every permission away: the
  // files the program made could not be opened again.
  ::umask(022);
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
    host.reopen();
    const std::optional<fw::cli::Start> start = std::exchange(g_next_start, std::nullopt);
    {
      fw::pc::Machine machine(host);
      fw::pc::MachineScope scope(machine);
      try {
        if (start)
          fw::cli::run_start(*start, argc, argv);
        else
          fw::fallwerk_main(argc, argv);
      } catch (const fw::pc::ProgramExit&) {
      } catch (const fw::pc::CloseRequest&) {
      }
      // The program's last words stay on the screen.
      machine.present();
    }
    // Closed for another start, or back from watching: the program goes on.
    if (g_next_start || (start && start->kind == fw::cli::Start::Kind::watch)) continue;
    fw_page_running(0);
    // Any key starts the program again, as typing its name did.
    fw::pc::KeyboardBuffer keys;
    try {
      host.wait(fw::pc::kNoDeadline, keys);
    } catch (const fw::pc::CloseRequest&) {
    }
  }
}
