// SPDX-License-Identifier: GPL-2.0-or-later
// fallwerk-audio: the speaker of a fallwerk that started it, made audible.
// It reads the speaker's changes from its standard input (a socket) and
// ends when that closes, when the game ends however it ends, or when there
// is no audio to play them on.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frontend/audio/audio_link.h"
#include "frontend/audio/audio_out.h"
#include "platform/speaker.h"

namespace {

// Plays what the game says until it ends; the exit code.
int play(int volume_percent) {
  fw::pc::Speaker speaker;
  fw::audio::AudioOut audio(speaker);
  audio.set_volume(volume_percent);
  for (;;) {
    fw::audio::AudioMessage m;
    const ssize_t n = ::recv(STDIN_FILENO, &m, sizeof m, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof m)) return 0;
    switch (m.kind) {
      case fw::audio::AudioMessage::tone: speaker.set(m.at_us, m.freq_hz); break;
      case fw::audio::AudioMessage::start: audio.start(m.now_us, m.mono_us); break;
      case fw::audio::AudioMessage::stop: audio.stop(); break;
      default: break;
    }
    // Our end tells the game that there is none: its next message fails.
    if (!audio.available()) return 0;
  }
}

}  // namespace

// The game starts it as "fallwerk-audio --volume=PERCENT".
int main(int argc, char** argv) {
  // The game's end is ours, however it ends and wherever we wait.  The
  // socket's creator is the game: if it has gone already, so do we.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ucred game{};
  socklen_t size = sizeof game;
  if (::getsockopt(STDIN_FILENO, SOL_SOCKET, SO_PEERCRED, &game, &size) != 0 || ::getppid() != game.pid)
    return 0;

  int volume_percent = 100;
  if (argc > 1 && std::strncmp(argv[1], "--volume=", 9) == 0)
    volume_percent = std::clamp(std::atoi(argv[1] + 9), 0, 100);
  const int code = play(volume_percent);
  if (fw::audio::AudioOut::left_behind()) std::_Exit(code);
  return code;
}
