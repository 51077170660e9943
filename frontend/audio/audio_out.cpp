// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/audio/audio_out.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "frontend/audio/linger.h"
#include "frontend/common/clock.h"

#ifdef FALLWERK_HAVE_SDL2_HEADERS
#include <SDL.h>
#include <SDL_audio.h>
#include <SDL_hints.h>
#endif

namespace fw::audio {

#ifdef FALLWERK_HAVE_SDL2_HEADERS

// The few SDL functions used, looked up in the library loaded at run time.
struct AudioOut::Library {
  void* handle = nullptr;
  decltype(&SDL_InitSubSystem) init_sub_system = nullptr;
  decltype(&SDL_Quit) quit = nullptr;
  decltype(&SDL_QuitSubSystem) quit_sub_system = nullptr;
  decltype(&SDL_WasInit) was_init = nullptr;
  decltype(&SDL_SetHint) set_hint = nullptr;
  decltype(&SDL_OpenAudioDevice) open_audio_device = nullptr;
  decltype(&SDL_PauseAudioDevice) pause_audio_device = nullptr;
  decltype(&SDL_CloseAudioDevice) close_audio_device = nullptr;
  bool initialised = false;

  // SDL stays mapped: its threads and its atexit work may still need it.
  // A window front end has SDL's video too, which stays.
  ~Library() {
    if (!initialised) return;
    quit_sub_system(SDL_INIT_AUDIO);
    if (was_init(0) == 0) quit();
  }

  template <typename F>
  bool find(F& f, const char* name) {
    f = reinterpret_cast<F>(::dlsym(handle, name));
    return f != nullptr;
  }

  bool load() {
    for (const char* name : {"libSDL2-2.0.so.0", "libSDL2.so"}) {
      handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (handle != nullptr) break;
    }
    if (handle == nullptr) return false;
    if (!find(init_sub_system, "SDL_InitSubSystem") || !find(quit, "SDL_Quit") ||
        !find(quit_sub_system, "SDL_QuitSubSystem") || !find(was_init, "SDL_WasInit") ||
        !find(set_hint, "SDL_SetHint") || !find(open_audio_device, "SDL_OpenAudioDevice") ||
        !find(pause_audio_device, "SDL_PauseAudioDevice") ||
        !find(close_audio_device, "SDL_CloseAudioDevice")) {
      return false;
    }
    set_hint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "FALLWERK");
    set_hint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "PC speaker");
    if (init_sub_system(SDL_INIT_AUDIO) != 0) return false;
    initialised = true;
    return true;
  }
};

namespace {

// The sound libraries below SDL (ALSA's above all) write their complaints to
// stderr, which is the terminal the picture is on: not while they start.
class QuietStderr {
 public:
  QuietStderr() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace

namespace {
int64_t monotonic_us() { return clock_us(CLOCK_MONOTONIC); }
std::atomic<bool> g_left_behind{false};
}  // namespace

// What the device's threads (the opener and SDL's audio thread) use: it
// outlives the AudioOut when the device does not answer at the end.
struct AudioOut::Device {
  Device(pc::Speaker& s, float a) : amplitude(a), speaker(&s) {}

  void run();
  bool open(int64_t now_us, int64_t mono_us);
  void close();
  static void callback(void* self, uint8_t* stream, int len);

  std::mutex mutex;
  std::condition_variable changed;
  // Asked by the PC's thread.
  bool want_open = false;
  int64_t open_pc_us = 0;  // the PC's clock at the monotonic open_mono_us
  int64_t open_mono_us = 0;
  bool quit = false;
  // Told by the opener.
  bool unavailable = false;
  bool done = false;
  uint32_t id = 0;  // the open device
  std::thread opener;

  // The opener's alone.
  std::unique_ptr<Library> sdl;
  // The stream: its first sample's PC time and how many samples went; the
  // audio thread's own while the device is open.  The PC's clock there is
  // pc_at_us at the monotonic time mono_at_us, moved on by the latter.
  int64_t base_us = 0;
  int64_t samples_done = 0;
  int64_t pc_at_us = 0;
  int64_t mono_at_us = 0;
  std::vector<float> scratch;
  std::atomic<float> amplitude;

  // Null once the AudioOut has gone.
  std::mutex speaker_mutex;
  pc::Speaker* speaker;
};

AudioOut::AudioOut(pc::Speaker& speaker) : speaker_(speaker) {}

AudioOut::~AudioOut() {
  if (!device_) return;
  Device& d = *device_;
  std::unique_lock lock(d.mutex);
  d.quit = true;
  d.changed.notify_all();
  if (!d.changed.wait_for(lock, std::chrono::microseconds(kGraceUs), [&] { return d.done; })) {
    // It does not answer: it keeps what it uses, for as long as the process lives.
    {
      std::lock_guard speaker_lock(d.speaker_mutex);
      d.speaker = nullptr;
    }
    d.opener.detach();
    lock.unlock();
    static_cast<void>(device_.release());
    g_left_behind = true;
    return;
  }
  lock.unlock();
  d.opener.join();
}

bool AudioOut::left_behind() { return g_left_behind; }

void AudioOut::set_volume(int percent) {
  amplitude_ = amplitude_for(percent);
  if (device_) device_->amplitude = amplitude_;
}

bool AudioOut::available() const {
  if (!device_) return true;
  std::lock_guard lock(device_->mutex);
  return !device_->unavailable;
}

void AudioOut::start(int64_t now_us) { start(now_us, monotonic_us()); }

void AudioOut::start(int64_t now_us, int64_t mono_us) {
  if (playing_) return;
  if (!device_) {
    device_ = std::make_unique<Device>(speaker_, amplitude_);
    device_->opener = std::thread([d = device_.get()] { d->run(); });
  }
  std::lock_guard lock(device_->mutex);
  if (device_->unavailable) return;
  playing_ = true;
  device_->want_open = true;
  device_->open_pc_us = now_us;
  device_->open_mono_us = mono_us;
  device_->changed.notify_all();
}

void AudioOut::stop() {
  if (!playing_) return;
  playing_ = false;
  std::lock_guard lock(device_->mutex);
  device_->want_open = false;
  device_->changed.notify_all();
}

void AudioOut::Device::run() {
  std::unique_lock lock(mutex);
  for (;;) {
    changed.wait(lock,
                 [&] { return quit || (want_open && id == 0 && !unavailable) || (!want_open && id != 0); });
    if (id != 0 && (quit || !want_open)) {
      lock.unlock();
      close();
      lock.lock();
      id = 0;
    } else if (!quit) {
      const int64_t now_us = open_pc_us;
      const int64_t mono_us = open_mono_us;
      lock.unlock();
      const bool opened = open(now_us, mono_us);
      lock.lock();
      unavailable = !opened;
      // (id was set by open: the device may be closed again at once.)
    }
    if (quit && id == 0) break;
  }
  done = true;
  changed.notify_all();
}

bool AudioOut::Device::open(int64_t now_us, int64_t mono_us) {
  QuietStderr quiet;
  if (!sdl) {
    sdl = std::make_unique<Library>();
    if (!sdl->load()) return false;
  }
  SDL_AudioSpec want{};
  want.freq = kRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &Device::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to what the device takes.
  const SDL_AudioDeviceID device = sdl->open_audio_device(nullptr, 0, &want, &have, 0);
  if (device == 0) return false;
  scratch.assign(kBufferSamples * 4, 0.0f);
  // Opened paused: the stream starts now, a little behind the clock, and
  // never after the first tone (a slow open delays it, never cuts it).
  pc_at_us = now_us;
  mono_at_us = mono_us;
  const int64_t pc_now_us = now_us + (monotonic_us() - mono_us);
  base_us = std::min(pc_now_us - kLagUs, now_us);
  samples_done = 0;
  {
    std::lock_guard lock(mutex);
    id = device;
  }
  sdl->pause_audio_device(device, 0);
  return true;
}

void AudioOut::Device::close() {
  sdl->close_audio_device(id);  // waits for the audio thread to end
}

void AudioOut::Device::callback(void* self, uint8_t* stream, int len) {
  auto& out = *static_cast<Device*>(self);
  const size_t samples = static_cast<size_t>(len) / sizeof(int16_t);
  // Wait until the PC has passed the last of these samples (for a device
  // ahead of real time; a real one is the lag behind and never waits).
  const int64_t end_us =
      out.base_us + (out.samples_done + static_cast<int64_t>(samples)) * 1'000'000 / kRateHz;
  const int64_t wait_us = end_us + kMarginUs - (out.pc_at_us + (monotonic_us() - out.mono_at_us));
  if (wait_us > 0) {
    const timespec pause{0, static_cast<long>(std::min<int64_t>(wait_us, 50'000)) * 1000};
    ::nanosleep(&pause, nullptr);
  }
  if (out.scratch.size() < samples) out.scratch.resize(samples);  // a device that asks for more
  const std::span<float> wave(out.scratch.data(), samples);
  {
    std::lock_guard lock(out.speaker_mutex);
    if (out.speaker != nullptr) {
      out.speaker->render(out.base_us, out.samples_done, kRateHz, out.amplitude, wave);
    } else {
      std::fill(wave.begin(), wave.end(), 0.0f);
    }
  }
  out.samples_done += static_cast<int64_t>(samples);
  auto* pcm = reinterpret_cast<int16_t*>(stream);
  for (size_t i = 0; i < samples; ++i) pcm[i] = static_cast<int16_t>(wave[i] * 32767.0f);
}

#else  // built without SDL's headers: no audio, ever

struct AudioOut::Device {};

AudioOut::AudioOut(pc::Speaker& speaker) : speaker_(speaker) {}
AudioOut::~AudioOut() = default;
bool AudioOut::available() const { return false; }
bool AudioOut::left_behind() { return false; }
void AudioOut::set_volume(int percent) { amplitude_ = amplitude_for(percent); }
void AudioOut::start(int64_t) {}
void AudioOut::start(int64_t, int64_t) {}
void AudioOut::stop() {}

#endif

int64_t AudioOut::tend(int64_t now_us) {
  const int64_t close_at = close_time(playing(), speaker_.silent_from(now_us), speaker_.silent_since_us());
  if (now_us < close_at) return close_at;
  stop();
  return pc::kNoDeadline;
}

}  // namespace fw::audio
