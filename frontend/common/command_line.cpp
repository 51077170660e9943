// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "frontend/common/game_folder.h"

namespace fw::cli {

// Turns the program's arguments into a CommandLine and carries out the parts that come before the
// game. parse() only records what was asked or why it is refused, and prints nothing; answer(),
// take_settings() and enter_game_folder() then act on that record. Each of these three returns
// nothing when the start can go on, and otherwise a status: 0 after help or version, 2 for a
// refused argument or value, 1 for a game folder that failed. Text goes straight to a file
// descriptor through write_all(), which carries on after short writes and interruptions and
// silently drops the rest on any other error.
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

namespace {

// An option that takes a value, as "--name=value" or "--name value".
std::optional<std::pair<std::string_view, std::string>> option_value(std::string_view arg, int argc, char** argv,
                                                                     int& i, std::initializer_list<std::string_view> names) {
  // An exact match takes the next argument and moves the caller's i past it, so parse() does not
  // read the value as an option. With no next argument the value is "", the same as for "--name=",
  // and parse() refuses both.
  for (std::string_view name : names) {
    if (arg == name) return std::make_pair(name, std::string(i + 1 < argc ? argv[++i] : ""));
    // The '=' must follow the name directly: "--replays" starts with "--replay" but has 's' at
    // index 8, so it is no match. The size test keeps that index inside arg.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')
      return std::make_pair(name, std::string(arg.substr(name.size() + 1)));
  }
  return std::nullopt;
}

}  // namespace

// Reads from left to right and returns at the first bad argument, so "--help --bogus" is refused
// rather than answered with the help.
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
    } else if (arg == "--replays") {
      result.list_replays = true;
    } else if (const auto value = option_value(arg, argc, argv, i, {"--replay", "--challenge", "--tile-set",
                                                                  "--share-tiles"})) {
      if (value->second.empty()) {
        result.action = CommandLine::Action::refuse;
        result.problem = std::string(value->first) + " needs a value";
        return result;
      }
      // The last branch takes whatever name is left: a name added to the list above needs a branch
      // here, or its value lands in share_tiles. A repeated option overwrites the earlier value.
      std::string& to = value->first == "--replay"      ? result.replay
                        : value->first == "--challenge" ? result.challenge
                        : value->first == "--tile-set"  ? result.tile_set
                                                        : result.share_tiles;
      to = value->second;
    } else if (arg.starts_with("--data-dir=") || arg == "--data-dir") {
      const bool separate = arg == "--data-dir";
      result.data_dir = separate ? (i + 1 < argc ? argv[++i] : "") : arg.substr(arg.find('=') + 1);
      if (result.data_dir.empty()) {
        result.action = CommandLine::Action::refuse;
        result.problem = "--data-dir needs a folder";
        return result;
      }
    } else if (arg.starts_with("--") && settings::is_setting(arg.substr(2, arg.find('=') - 2))) {
      // For "--name=5" the '=' is at 6, so 4 characters are taken after the dashes. Without '='
      // the length is huge and substr stops at the end of arg.
      const std::string_view name = arg.substr(2, arg.find('=') - 2);
      const bool separate = arg.find('=') == std::string_view::npos;
      // Only a missing argument is refused here; an empty value, as in "--name=", is passed on for
      // take_settings() to judge.
      if (separate && i + 1 >= argc) {
        result.action = CommandLine::Action::refuse;
        result.problem = std::string(arg) + " needs a value";
        return result;
      }
      result.settings.emplace_back(name, separate ? argv[++i] : arg.substr(arg.find('=') + 1));
    } else {
      result.action = CommandLine::Action::refuse;
      result.problem = "unknown argument '" + std::string(arg) + "'";
      return result;
    }
  }
  // Decided once every argument has been accepted; help wins over version in either order.
  if (help) {
    result.action = CommandLine::Action::help;
  } else if (version) {
    result.action = CommandLine::Action::version;
  }
  return result;
}

std::string help_text(const FrontEnd& front_end) {
  const std::string name(front_end.program);
  return "Usage: " + name + " [--data-dir=DIR] [--SETTING=VALUE ...]\n" + "       " + name +
         " [--data-dir=DIR] --replay FILE | --replays | --challenge CODE\n" + "       " + name +
         " [--data-dir=DIR] --tile-set CODE | --share-tiles NAME\n" + "       " + name +
         " --help | --version\n\n" +
         std::string(front_end.description) + "\n\n" +
         "Options:\n"
         "  --data-dir=DIR  fill the game folder from the data files in DIR,\n"
         "                  not from the installed ones\n"
         "  --replay FILE   watch a recorded game (a file, or a GAMEnnnn.FWR of the\n"
         "                  game folder, or a shared line); Space pauses, + and -\n"
         "                  change the speed, the arrows go a tile on or back, Home\n"
         "                  starts again, Esc leaves\n"
         "  --replays       list the recorded games of the game folder\n"
         "  --challenge CODE  play the game a shared challenge or recording starts\n"
         "                  (the same tiles in the same order)\n"
         "  --tile-set CODE add a shared tile set to the game folder\n"
         "  --share-tiles NAME  write a tile set of the game folder as one line\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and exit\n\n"
         "The game keeps its setup, tile sets and top-five tables in your game folder,\n"
         "$XDG_DATA_HOME/fallwerk, else ~/.local/share/fallwerk. Each start copies in\n"
         "the shipped files it lacks and never replaces one of yours. A build that is\n"
         "not installed plays in the current directory.\n\n" +
         std::string(settings::help_text()) + "\nEnvironment:\n" + std::string(front_end.environment) +
         "  XDG_DATA_HOME, HOME     where the game folder is\n"
         "  XDG_CONFIG_HOME         where the settings file is\n\n"
         "More in the manual: man 6 " +
         name + "\n";
}

// FALLWERK_VERSION has to be a string literal, since it is joined to its neighbours at compile
// time.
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

std::optional<int> take_settings(const FrontEnd& front_end, const CommandLine& command_line,
                                 settings::Settings* out, std::vector<std::string>* notices) {
  const auto env = [](const char* name) -> const char* { return std::getenv(name); };
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back on the home folder looked up for the real user.
  const std::string path = settings::file_path(
      env, home != nullptr && home[0] != '\0' ? home : folder::passwd_home("/etc/passwd", ::getuid()));
  if (!path.empty()) {
    // The file is read before the command line's settings, which go into the same *out and so have
    // the last word. Its notices are handed to the caller, not printed, and do not stop the start.
    for (const std::string& notice : settings::read_file(*out, path))
      notices->push_back(std::string(front_end.program) + ": " + notice);
  }
  for (const auto& [name, value] : command_line.settings) {
    if (const std::string problem = settings::take(*out, name, value); !problem.empty()) {
      // Cuts the message at its last semicolon, "a; b" becoming "a", to put the hint about --help
      // there instead; without a semicolon rfind gives npos and the whole message stays.
      complain(front_end, "--" + name + "=" + value + ": " + problem.substr(0, problem.rfind(';')) +
                              " (try " + std::string(front_end.program) + " --help)");
      // Settings taken before the bad one remain in *out.
      return 2;
    }
  }
  return std::nullopt;
}

std::optional<int> enter_game_folder(const FrontEnd& front_end, const CommandLine& command_line) {
  const std::string data_dir = command_line.data_dir.empty()
                                   ? folder::installed_data_dir(folder::executable_dir())
                                   : command_line.data_dir;
  // With no data folder given or found, nothing is entered and the start goes on where it is.
  if (data_dir.empty()) return std::nullopt;
  std::vector<std::string> warnings;
  const std::string error = folder::enter_game_folder(
      data_dir, [](const char* name) -> const char* { return std::getenv(name); }, "/etc/passwd", &warnings);
  // Warnings come out even when an error follows, and ahead of it; alone they do not change the
  // result.
  for (const std::string& warning : warnings) complain(front_end, warning);
  if (error.empty()) return std::nullopt;
  complain(front_end, error);
  return 1;
}

}  // namespace fw::cli
