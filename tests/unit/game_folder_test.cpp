// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/common/game_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/game_folder.h"

namespace fw::folder {
namespace {

using test::AsAnotherUser;
using test::GameFolder;

// Answers as getenv does: nullptr for a name that is not set, but "" for one set to nothing, which
// the cases below tell apart. The pointer leads into the map held by the lookup, so it is good
// only as long as that lookup lives.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

// The three accounts differ in what the password file says: 1000 has a home, 1001 has a line with
// an empty home field, and 4242 has no line at all.
constexpr uid_t kPlayer = 1000;
constexpr uid_t kHomeless = 1001;
constexpr uid_t kStranger = 4242;

// A password file as the system has them, with the lines that are no entry.
void write_passwd(GameFolder& folder) {
  // The two lines that are no entry stand before the player's, so a reader that stopped at them
  // would not find uid 1000.
  folder.write("passwd",
               "root:x:0:0:root:/root:/bin/bash\n"
               "+::::::\n"
               "junk\n"
               "player:x:1000:1000:Player,,,:/home/player:/bin/sh\n"
               "nohome:x:1001:1001:::/bin/sh\n");
}

TEST(GameFolderPath, XdgDataHomeElseHomeElseTheAccountsHome) {
  GameFolder folder;
  write_passwd(folder);
  const std::string passwd = folder.path() + "/passwd";
  struct Case {
    std::map<std::string, std::string> env;
    uid_t uid;
    std::string expected;
  };
  // XDG_DATA_HOME gets just "/fallwerk" added, a home "/.local/share/fallwerk". An empty or
  // relative XDG_DATA_HOME counts as not set, and so does an empty HOME. Slashes at the end are
  // dropped: "/x/data//" gives "/x/data/fallwerk".
  const std::vector<Case> cases{
      {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}}, kPlayer, "/x/data/fallwerk"},
      {{{"XDG_DATA_HOME", "/x/data//"}}, kPlayer, "/x/data/fallwerk"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, kPlayer, "/h/.local/share/fallwerk"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/h/"}}, kPlayer, "/h/.local/share/fallwerk"},
      {{}, kPlayer, "/home/player/.local/share/fallwerk"},
      {{{"HOME", ""}}, kPlayer, "/home/player/.local/share/fallwerk"},
      {{{"HOME", ""}}, 0, "/root/.local/share/fallwerk"},
      {{}, kHomeless, ""},
      {{}, kStranger, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(game_folder_path(env_of(c.env), passwd, c.uid, &error), c.expected) << "uid " << c.uid;
    // An empty path and an error text go together; with a path the error stays empty.
    if (c.expected.empty()) {
      EXPECT_EQ(
          error,
          "neither XDG_DATA_HOME nor HOME is set, and your account names no home: set one of them to say "
          "where your game folder should be");
    } else {
      EXPECT_EQ(error, "");
    }
  }
  std::string error;
  // A password file that cannot be opened ends like an account without a home: no path, and some
  // error.
  EXPECT_EQ(game_folder_path(env_of({}), folder.path() + "/no-such-file", kPlayer, &error), "");
  EXPECT_NE(error, "");
}

// lstat looks at a link itself and not at its target, so the tests can tell a kept link from a
// copied file. A missing path gives 0, which is neither a regular file nor a link.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// data/ as an install leaves it, and game/ as a player may have left it.
struct Folders {
  // Must stay the first member: data and game are built from its path, and members are initialised
  // in the order they are declared.
  GameFolder root;
  std::string data = root.path() + "/data";
  std::string game = root.path() + "/game";

  Folders() {
    ::chmod(root.path().c_str(), 0755);  // for another user too
    ::mkdir(data.c_str(), 0755);
    ::mkdir(game.c_str(), 0755);
    root.write("data/FALLWERK.API", "shipped pictures");
    root.write("data/FALLWERK.ALL", "shipped belt");
    root.write("data/FALLWERK.STP", "shipped setup");
    root.write("data/CLASSIC.TIL", "shipped classic");
    root.write("data/SMALL.TIL", "shipped small");
    root.write("elsewhere", "a file of the packager's");
    // The target is read from the folder the link lies in, so it leads to elsewhere beside data/.
    // Seeding must bring over the contents, while folder.TIL and .hidden must not arrive at all.
    EXPECT_EQ(::symlink("../elsewhere", (data + "/LINKED.TIL").c_str()), 0);
    ::mkdir((data + "/folder.TIL").c_str(), 0755);
    root.write("data/.hidden", "not a data file");
  }
};

TEST(Seed, CopiesOnlyWhatTheFolderLacksAndNeverTouchesThePlayersFiles) {
  Folders f;
  f.root.write("game/FALLWERK.STP", "my setup");
  // Where case matters in file names, a plain look for CLASSIC.TIL would miss this file and put a
  // second one beside it.
  f.root.write("game/classic.til", "my classic");
  f.root.write("mine", "my own file");
  ASSERT_EQ(::symlink("../mine", (f.game + "/SMALL.TIL").c_str()), 0);
  // A link to nothing: a check that follows links would take the name as free, and writing through
  // it would make the file nowhere.
  ASSERT_EQ(::symlink("../nowhere", (f.game + "/FALLWERK.ALL").c_str()), 0);

  // An empty list means no failures; files passed over because the player has them are not
  // reported.
  EXPECT_EQ(seed(f.data, f.game), std::vector<std::string>{});
  EXPECT_EQ(f.root.read("game/FALLWERK.API"), "shipped pictures");
  EXPECT_EQ(f.root.read("game/LINKED.TIL"), "a file of the packager's");
  EXPECT_TRUE(S_ISREG(mode_of(f.game + "/LINKED.TIL")));
  EXPECT_EQ(mode_of(f.game + "/FALLWERK.API") & 0600, 0600u) << "the player's copy is the player's to write";
  // Kept, whatever the case of their names; links neither replaced nor written through.
  EXPECT_EQ(f.root.read("game/FALLWERK.STP"), "my setup");
  EXPECT_EQ(f.root.read("game/classic.til"), "my classic");
  EXPECT_EQ(f.root.read("mine"), "my own file");
  EXPECT_TRUE(S_ISLNK(mode_of(f.game + "/SMALL.TIL")));
  EXPECT_TRUE(S_ISLNK(mode_of(f.game + "/FALLWERK.ALL")));
  EXPECT_FALSE(f.root.exists("nowhere"));

  // Byte order puts capitals before small letters, so classic.til comes last.
  const std::string expected = "FALLWERK.ALL FALLWERK.API FALLWERK.STP LINKED.TIL SMALL.TIL classic.til";
  const auto listing = [&f] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(f.game))
      names.push_back(entry.path().filename().string());
    // A directory is read in no fixed order.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
  };
  EXPECT_EQ(listing(), expected);

  // A second start finds everything there.
  f.root.remove("game/FALLWERK.API");
  f.root.write("game/FALLWERK.API", "changed by the player");
  EXPECT_EQ(seed(f.data, f.game), std::vector<std::string>{});
  EXPECT_EQ(f.root.read("game/FALLWERK.API"), "changed by the player");
  EXPECT_EQ(listing(), expected);
}

TEST(Seed, SaysWhichFilesItCouldNotCopy) {
  Folders f;
  f.root.write("game/FALLWERK.API", "mine");
  ::chmod(f.game.c_str(), 0555);
  std::vector<std::string> failures;
  {
    // Root may write whatever the mode says, so the 0555 on game/ would not stop a test run by
    // root. The block ends before the mode is set back.
    AsAnotherUser other;
    failures = seed(f.data, f.game);
  }
  ::chmod(f.game.c_str(), 0755);
  const std::string why = " into " + f.game + ": Permission denied";
  // One failure does not stop the rest: each file is reported, in the order of names. FALLWERK.API
  // is not among them because the player already has it.
  EXPECT_EQ(failures,
            (std::vector<std::string>{"cannot copy CLASSIC.TIL" + why, "cannot copy FALLWERK.ALL" + why,
                                      "cannot copy FALLWERK.STP" + why, "cannot copy LINKED.TIL" + why,
                                      "cannot copy SMALL.TIL" + why}));
  EXPECT_FALSE(f.root.exists("game/FALLWERK.ALL"));

  // Without a data folder there is one message for the whole, not one per file.
  EXPECT_EQ(seed(f.root.path() + "/missing", f.game),
            std::vector<std::string>{"cannot read the data files in " + f.root.path() +
                                     "/missing: No such file or directory"});
}

TEST(EnterGameFolder, MakesTheFolderSeedsItAndGoesIn) {
  Folders f;
  const std::string passwd = f.root.path() + "/passwd";
  // With no accounts in it, the password file cannot supply a home, whoever runs the test.
  f.root.write("passwd", "");
  std::vector<std::string> warnings;

  // Neither new nor new/data exists yet, so the folders above the game folder must be made too.
  const std::string xdg = f.root.path() + "/new/data";
  EXPECT_EQ(enter_game_folder(f.data, env_of({{"XDG_DATA_HOME", xdg}}), passwd, &warnings), "");
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(mode_of(xdg + "/fallwerk") & 0777, 0700u) << "made private, as XDG asks";
  std::array<char, 4096> cwd{};
  ASSERT_NE(::getcwd(cwd.data(), cwd.size()), nullptr);
  EXPECT_EQ(std::string(cwd.data()), xdg + "/fallwerk");
  // From here on the current directory is the game folder.
  EXPECT_EQ(f.root.read("FALLWERK.STP"), "shipped setup");

  // Refusals leave the current directory where it was.
  f.root.write(f.root.path() + "/file", "");
  // In order: a plain file stands where a folder is needed, no variable or account gives a place,
  // and the data folder is missing.
  const struct {
    std::string data;
    std::map<std::string, std::string> env;
    std::string error;
  } refusals[] = {
      {f.data,
       {{"XDG_DATA_HOME", f.root.path() + "/file/data"}},
       "cannot make the game folder " + f.root.path() + "/file/data/fallwerk: Not a directory"},
      {f.data,
       {},
       "neither XDG_DATA_HOME nor HOME is set, and your account names no home: "
       "set one of them to say where your game folder should be"},
      {f.root.path() + "/missing",
       {{"HOME", f.root.path()}},
       "no data files to start from: " + f.root.path() + "/missing is no folder"},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(enter_game_folder(r.data, env_of(r.env), passwd, &warnings), r.error);
    ASSERT_NE(::getcwd(cwd.data(), cwd.size()), nullptr);
    EXPECT_EQ(std::string(cwd.data()), xdg + "/fallwerk");
  }
  // The last refusal had a usable HOME, so the missing data must be noticed before any folder is
  // made there.
  EXPECT_FALSE(f.root.exists(f.root.path() + "/.local"));
}

TEST(InstalledDataDir, WhereEitherKindOfInstallPutIt) {
  Folders f;
  EXPECT_EQ(installed_data_dir(f.game), "") << "a build tree";
  EXPECT_EQ(installed_data_dir(""), "");
  // This build's place first, then the other kind of install's.
  const std::string places = kDataFromExe;
  const size_t colon = places.find(':');
  ASSERT_NE(colon, std::string::npos) << places;
  const std::string own = places.substr(0, colon);
  const std::string other = places.substr(colon + 1);
  ASSERT_NE(own, other);
  const std::string games = f.root.path() + "/prefix/games";
  std::filesystem::create_directories(games);
  // The answers come back with links and ".." resolved, so the expected paths are resolved as
  // well.
  const auto real = [](const std::string& path) {
    std::array<char, 4096> resolved{};
    EXPECT_NE(::realpath(path.c_str(), resolved.data()), nullptr) << path;
    return std::string(resolved.data());
  };
  std::filesystem::create_directories(games + "/" + other);
  EXPECT_EQ(installed_data_dir(games), real(games + "/" + other)) << "the other kind's data alone";
  // Only the folder above is made, because the place itself becomes a link to the data and must
  // not exist yet.
  std::filesystem::create_directories(std::filesystem::path(games + "/" + own).parent_path());
  std::filesystem::create_directory_symlink(f.data, games + "/" + own);
  EXPECT_EQ(installed_data_dir(games), real(f.data)) << "both: this build's own";
  std::filesystem::remove_all(games + "/" + other);
  // A plain file now bears the other place's name. Being there is not enough: once the link is
  // removed too, the answer is empty.
  std::ofstream(games + "/" + other) << "not a folder";
  EXPECT_EQ(installed_data_dir(games), real(f.data));
  std::filesystem::remove(games + "/" + own);
  EXPECT_EQ(installed_data_dir(games), "") << "a file where the data would be";
}

TEST(HelperPath, BesideTheExecutableElseWhereAnInstallPutIt) {
  Folders f;
  const std::string games = f.root.path() + "/prefix/games";
  const std::string helpers = games + "/" + kHelpersFromExe;
  std::filesystem::create_directories(games);
  std::filesystem::create_directories(helpers);
  const auto put_program = [](const std::string& path) {
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), 0755);
  };
  // With no helper anywhere the answer is still a path, the one beside the executable, so getting
  // a path does not mean the program exists.
  EXPECT_EQ(helper_path(games, "fallwerk-audio"), games + "/fallwerk-audio") << "none: where a build has it";
  put_program(helpers + "/fallwerk-audio");
  EXPECT_EQ(helper_path(games, "fallwerk-audio"), helpers + "/fallwerk-audio");
  // With a program in both places, the one beside the executable wins.
  put_program(games + "/fallwerk-audio");
  EXPECT_EQ(helper_path(games, "fallwerk-audio"), games + "/fallwerk-audio");
}

}  // namespace
}  // namespace fw::folder
