#include "frontend/audio/audio_out.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <span>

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
}  // namespace

AudioOut::AudioOut(pc::Speaker& speaker) : speaker_(speaker) {}

AudioOut::~AudioOut() { stop(); }

void AudioOut::start(int64_t now_us) {
  if (playing() || unavailable_) return;
  const int64_t mono_us = monotonic_us();
  opener_ = std::thread([this, now_us, mono_us] { open(now_us, mono_us); });
}

bool AudioOut::open_now(int64_t now_us, int64_t mono_us) {
  if (!playing() && !unavailable_) open(now_us, mono_us);
  return !unavailable_;
}

void AudioOut::open(int64_t now_us, int64_t mono_us) {
  QuietStderr quiet;
  if (!sdl_) {
    sdl_ = std::make_unique<Library>();
    if (!sdl_->load()) {
      unavailable_ = true;
      return;
    }
  }
  SDL_AudioSpec want{};
  want.freq = kRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &AudioOut::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to what the device takes.
  const SDL_AudioDeviceID device = sdl_->open_audio_device(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    unavailable_ = true;
    return;
  }
  scratch_.assign(kBufferSamples * 4, 0.0f);
  // Opened paused: the stream starts now, a little behind the clock, and
  // never after the first tone (a slow open delays it, never cuts it).
  pc_at_us_ = now_us;
  mono_at_us_ = mono_us;
  const int64_t pc_now_us = now_us + (monotonic_us() - mono_us);
  base_us_ = std::min(pc_now_us - kLagUs, now_us);
  samples_done_ = 0;
  device_ = device;
  sdl_->pause_audio_device(device_, 0);
}

void AudioOut::stop() {
  if (opener_.joinable()) opener_.join();
  if (device_ == 0) return;
  sdl_->close_audio_device(device_);  // waits for the thread to end
  device_ = 0;
}

void AudioOut::callback(void* self, uint8_t* stream, int len) {
  auto& out = *static_cast<AudioOut*>(self);
  const size_t samples = static_cast<size_t>(len) / sizeof(int16_t);
  // Wait until the PC has passed the last of these samples (for a device
  // ahead of real time; a real one is the lag behind and never waits).
  const int64_t end_us =
      out.base_us_ + (out.samples_done_ + static_cast<int64_t>(samples)) * 1'000'000 / kRateHz;
  const int64_t wait_us = end_us + kMarginUs - (out.pc_at_us_ + (monotonic_us() - out.mono_at_us_));
  if (wait_us > 0) {
    const timespec pause{0, static_cast<long>(std::min<int64_t>(wait_us, 50'000)) * 1000};
    ::nanosleep(&pause, nullptr);
  }
  if (out.scratch_.size() < samples) out.scratch_.resize(samples);  // a device that asks for more
  const std::span<float> wave(out.scratch_.data(), samples);
  out.speaker_.render(out.base_us_, out.samples_done_, kRateHz, kAmplitude, wave);
  out.samples_done_ += static_cast<int64_t>(samples);
  auto* pcm = reinterpret_cast<int16_t*>(stream);
  for (size_t i = 0; i < samples; ++i) pcm[i] = static_cast<int16_t>(wave[i] * 32767.0f);
}

#else  // built without SDL's headers: no audio, ever

struct AudioOut::Library {};

AudioOut::AudioOut(pc::Speaker& speaker) : speaker_(speaker), unavailable_(true) {}
AudioOut::~AudioOut() = default;
void AudioOut::start(int64_t) {}
bool AudioOut::open_now(int64_t, int64_t) { return false; }
void AudioOut::stop() {}
void AudioOut::open(int64_t, int64_t) {}
void AudioOut::callback(void*, uint8_t*, int) {}

#endif

int64_t AudioOut::tend(int64_t now_us) {
  const int64_t close_at = close_time(playing(), speaker_.silent_from(now_us), speaker_.silent_since_us());
  if (now_us < close_at) return close_at;
  stop();
  return pc::kNoDeadline;
}

}  // namespace fw::audio
