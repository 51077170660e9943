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
  int64_t at_us = 0;    // tone: from when (PC time)
  int64_t now_us = 0;   // start: the PC's clock at mono_us
  int64_t mono_us = 0;
};

class AudioLink {
 public:
  AudioLink() = default;
  ~AudioLink();
  AudioLink(const AudioLink&) = delete;
  AudioLink& operator=(const AudioLink&) = delete;

  // As AudioOut's: the speaker changes at at_us (times only grow), the
  // device opens, closes.
  void tone(int64_t at_us, int freq_hz);
  void start(int64_t now_us);
  void stop();
  bool playing() const { return playing_; }

  // Whether nothing sounds from at_us on.  The helper renders the wave; the
  // game needs only this, to know when to close and to start again.
  bool silent_from(int64_t at_us) const { return freq_hz_ == 0 && at_us >= last_set_us_; }
  // Closes the device once the speaker has been silent a while (linger.h); the PC
  // time at which to look again (kNoDeadline: nothing to do).
  int64_t tend(int64_t now_us);

  // The helper's process id, 0 while none runs.
  int helper_pid() const { return pid_; }

 private:
  bool spawn();
  void send(const AudioMessage& message);

  int fd_ = -1;
  int pid_ = 0;
  bool unavailable_ = false;
  bool playing_ = false;
  int freq_hz_ = 0;                  // the last one set
  int64_t last_set_us_ = INT64_MIN;  // when
};

}  // namespace fw::audio
