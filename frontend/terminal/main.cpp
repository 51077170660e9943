// fallwerk: the program on the emulated PC, shown in this terminal.
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>
#include <string_view>

#include "frontend/terminal/terminal_caps.h"
#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/tty.h"
#include "platform/machine.h"
#include "shell/fallwerk.h"

namespace {

void write_fd(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// FALLWERK_SOUND=bell rings the terminal's bell for game over's tones in
// place of the machine's audio; =off keeps the speaker silent.
fw::term::SoundOutput sound_output(const fw::term::EnvLookup& env) {
  const char* value = env("FALLWERK_SOUND");
  const std::string_view v = value != nullptr ? value : "";
  if (v == "bell") return fw::term::SoundOutput::bell;
  if (v == "off") return fw::term::SoundOutput::none;
  return fw::term::SoundOutput::audio;
}

void complain(std::string_view what) {
  write_fd(STDERR_FILENO, "fallwerk: " + std::string(what) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    complain("needs a terminal (stdin and stdout must be a tty)");
    return 2;
  }
  const fw::term::EnvLookup env = fw::term::process_environment();
  const fw::term::DisplayCaps caps = fw::term::detect_display(env);
  fw::term::RenderOptions options{caps.color_mode, fw::term::locale_is_utf8(env), false,
                                  caps.bright_backgrounds};
  options.repeat = caps.repeat;

  try {
    fw::term::Tty tty(STDIN_FILENO, STDOUT_FILENO);
    fw::term::TerminalHost host(tty, options);
    host.set_remote_link(fw::term::remote_link(env));
    host.set_sound_output(sound_output(env));
    // A terminal without colours is no place for escape-sequence questions.
    if (caps.color_display) host.probe(caps);

    fw::pc::Machine machine(host);
    fw::pc::MachineScope scope(machine);
    machine.set_monochrome_display(!caps.color_display);
    int code = 0;
    try {
      fw::fallwerk_main(argc, argv);
    } catch (const fw::pc::ProgramExit& exit) {
      code = exit.code;
    } catch (const fw::term::TerminalLost&) {
      tty.restore();
      return 1;
    }
    tty.restore();
    write_fd(STDOUT_FILENO, machine.stdout_text());
    return code;
  } catch (const std::exception& e) {
    // The Tty is gone by now, and with it our modes.
    complain(e.what());
    return 70;
  }
}
