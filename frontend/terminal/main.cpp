// SPDX-License-Identifier: GPL-2.0-or-later
// fallwerk: the program on the emulated PC, shown in this terminal.
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frontend/common/command_line.h"
#include "frontend/common/settings.h"
#include "frontend/common/shared_games.h"
#include "frontend/terminal/terminal_caps.h"
#include "frontend/terminal/terminal_host.h"
#include "frontend/terminal/tty.h"
#include "game/game.h"
#include "platform/machine.h"
#include "shell/fallwerk.h"

namespace {

// What the settings file has that was not taken is told before the terminal
// is taken, and waits for Enter to be read where a person sees it.
void tell(const std::vector<std::string>& notices) {
  if (notices.empty()) return;
  std::string text;
  for (const std::string& notice : notices) text += notice + "\n";
  const bool seen = ::isatty(STDERR_FILENO) != 0;
  if (seen) text += "Press Enter to play.\n";
  fw::cli::write_all(STDERR_FILENO, text);
  if (!seen) return;
  char c = 0;
  while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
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

constexpr fw::cli::FrontEnd kFrontEnd{
    "fallwerk",
    "Plays FALLWERK, a falling-block puzzle game with an editor for its tiles, on the\n"
    "PC's colour text screen in this terminal (at least 80 x 25). F1 shows help for\n"
    "the place you are in, and so does ? where the terminal takes F1 for itself.",
    "  FALLWERK_SOUND=bell     ring the terminal's bell for game over's notes\n"
    "  FALLWERK_SOUND=off      never touch the audio\n"
    "  TERM, COLORTERM         the colours the terminal shows\n"
    "  LC_ALL, LC_CTYPE, LANG  without UTF-8 the picture is drawn in ASCII\n",
};

}  // namespace

int main(int argc, char** argv) {
  const fw::cli::CommandLine command_line = fw::cli::parse(argc, argv);
  if (const auto code = fw::cli::answer(kFrontEnd, command_line)) return *code;
  fw::settings::Settings settings;
  std::vector<std::string> notices;
  if (const auto code = fw::cli::take_settings(kFrontEnd, command_line, &settings, &notices)) return *code;
  fw::cli::SharedGames shared(kFrontEnd, command_line);
  const bool on_terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  if (shared.needs_screen() && !shared.has_input() && !on_terminal) {
    fw::cli::complain(kFrontEnd, "needs a terminal (stdin and stdout must be a tty)");
    return 2;
  }
  if (const auto code = fw::cli::enter_game_folder(kFrontEnd, command_line)) return *code;
  // A recording or code is judged first: a bad one is told wherever it runs.
  const auto start = shared.in_game_folder();
  if (const int* code = std::get_if<int>(&start)) return *code;
  if (!on_terminal) {
    fw::cli::complain(kFrontEnd, "needs a terminal (stdin and stdout must be a tty)");
    return 2;
  }
  tell(notices);
  fw::settings::use_palette(settings.palette);
  for (const auto& [key, own] : settings.game_keys()) fw::add_game_key(key, own);
  const fw::term::EnvLookup env = fw::term::process_environment();
  const fw::term::DisplayCaps caps = fw::term::detect_display(env);
  fw::term::RenderOptions options{caps.color_mode, fw::term::locale_is_utf8(env), false,
                                  caps.bright_backgrounds};
  options.repeat = caps.repeat;

  int closing_signal = 0;
  try {
    fw::term::Tty tty(STDIN_FILENO, STDOUT_FILENO);
    fw::term::TerminalHost host(tty, options);
    host.set_remote_link(fw::term::remote_link(env));
    host.set_sound_output(settings.volume_percent == 0 ? fw::term::SoundOutput::none : sound_output(env));
    host.set_volume(settings.volume_percent);
    host.set_key_repeat(settings.repeat_delay_us(), settings.repeat_period_us());
    // A terminal without colours is no place for escape-sequence questions.
    if (caps.color_display) host.probe(caps);

    fw::pc::Machine machine(host);
    fw::pc::MachineScope scope(machine);
    machine.set_monochrome_display(!caps.color_display);
    int code = 0;
    try {
      fw::cli::run_start(std::get<fw::cli::Start>(start), argc, argv);
    } catch (const fw::pc::ProgramExit& exit) {
      code = exit.code;
    } catch (const fw::pc::CloseRequest&) {
      code = 1;  // closed again, or for good, on the way out
    }
    tty.restore();
    closing_signal = tty.closing_signal();
    if (closing_signal == 0) {
      if (host.terminal_lost()) return 1;
      fw::cli::write_all(STDOUT_FILENO, machine.stdout_text());
      return code;
    }
  } catch (const std::exception& e) {
    // The Tty is gone by now, and with it our modes.
    fw::cli::complain(kFrontEnd, e.what());
    return 70;
  }
  // Ended by SIGHUP or SIGTERM, with what a close keeps written: the one who
  // sent it learns how it ended.
  ::signal(closing_signal, SIG_DFL);
  ::raise(closing_signal);
  return 128 + closing_signal;
}
