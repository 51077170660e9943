// SPDX-License-Identifier: GPL-2.0-or-later
// fallwerk-window: the program on the emulated PC, shown in a window of its
// own as a VGA text screen, with the PC speaker through the audio.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frontend/audio/audio_out.h"
#include "frontend/common/command_line.h"
#include "frontend/common/settings.h"
#include "frontend/common/shared_games.h"
#include "frontend/window/controller_watch.h"
#include "frontend/window/screen.h"
#include "frontend/window/window_host.h"
#include "frontend/window/window_port.h"
#include "game/game.h"
#include "platform/machine.h"
#include "shell/fallwerk.h"

namespace {

constexpr fw::cli::FrontEnd kFrontEnd{
    "fallwerk-window",
    "Plays FALLWERK, a falling-block puzzle game with an editor for its tiles, in a\n"
    "window of its own that shows the PC's VGA text screen. F1 shows help for the\n"
    "place you are in; Alt-Enter or F11 switches to the full screen and back. A game\n"
    "controller plays too: the d-pad moves, A chooses and turns, B goes back and\n"
    "pauses, X drops, Back is F1.",
    "  FALLWERK_SOUND=off      never touch the audio\n"
    "  SDL_FRAMEBUFFER_ACCELERATION=1\n"
    "                          draw through OpenGL (a GPU), not on the CPU\n",
};

// What the settings file has that was not taken: on standard error, and
// in a box the player answers before the game starts (a game started from
// the desktop's menu has nobody reading its standard error).
void tell(const std::vector<std::string>& notices) {
  if (notices.empty()) return;
  std::string text;
  for (const std::string& notice : notices) text += notice + "\n";
  fw::cli::write_all(STDERR_FILENO, text);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "FALLWERK: settings", text.c_str(), nullptr);
}

// A hang-up (a logout, the terminal the window was started from closed) is
// a close as SIGTERM is, which SDL turns into one.
void on_hang_up(int) { ::raise(SIGTERM); }

}  // namespace

int main(int argc, char** argv) {
  const fw::cli::CommandLine command_line = fw::cli::parse(argc, argv);
  if (const auto code = fw::cli::answer(kFrontEnd, command_line)) return *code;
  fw::settings::Settings settings;
  std::vector<std::string> notices;
  if (const auto code = fw::cli::take_settings(kFrontEnd, command_line, &settings, &notices)) return *code;
  fw::cli::SharedGames shared(kFrontEnd, command_line);
  if (!shared.needs_screen()) {
    if (const auto code = fw::cli::enter_game_folder(kFrontEnd, command_line)) return *code;
    return std::get<int>(shared.in_game_folder());
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fw::cli::complain(kFrontEnd, std::string("no display: ") + SDL_GetError());
    return 2;
  }
  // Only where the hang-up was not set aside (nohup) and SDL took SIGTERM.
  struct sigaction hang_up {};
  struct sigaction term {};
  if (::sigaction(SIGHUP, nullptr, &hang_up) == 0 && hang_up.sa_handler == SIG_DFL &&
      ::sigaction(SIGTERM, nullptr, &term) == 0 && term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN) {
    hang_up.sa_handler = on_hang_up;
    sigemptyset(&hang_up.sa_mask);
    hang_up.sa_flags = 0;
    ::sigaction(SIGHUP, &hang_up, nullptr);
  }
  if (const auto code = fw::cli::enter_game_folder(kFrontEnd, command_line)) {
    SDL_Quit();
    return *code;
  }
  const auto start = shared.in_game_folder();
  if (const int* refused = std::get_if<int>(&start)) {
    SDL_Quit();
    return *refused;
  }
  tell(notices);
  fw::settings::use_palette(settings.palette);
  for (const auto& [key, own] : settings.game_keys()) fw::add_game_key(key, own);
  int code = 0;
  std::string out;
  try {
    fw::window::Screen screen;
    // Without one, the game is played from the keyboard alone.
    fw::window::ControllerWatch controllers;
    fw::window::SdlPort port(&controllers, screen.sdl_window());
    fw::window::WindowHost host(port, screen);
    // FALLWERK_SOUND=off never touches the audio, as in the terminal.
    const char* sound = std::getenv("FALLWERK_SOUND");
    host.set_sound((sound == nullptr || std::string_view(sound) != "off") && settings.volume_percent != 0);
    host.set_volume(settings.volume_percent);
    host.set_key_repeat(settings.repeat_delay_us(), settings.repeat_period_us());
    fw::pc::Machine machine(host);
    fw::pc::MachineScope scope(machine);
    try {
      fw::cli::run_start(std::get<fw::cli::Start>(start), argc, argv);
    } catch (const fw::pc::ProgramExit& exit) {
      code = exit.code;
    } catch (const fw::pc::CloseRequest&) {
      code = 1;  // closed once more while the files were being written
    }
    out = machine.stdout_text();
    if (host.display_lost()) {
      // What SDL would tidy away lives in the display that is gone.
      fw::cli::write_all(STDOUT_FILENO, out);
      std::_Exit(code);
    }
  } catch (const fw::window::DisplayLost&) {
    // Gone before the program began: there is nothing to keep.
    std::_Exit(1);
  } catch (const std::exception& e) {
    fw::cli::complain(kFrontEnd, e.what());
    code = 70;
  }
  // The program has ended and written its files: a closing signal that
  // comes now (a logout's second) would cut SDL's own ending short, once
  // SDL has put back the default actions.
  sigset_t closing;
  sigemptyset(&closing);
  sigaddset(&closing, SIGTERM);
  sigaddset(&closing, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &closing, nullptr);
  // A sound device that did not answer would hold up the audio's closing,
  // and the flush of its file (SDL's file driver has one) at the exit.
  const bool audio_left = fw::audio::AudioOut::left_behind();
  try {
    if (audio_left) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
      SDL_Quit();
    }
  } catch (const fw::window::DisplayLost&) {
  }
  fw::cli::write_all(STDOUT_FILENO, out);
  if (audio_left) std::_Exit(code);
  return code;
}
