// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/game_folder_pc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "files/file.h"
#include "platform/machine.h"
#include "shell/shell.h"
#include "support/script_host.h"

namespace fw::fuzz {

namespace {

// tmpfs keeps the file that each input becomes out of the disk's way.
std::string folder_base() {
  struct stat st {};
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string outside;  // the current folder that libFuzzer knows

void go_outside() {
  if (::chdir(outside.c_str()) != 0) std::perror("fuzzing: the folder of the run is gone");
}

std::string folder_path;

// A broken promise ends the run: the folder goes with it.
void leave_for_good() {
  go_outside();
  std::error_code ignored;
  std::filesystem::remove_all(folder_path, ignored);
}

struct GameFolderPc {
  GameFolderPc() {
    char cwd[4096];
    require(::getcwd(cwd, sizeof cwd) != nullptr, "the current folder is unknown");
    outside = cwd;
    path = folder_base() + "/fallwerk-fuzz-XXXXXX";
    require(::mkdtemp(path.data()) != nullptr, "no temporary folder could be made");
    folder_path = path;
    g_before_abort = leave_for_good;
    // The machine looks into the current folder when it starts.
    require(::chdir(path.c_str()) == 0, "the game folder could not be entered");
    machine = std::make_unique<pc::Machine>(host);
    scope = std::make_unique<pc::MachineScope>(*machine);
  }
  ~GameFolderPc() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  std::string path;
  // A loader that waits for a key has shown a window: the host throws then.
  test::ScriptHost host;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<pc::MachineScope> scope;
};

GameFolderPc& game_folder_pc() {
  static GameFolderPc pc;
  return pc;
}

}  // namespace

InGameFolder::InGameFolder() {
  require(::chdir(game_folder_pc().path.c_str()) == 0, "the game folder could not be entered");
}

InGameFolder::~InGameFolder() { go_outside(); }

void put_file(const char* name, const uint8_t* data, size_t size) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  require(fd >= 0, "the input could not be written into the game folder");
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    require(n > 0, "the input could not be written into the game folder");
    done += static_cast<size_t>(n);
  }
  require(::close(fd) == 0, "the input could not be written into the game folder");
}

void reset_program_blocks() {
  g_tile_anf.fill(0);
  g_tf.fill(0);
  g_all.fill(0);
  g_filename.fill('\0');
  std::copy(std::begin(kSetupDefaults), std::end(kSetupDefaults), g_stp.begin());
  g_ct = 0;
  g_err = 0;
}

void type_key(int key) { game_folder_pc().host.key(key); }

bool typed_key_read() {
  test::ScriptHost& host = game_folder_pc().host;
  const bool read = host.keys_left() == 0;
  host.forget_typed();
  return read;
}

}  // namespace fw::fuzz
