// A throwaway game folder for a benchmark run: the data files that the
// build put beside the binary, copied into a fresh temporary directory, so
// that a run never touches a player's files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class BenchGameFolder {
 public:
  explicit BenchGameFolder(const std::string& binary) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "fallwerk-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    std::error_code ec;
    const fs::path data = fs::path(binary).parent_path() / "data";
    for (const auto& entry : fs::directory_iterator(data, ec)) fs::copy(entry.path(), path_, ec);
  }
  ~BenchGameFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  BenchGameFolder(const BenchGameFolder&) = delete;
  BenchGameFolder& operator=(const BenchGameFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
