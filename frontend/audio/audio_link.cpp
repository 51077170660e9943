#include "frontend/audio/audio_link.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <string>

#include "frontend/audio/linger.h"
#include "frontend/common/clock.h"
#include "frontend/common/game_folder.h"
#include "platform/host.h"

extern char** environ;

namespace fw::audio {
namespace {

int64_t monotonic_us() { return clock_us(CLOCK_MONOTONIC); }

std::string helper_path() {
  const std::string dir = folder::executable_dir();
  return dir.empty() ? std::string() : folder::helper_path(dir, "fallwerk-audio");
}

}  // namespace

AudioLink::~AudioLink() {
  if (fd_ >= 0) ::close(fd_);  // the helper ends at the end of its socket
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

bool AudioLink::spawn() {
  const std::string path = helper_path();
  std::array<int, 2> sv{};
  if (path.empty() || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv.data()) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
  // Nothing it or its libraries say may reach the terminal with the picture.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Our signal handlers are not its: it starts with the defaults, no signal blocked.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::array<char*, 2> argv{const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(sv[1]);
  if (err != 0) {
    ::close(sv[0]);
    return false;
  }
  fd_ = sv[0];
  pid_ = pid;
  return true;
}

void AudioLink::send(const AudioMessage& message) {
  if (unavailable_) return;
  if (fd_ < 0 && !spawn()) {
    unavailable_ = true;
    return;
  }
  // A helper that found no audio has gone: its socket refuses, and so the
  // speaker stays silent from then on.
  ssize_t n = 0;
  do {
    n = ::send(fd_, &message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno != EAGAIN) {
    unavailable_ = true;
    playing_ = false;
  }
}

void AudioLink::tone(int64_t at_us, int freq_hz) {
  last_set_us_ = std::max(at_us, last_set_us_);
  freq_hz_ = freq_hz;
  if (fd_ < 0 && freq_hz == 0) return;  // nothing has sounded yet
  send({AudioMessage::tone, freq_hz, at_us, 0, 0});
}

void AudioLink::start(int64_t now_us) {
  if (playing_ || unavailable_) return;
  playing_ = true;
  send({AudioMessage::start, 0, 0, now_us, monotonic_us()});
}

int64_t AudioLink::tend(int64_t now_us) {
  const int64_t close_at = close_time(playing_, silent_from(now_us), last_set_us_);
  if (now_us < close_at) return close_at;
  stop();
  return pc::kNoDeadline;
}

void AudioLink::stop() {
  if (!playing_) return;
  playing_ = false;
  send({AudioMessage::stop, 0, 0, 0, 0});
}

}  // namespace fw::audio
