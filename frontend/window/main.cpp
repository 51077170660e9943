// SPDX-License-Identifier: GPL-2.0-or-later
// fallwerk-window: the program on the emulated PC, shown in a window of its
// own as a VGA text screen, with the PC speaker through the audio.
#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "frontend/audio/audio_out.h"
#include "frontend/common/command_line.h"
#include "frontend/window/screen.h"
#include "frontend/window/window_host.h"
#include "frontend/window/window_port.h"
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

}  // namespace

int main(int argc, char** argv) {
  const fw::cli::CommandLine command_line = fw::cli::parse(argc, argv);
  if (const auto code = fw::cli::answer(kFrontEnd, command_line)) return *code;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fw::cli::complain(kFrontEnd, std::string("no display: ") + SDL_GetError());
    return 2;
  }
  // Without one, the game is played from the keyboard alone.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (const auto code = fw::cli::enter_game_folder(kFrontEnd, command_line)) {
    SDL_Quit();
    return *code;
  }
  int code = 0;
  std::string out;
  try {
    fw::window::Screen screen;
    fw::window::SdlPort port;
    fw::window::WindowHost host(port, screen);
    // FALLWERK_SOUND=off never touches the audio, as in the terminal.
    const char* sound = std::getenv("FALLWERK_SOUND");
    host.set_sound(sound == nullptr || std::string_view(sound) != "off");
    fw::pc::Machine machine(host);
    fw::pc::MachineScope scope(machine);
    try {
      fw::fallwerk_main(argc, argv);
    } catch (const fw::pc::ProgramExit& exit) {
      code = exit.code;
    } catch (const fw::pc::CloseRequest&) {
      code = 1;  // closed once more while the files were being written
    }
    out = machine.stdout_text();
  } catch (const std::exception& e) {
    fw::cli::complain(kFrontEnd, e.what());
    code = 70;
  }
  // A sound device that did not answer would hold up the audio's closing,
  // and the flush of its file (SDL's file driver has one) at the exit.
  const bool audio_left = fw::audio::AudioOut::left_behind();
  if (audio_left) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  } else {
    SDL_Quit();
  }
  fw::cli::write_all(STDOUT_FILENO, out);
  if (audio_left) std::_Exit(code);
  return code;
}
