// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker through the machine's audio: SDL2's audio subsystem (it
// speaks PipeWire, PulseAudio and ALSA; no window is opened), loaded from the
// system when the first tone sounds, so that a player who never hears one
// never pays for it.
//
// The device is open only while the speaker sounds, and for a short while
// after: an open device costs its audio thread's wake-ups even when it plays
// silence.  Where there is no audio (a server, ssh, a container) the first
// opening fails and the speaker stays silent: nothing is shown and no
// timing changes.
//
// The audio thread renders the speaker a little behind the PC's clock, so a
// tone's start and end, known to the speaker before their time is rendered,
// fall on the right sample.  It never renders a time the PC has not reached:
// a device that asks for samples faster than real time (SDL's file driver
// does, by a few per cent) is made to wait.
//
// A sound device may not answer for as long as it likes (a wedged sound
// server, a file driver on a pipe nobody reads).  Opening and closing it
// happen on a thread of their own, which the PC's thread never waits for:
// it only says whether it wants the device open.  At the end a device that
// does not close within kGraceUs is left behind with that thread, which
// never touches the speaker again.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host.h"
#include "platform/speaker.h"

namespace fw::audio {

class AudioOut {
 public:
  static constexpr int kRateHz = 48'000;
  static constexpr int kBufferSamples = 256;  // 5.3 ms: the thread's step
  // How far behind the PC's clock the thread renders: two of its steps.
  static constexpr int64_t kLagUs = 2 * int64_t{kBufferSamples} * 1'000'000 / kRateHz;
  static constexpr float kAmplitude = 0.3f;
  // Events are rendered only this long after they happened: time for the
  // PC's thread to hand a change over.
  static constexpr int64_t kMarginUs = 1'000;
  // How long the end waits for the device to close.
  static constexpr int64_t kGraceUs = 500'000;

  explicit AudioOut(pc::Speaker& speaker);
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // The speaker sounds from now_us on (the PC's clock at the call): the
  // device opens (loading the library the first time) and plays.  The
  // stream starts at now_us at the latest, so no tone is cut however long
  // the opening takes.  Nothing happens where there is no audio.
  void start(int64_t now_us);
  // The same, the PC's clock now_us at the monotonic mono_us.
  void start(int64_t now_us, int64_t mono_us);
  // Closes the device (the library stays loaded).
  void stop();
  // Closes the device once the speaker has been silent for kLingerUs; the PC
  // time at which to look again (pc::kNoDeadline: nothing to do).
  int64_t tend(int64_t now_us);

  // The player's volume, 0 to 100 % of kAmplitude.
  void set_volume(int percent);
  static float amplitude_for(int percent) { return kAmplitude * static_cast<float>(percent) / 100.0f; }

  // Open or opening, as asked.
  bool playing() const { return playing_; }
  // False once an opening found no audio.
  bool available() const;
  // Whether an AudioOut has ended leaving its device behind.  The process
  // should then end without closing the audio library or flushing its
  // files (SDL's file driver writes through one): either would wait for
  // the device.
  static bool left_behind();

 private:
  struct Library;
  struct Device;

  pc::Speaker& speaker_;
  std::unique_ptr<Device> device_;  // from the first start
  bool playing_ = false;
  float amplitude_ = kAmplitude;
};

}  // namespace fw::audio
