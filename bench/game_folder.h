// SPDX-License-Identifier: GPL-2.0-or-later
// Throwaway folders for a benchmark run, so that a run never touches a
// player's files: a fresh temporary directory, and a game folder that holds
// a copy of the data files the build put beside the binary.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// A fresh temporary directory, removed with all it holds when this goes.
// path() is empty if none could be made.
class BenchTempFolder {
 public:
  BenchTempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fallwerk-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~BenchTempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  BenchTempFolder(const BenchTempFolder&) = delete;
  BenchTempFolder& operator=(const BenchTempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class BenchGameFolder : public BenchTempFolder {
 public:
  explicit BenchGameFolder(const std::string& binary) {
    namespace fs = std::filesystem;
    if (path().empty()) return;
    std::error_code ec;
    const fs::path data = fs::path(binary).parent_path() / "data";
    for (const auto& entry : fs::directory_iterator(data, ec)) fs::copy(entry.path(), path(), ec);
  }
};

// A settings file of the player's with text in it, in a config folder
// inside folder: the folder for XDG_CONFIG_HOME.
inline std::string write_player_settings(const BenchTempFolder& folder, const std::string& text) {
  const std::filesystem::path config = std::filesystem::path(folder.path()) / "config";
  std::error_code ec;
  std::filesystem::create_directories(config / "fallwerk", ec);
  std::ofstream(config / "fallwerk" / "fallwerk.conf") << text;
  return config.string();
}
