// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker's audio from a process of its own.
//
// The game itself stays a small static program: the audio library (SDL2,
// and through it PipeWire, PulseAudio or ALSA) is loaded by fallwerk-audio,
// which the game starts beside itself at the first tone and tells of each
// change of the speaker over a socket.  That helper runs the speaker model
// and AudioOut exactly as a front end that links them would; it ends when
// the game does (its socket closes).  Where it cannot be started, or finds
// no audio, the speaker stays silent and nothing else changes.
//
// The game never waits for the helper.  While its socket is full (a device
// that does not answer holds the helper) the game keeps the latest state,
// the speaker's last change and whether the device is to be open, and sends
// that when there is room again; at the end it gives the helper kGraceUs to
// close its device and then ends it.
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
  static constexpr int64_t kGraceUs = 1'000'000;
  // How soon a full socket is tried again, at first and at most.
  static constexpr int64_t kFirstRetryUs = 5'000;
  static constexpr int64_t kLastRetryUs = 1'000'000;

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
  // The player's volume, 0 to 100 %: the helper's, from its start.
  void set_volume(int percent) { volume_percent_ = percent; }

  // Whether nothing sounds from at_us on.  The helper renders the wave; the
  // game needs only this, to know when to close and to start again.
  bool silent_from(int64_t at_us) const { return freq_hz_ == 0 && at_us >= last_set_us_; }
  // Closes the device once the speaker has been silent a while (linger.h),
  // and sends what a full socket held back; the PC time at which to look
  // again (kNoDeadline: nothing to do).
  int64_t tend(int64_t now_us);

  // The helper's process id, 0 while none runs.
  int helper_pid() const { return pid_; }

 private:
  bool spawn();
  // False when the socket is full; a socket that refuses makes the link
  // unavailable.
  bool send(const AudioMessage& message);
  // What the helper has not been told yet: the last tone, then the device's
  // state (a start as of now_us).
  void send_owed(int64_t now_us);

  int fd_ = -1;
  int pid_ = 0;
  int volume_percent_ = 100;
  bool unavailable_ = false;
  bool playing_ = false;
  int freq_hz_ = 0;                  // the last one set
  int64_t last_set_us_ = INT64_MIN;  // when
  bool tone_owed_ = false;
  bool state_owed_ = false;
  int64_t retry_us_ = kFirstRetryUs;  // while something is owed
};

}  // namespace fw::audio
