// The PC speaker through the machine's audio: SDL2's audio subsystem (it
// speaks PipeWire, PulseAudio and ALSA; no window is opened), loaded from the
// system when the first tone sounds, so that a player who never hears one
// never pays for it.
//
// The device is open only while the speaker sounds, and for a short while
// after: an open device costs its audio thread's wake-ups even when it plays
// silence.  Where there is no audio (a server, ssh, a container) start()
// answers false once and the speaker stays silent: nothing is shown and no
// timing changes.
//
// The audio thread renders the speaker a little behind the PC's clock, so a
// tone's start and end, known to the speaker before their time is rendered,
// fall on the right sample.  It never renders a time the PC has not reached:
// a device that asks for samples faster than real time (SDL's file driver
// does, by a few per cent) is made to wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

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

  explicit AudioOut(pc::Speaker& speaker);
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // The speaker sounds from now_us on (the PC's clock at the call): the
  // device opens (loading the library the first time) and plays.  The
  // opening, which may take milliseconds, happens on a thread of its own, so
  // the PC's timing never changes; the stream then starts at now_us at the
  // latest, so no tone is cut.  Nothing happens where there is no audio.
  void start(int64_t now_us);
  // The same, opened on the caller's thread, the PC's clock now_us at the
  // monotonic mono_us; false where there is no audio.
  bool open_now(int64_t now_us, int64_t mono_us);
  // Closes the device (the library stays loaded).
  void stop();
  // Closes the device once the speaker has been silent for kLingerUs; the PC
  // time at which to look again (pc::kNoDeadline: nothing to do).
  int64_t tend(int64_t now_us);

  // Open or opening.
  bool playing() const { return opener_.joinable() || device_ != 0; }

 private:
  struct Library;
  static void callback(void* self, uint8_t* stream, int len);
  // now_us: the PC's clock when start() was called, mono_us the monotonic
  // one then (the opening thread reads only the latter).
  void open(int64_t now_us, int64_t mono_us);

  pc::Speaker& speaker_;
  std::unique_ptr<Library> sdl_;
  std::atomic<bool> unavailable_{false};
  std::thread opener_;
  uint32_t device_ = 0;
  // The stream: its first sample's PC time and how many samples went; the
  // audio thread's own while the device is open.  The PC's clock there is
  // pc_at_us_ at the monotonic time mono_at_us_, moved on by the latter.
  int64_t base_us_ = 0;
  int64_t samples_done_ = 0;
  int64_t pc_at_us_ = 0;
  int64_t mono_at_us_ = 0;
  std::vector<float> scratch_;
};

}  // namespace fw::audio
