// SPDX-License-Identifier: GPL-2.0-or-later
// A game folder for one test: a fresh temporary directory made the current
// directory, with small data files whose every byte a test can predict.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fw::test {

class GameFolder {
 public:
  // An empty folder; install() puts the standard files into it.
  GameFolder();
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  // FALLWERK.API, FALLWERK.ALL, FALLWERK.STP naming "TEST.TIL" (width 10,
  // no handicap, sound on), and TEST.TIL with four tiles.
  GameFolder& install();
  // The files the build makes for players, copied in.
  GameFolder& install_shipped();

  // A name is taken in the current folder, which is this one while it lives.
  static void write(const std::string& name, std::string_view bytes);
  static std::string read(const std::string& name);
  bool exists(const std::string& name) const;
  void remove(const std::string& name);
  // Names in the folder, sorted (to see that nothing else was left behind).
  std::string listing() const;
  const std::string& path() const { return path_; }

  // The standard files' contents.
  static std::string picture_file();  // main image: 'M' cells, editor image: 'E' cells
  static std::string belt_file();
  static std::string belt_record(int p);  // 18 bytes of belt tile p (1..116)
  static std::string setup_file(int width, int handicap, int sound, const std::string& name);
  // A tile file with belt tiles 1..count and every table of five "." x 10
  // entries whose scores are given by score_base + width * 10 + place.
  static std::string tile_file(int count, int score_base = 0);

 private:
  std::string path_;
  std::string previous_cwd_;
};

// As root the rights of a folder bind no one: while this lives the test acts
// as another user, for whom they do (as any other user it changes nothing).
// Given a folder, that user is first made the owner of it and its files, as
// a player is of the game folder.
class AsAnotherUser {
 public:
  explicit AsAnotherUser(const GameFolder* own = nullptr);
  ~AsAnotherUser();
  AsAnotherUser(const AsAnotherUser&) = delete;
  AsAnotherUser& operator=(const AsAnotherUser&) = delete;

 private:
  bool root_;
};

}  // namespace fw::test
