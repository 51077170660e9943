// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/audio/audio_link.h"

#include <fcntl.h>
#include <poll.h>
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

// Whether the peer of socket fd closes its end within timeout_us.
bool ended_within(int fd, int64_t timeout_us) {
  const int64_t until_us = monotonic_us() + timeout_us;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int64_t left_us = until_us - monotonic_us();
    const int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, (left_us + 999) / 1000)));
    if (n > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) return true;
    if (n > 0) {
      AudioMessage m;  // the helper sends nothing: only its end can be read
      if (::recv(fd, &m, sizeof m, MSG_DONTWAIT) == 0) return true;
    }
    if (n < 0 && errno != EINTR) return false;
    if (left_us <= 0) return false;
  }
}

std::string helper_path() {
  const std::string dir = folder::executable_dir();
  return dir.empty() ? std::string() : folder::helper_path(dir, "fallwerk-audio");
}

}  // namespace

AudioLink::~AudioLink() {
  if (pid_ <= 0) {
    if (fd_ >= 0) ::close(fd_);
    return;
  }
  // The helper ends at the end of its socket, once its device has closed;
  // its socket's end closing tells us that it has.
  ::shutdown(fd_, SHUT_WR);
  if (!ended_within(fd_, kGraceUs)) ::kill(pid_, SIGKILL);
  ::close(fd_);
  ::waitpid(pid_, nullptr, 0);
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
  // The player's volume is the helper's to apply.
  std::string volume = "--volume=" + std::to_string(volume_percent_);
  std::array<char*, 3> argv{const_cast<char*>(path.c_str()), volume.data(), nullptr};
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

bool AudioLink::send(const AudioMessage& message) {
  if (unavailable_) return true;
  if (fd_ < 0 && !spawn()) {
    unavailable_ = true;
    return true;
  }
  // A helper that found no audio has gone: its socket refuses, and so the
  // speaker stays silent from then on.
  ssize_t n = 0;
  do {
    n = ::send(fd_, &message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return true;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
  unavailable_ = true;
  playing_ = false;
  // It ended long before this send, at its start: reaped now, it does not
  // stand as a zombie for the rest of the game.
  if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = 0;
  return true;
}

void AudioLink::send_owed(int64_t now_us) {
  // In order: the helper opens its device on a speaker already set.
  if (tone_owed_ && send({AudioMessage::tone, freq_hz_, last_set_us_, 0, 0})) tone_owed_ = false;
  if (!tone_owed_ && state_owed_) {
    const AudioMessage state = playing_ ? AudioMessage{AudioMessage::start, 0, 0, now_us, monotonic_us()}
                                        : AudioMessage{AudioMessage::stop, 0, 0, 0, 0};
    if (send(state)) state_owed_ = false;
  }
  if (!tone_owed_ && !state_owed_) retry_us_ = kFirstRetryUs;
}

void AudioLink::tone(int64_t at_us, int freq_hz) {
  last_set_us_ = std::max(at_us, last_set_us_);
  freq_hz_ = freq_hz;
  if (fd_ < 0 && freq_hz == 0) return;  // nothing has sounded yet
  tone_owed_ = true;
  send_owed(at_us);
}

void AudioLink::start(int64_t now_us) {
  if (playing_ || unavailable_) return;
  playing_ = true;
  state_owed_ = true;
  send_owed(now_us);
}

int64_t AudioLink::tend(int64_t now_us) {
  int64_t at_us = close_time(playing_, silent_from(now_us), last_set_us_);
  if (now_us >= at_us) {
    stop();
    at_us = close_time(playing_, silent_from(now_us), last_set_us_);
  } else if (tone_owed_ || state_owed_) {
    send_owed(now_us);
  }
  if (tone_owed_ || state_owed_) {
    // A helper held up for good is asked less and less often.
    at_us = std::min(at_us, now_us + retry_us_);
    retry_us_ = std::min(2 * retry_us_, kLastRetryUs);
  }
  return at_us;
}

void AudioLink::stop() {
  if (!playing_) return;
  playing_ = false;
  state_owed_ = true;
  send_owed(0);  // (a stop carries no time)
}

}  // namespace fw::audio
