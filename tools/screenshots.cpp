// SPDX-License-Identifier: GPL-2.0-or-later
// screenshots: the README's pictures of fallwerk-window, made by the program
// itself on SDL's offscreen video driver: the main menu, and a game at level
// 1 after a few tiles, each as the window of 960 x 720 shows it.  The clock is
// the tests' virtual one and the keys are scripted, so the pictures come out
// the same on every run.
//
//   screenshots DATA_DIR OUT_DIR     (writes main-menu.png and game.png)
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/window/screen.h"
#include "frontend/window/window_host.h"
#include "platform/machine.h"
#include "shell/fallwerk.h"
#include "tools/png.h"
#include "window/scripted_port.h"

namespace {

using fw::test::ScriptedPort;

// Runs the program in a copy of data_dir until the script ends; writes what
// the window then shows.
bool shoot(const std::string& data_dir, const std::string& out, void (*script)(ScriptedPort&)) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("fallwerk-shot-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(data_dir)) fs::copy(entry.path(), folder);
  const fs::path back = fs::current_path();
  fs::current_path(folder);
  bool ok = false;
  {
    ScriptedPort port;
    fw::window::Screen screen;
    fw::window::WindowHost host(port, screen);
    host.set_sound(false);
    fw::pc::Machine machine(host);
    fw::pc::MachineScope scope(machine);
    script(port);
    // The title row shows the program's path: as started from its menu
    // entry, where Debian keeps games.
    char path[] = "/usr/games/fallwerk-window";
    char* argv[] = {path, nullptr};
    try {
      fw::fallwerk_main(1, argv);
    } catch (const fw::test::ScriptIdle&) {
      int width = 0, height = 0;
      const std::vector<uint32_t> pixels = screen.read_back(width, height);
      ok = fw::tools::write_png(out, pixels, width, height);
    } catch (const fw::pc::ProgramExit&) {
    }
  }
  fs::current_path(back);
  fs::remove_all(folder);
  if (!ok) std::fprintf(stderr, "screenshots: %s was not made\n", out.c_str());
  return ok;
}

constexpr int64_t kStart = ScriptedPort::kStartUs;

void main_menu(ScriptedPort& port) {
  port.key_at(kStart + 1'000'000, SDL_SCANCODE_RETURN, SDLK_RETURN);
  port.end_us = kStart + 1'500'000;
}

void game(ScriptedPort& port) {
  port.key_at(kStart + 1'000'000, SDL_SCANCODE_RETURN, SDLK_RETURN);
  port.key_at(kStart + 1'200'000, SDL_SCANCODE_S, SDLK_s);
  port.key_at(kStart + 1'400'000, SDL_SCANCODE_1, SDLK_1);
  // A few tiles, each moved to its own place and dropped.
  const SDL_Scancode moves[] = {SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_A, SDL_SCANCODE_D,
                                SDL_SCANCODE_S};
  int64_t t = kStart + 2'000'000;
  for (int tile = 0; tile < 7; ++tile) {
    for (int k = 0; k < tile % 4; ++k, t += 100'000)
      port.key_at(t, moves[tile % 5], SDL_GetKeyFromScancode(moves[tile % 5]));
    port.key_at(t, SDL_SCANCODE_SPACE, SDLK_SPACE);
    t += 1'500'000;
  }
  port.end_us = t + 2'000'000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: screenshots DATA_DIR OUT_DIR\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "screenshots: %s\n", SDL_GetError());
    return 1;
  }
  const std::string out = argv[2];
  const bool ok =
      shoot(argv[1], out + "/main-menu.png", main_menu) && shoot(argv[1], out + "/game.png", game);
  SDL_Quit();
  return ok ? 0 : 1;
}
