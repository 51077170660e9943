// The speaker's audio from a process of its own.
//
// The game itself stays a small static program: the audio library (SDL2,
// and through it PipeWire, PulseAudio or ALSA) is loaded by fallwerk-audio,
// which the game starts beside itself at the first tone and tells of each
// change of the speaker over a socket.  That helper runs the speaker model
// and AudioOut exactly as a front end that links them would; it ends when
// the game does (its socket closes).  Where it cannot be started, or finds
// no audio, the speaker stays silent and nothing else changes.
#pragma once

#include <cstdint>

namespace fw::audio {

// What goes over the socket, one datagram each.
struct AudioMessage {
  enum Kind : int32_t { tone = 1, start = 2, stop = 3 };
  int32_t kind = 0;
  int32_t freq_hz = 0;  // tone
  int64_t at_us = 0;    // tone: from when (PC time); start: the first tone's time
  int64_t now_us = 0;   // start: the PC's clock at mono_us
  int64_t mono_us = 0;
};

class AudioLink {
 public:
  // How long the device stays open after the speaker fell silent: an open
  // device costs its audio thread's wake-ups even when it plays silence.
  static constexpr int64_t kLingerUs = 1'000'000;

  AudioLink() = default;
  ~AudioLink();
  AudioLink(const AudioLink&) = delete;
  AudioLink& operator=(const AudioLink&) = delete;

  // As AudioOut's: the speaker changes at at_us, the device opens, closes.
  void tone(int64_t at_us, int freq_hz);
  void start(int64_t first_us, int64_t now_us);
  void stop();
  bool playing() const { return playing_; }

  // The helper's process id, 0 while none runs.
  int helper_pid() const { return pid_; }

 private:
  bool spawn();
  void send(const AudioMessage& message);

  int fd_ = -1;
  int pid_ = 0;
  bool unavailable_ = false;
  bool playing_ = false;
};

}  // namespace fw::audio
