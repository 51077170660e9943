// fallwerk-window: the program on the emulated PC, shown in a window of its
// own as a VGA text screen, with the PC speaker through the audio.
#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "frontend/window/screen.h"
#include "frontend/window/window_host.h"
#include "frontend/window/window_port.h"
#include "platform/machine.h"
#include "shell/fallwerk.h"

namespace {

void write_out(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    write_out(STDERR_FILENO, std::string("fallwerk-window: no display: ") + SDL_GetError() + "\n");
    return 2;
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
    write_out(STDERR_FILENO, std::string("fallwerk-window: ") + e.what() + "\n");
    code = 70;
  }
  SDL_Quit();
  write_out(STDOUT_FILENO, out);
  return code;
}
