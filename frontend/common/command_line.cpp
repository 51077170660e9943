// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "frontend/common/game_folder.h"

namespace fw::cli {

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void complain(const FrontEnd& front_end, std::string_view what) {
  write_all(STDERR_FILENO, std::string(front_end.program) + ": " + std::string(what) + "\n");
}

CommandLine parse(int argc, char** argv) {
  CommandLine result;
  bool help = false;
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg.starts_with("--data-dir=") || arg == "--data-dir") {
      const bool separate = arg == "--data-dir";
      result.data_dir = separate ? (i + 1 < argc ? argv[++i] : "") : arg.substr(arg.find('=') + 1);
      if (result.data_dir.empty()) {
        result.action = CommandLine::Action::refuse;
        result.problem = "--data-dir needs a folder";
        return result;
      }
    } else {
      result.action = CommandLine::Action::refuse;
      result.problem = "unknown argument '" + std::string(arg) + "'";
      return result;
    }
  }
  if (help) {
    result.action = CommandLine::Action::help;
  } else if (version) {
    result.action = CommandLine::Action::version;
  }
  return result;
}

std::string help_text(const FrontEnd& front_end) {
  const std::string name(front_end.program);
  return "Usage: " + name + " [--data-dir=DIR]\n" + "       " + name + " --help | --version\n\n" +
         std::string(front_end.description) + "\n\n" +
         "Options:\n"
         "  --data-dir=DIR  fill the game folder from the data files in DIR,\n"
         "                  not from the installed ones\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and exit\n\n"
         "The game keeps its setup, tile sets and top-five tables in your game folder,\n"
         "$XDG_DATA_HOME/fallwerk, else ~/.local/share/fallwerk. Each start copies in\n"
         "the shipped files it lacks and never replaces one of yours. A build that is\n"
         "not installed plays in the current directory.\n\n"
         "Environment:\n" +
         std::string(front_end.environment) +
         "  XDG_DATA_HOME, HOME     where the game folder is\n\n"
         "More in the manual: man 6 " +
         name + "\n";
}

std::string version_line(const FrontEnd& front_end) {
  return std::string(front_end.program) + " " FALLWERK_VERSION "\n";
}

std::optional<int> answer(const FrontEnd& front_end, const CommandLine& command_line) {
  switch (command_line.action) {
    case CommandLine::Action::run: return std::nullopt;
    case CommandLine::Action::help: write_all(STDOUT_FILENO, help_text(front_end)); return 0;
    case CommandLine::Action::version: write_all(STDOUT_FILENO, version_line(front_end)); return 0;
    case CommandLine::Action::refuse: break;
  }
  complain(front_end, command_line.problem + " (try " + std::string(front_end.program) + " --help)");
  return 2;
}

std::optional<int> enter_game_folder(const FrontEnd& front_end, const CommandLine& command_line) {
  const std::string data_dir = command_line.data_dir.empty()
                                   ? folder::installed_data_dir(folder::executable_dir())
                                   : command_line.data_dir;
  if (data_dir.empty()) return std::nullopt;
  std::vector<std::string> warnings;
  const std::string error = folder::enter_game_folder(
      data_dir, [](const char* name) -> const char* { return std::getenv(name); }, "/etc/passwd", &warnings);
  for (const std::string& warning : warnings) complain(front_end, warning);
  if (error.empty()) return std::nullopt;
  complain(front_end, error);
  return 1;
}

}  // namespace fw::cli
