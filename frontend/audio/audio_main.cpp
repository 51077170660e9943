// fallwerk-audio: the speaker of a fallwerk that started it, made audible.
// It reads the speaker's changes from its standard input (a socket) and
// ends when that closes, or when there is no audio to play them on.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "frontend/audio/audio_link.h"
#include "frontend/audio/audio_out.h"
#include "platform/speaker.h"

int main() {
  fw::pc::Speaker speaker;
  fw::audio::AudioOut audio(speaker);
  for (;;) {
    fw::audio::AudioMessage m;
    const ssize_t n = ::recv(STDIN_FILENO, &m, sizeof m, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof m)) return 0;
    switch (m.kind) {
      case fw::audio::AudioMessage::tone:
        speaker.set(m.at_us, m.freq_hz);
        break;
      case fw::audio::AudioMessage::start:
        if (!audio.open_now(m.now_us, m.mono_us)) return 0;
        break;
      case fw::audio::AudioMessage::stop:
        audio.stop();
        break;
      default:
        break;
    }
  }
}
