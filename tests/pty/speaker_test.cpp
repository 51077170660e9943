// SPDX-License-Identifier: GPL-2.0-or-later
// The real fallwerk's speaker, heard through SDL's file audio driver: a game
// on a well of width 5 with a one-square tile completes a row (nine beeps of
// 2 ms, 400 Hz down to 200 Hz) and ends (200 Hz for 400 ms, then 100 Hz for
// 600 ms).  The recorded wave is taken apart edge by edge.  With the sound
// off, nothing is recorded and the audio library is never loaded.  A device
// that does not answer (the same driver on a FIFO nobody reads) holds up
// neither the game's end nor outlives it, and a helper held up while the
// game goes on still hears the game's last word.
#include "platform/speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/audio/audio_link.h"
#include "frontend/common/clock.h"
#include "pty_session.h"

namespace {

constexpr int kRateHz = 48'000;
constexpr double kUsPerSample = 1e6 / kRateHz;
constexpr int64_t kTimeoutUs = 10'000'000;
// A machine busy with other work wakes the program late from its delays,
// and a tone lasts until the program ends it: a sound may come out longer
// than asked by as much as the machine held the program up in all (40 ms
// were seen beside a busy loop on each core), never shorter.
constexpr double kHeldUpUs = 100'000;

// A tile file with one tile, a single square, and fresh tables.
std::string one_square_set() {
  std::string s(818, '\0');
  s[0] = 1;                                                      // one tile
  s[3] = 0x0E;                                                   // yellow
  for (int word = 1; word <= 8; ++word) s[2 + 2 * word] = 0x10;  // the middle square, every way round
  for (int entry = 0; entry < 50; ++entry) std::memset(s.data() + 218 + entry * 12, '.', 10);
  return s;
}

std::string setup(int width, int sound) {
  std::string s(16, '\0');
  s[0] = static_cast<char>(width);
  s[2] = static_cast<char>(sound);
  std::memcpy(s.data() + 3, "ONE.TIL", 7);
  return s;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads what SDL's disk driver writes into a FIFO, as long as the test
// runs: each opening of the audio device opens the FIFO anew, and the FIFO,
// held open here for reading and writing, never ends.
class Recorder {
 public:
  explicit Recorder(const std::string& path) {
    ::mkfifo(path.c_str(), 0600);
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    thread_ = std::thread([this] {
      std::vector<char> buf(65536);
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (n > 0) bytes_.append(buf.data(), static_cast<size_t>(n));
      }
    });
  }
  ~Recorder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  // The samples so far (stop first for all of them).
  std::vector<double> samples() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // To look at a failing recording: 16-bit mono at 48 kHz.
    if (const char* dump = std::getenv("FALLWERK_SPEAKER_DUMP"))
      std::ofstream(dump, std::ios::binary) << bytes_;
    std::vector<double> out(bytes_.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
      int16_t v = 0;
      std::memcpy(&v, bytes_.data() + 2 * i, 2);
      out[i] = v;
    }
    return out;
  }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::string bytes_;
  std::thread thread_;
};

bool maps_hold(pid_t pid, const char* what) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream all;
  all << maps.rdbuf();
  return all.str().find(what) != std::string::npos;
}

// The audio helper the game started, 0 when there is none.
pid_t audio_helper(pid_t game) {
  std::ifstream children("/proc/" + std::to_string(game) + "/task/" + std::to_string(game) + "/children");
  pid_t child = 0;
  while (children >> child) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "fallwerk-audio") return child;
  }
  return 0;
}

// A key for the game, which takes keys as they come.
void key(bench::Child& child, const char* bytes, int settle_ms = 60) {
  child.send(bytes);
  child.pump(bench::monotonic_us() + settle_ms * 1000);
}

// A window throws away keys typed before it reads its first, so the key
// after it goes only once the window shows: bytes, then word in what the
// program draws after them.
bool answered_by(bench::Child& child, const char* bytes, const char* word) {
  child.forget_text();
  child.send(bytes);
  return child.pump(bench::monotonic_us() + kTimeoutUs, word);
}

// Start game, level 1; a row of five squares; then squares on the middle
// column until the next one does not fit; the name, the table, quit.
void play_a_row_and_lose(bench::Child& child) {
  ASSERT_TRUE(answered_by(child, "s", "═ Level ═"));
  // The game has no word of its own: what it draws first, once the rest of
  // the level menu has come, says that it reads keys.
  while (child.read_some(bench::monotonic_us() + 100'000) > 0) {
  }
  child.send("1");
  ASSERT_GT(child.read_some(bench::monotonic_us() + kTimeoutUs), 0) << "the game did not start";
  for (int column = 0; column < 5; ++column) {
    for (int i = 0; i < 4; ++i) key(child, "a", 30);
    for (int i = 0; i < column; ++i) key(child, "d", 30);
    key(child, " ", 150);
  }
  for (int i = 0; i < 30 && !child.shows("G A M E"); ++i) key(child, " ", 120);
  ASSERT_TRUE(child.pump(bench::monotonic_us() + kTimeoutUs, "G A M E   O V E R"));
  ASSERT_TRUE(answered_by(child, "\r", "Enter your name"));
  ASSERT_TRUE(answered_by(child, "T\r", "Top Five"));
  ASSERT_TRUE(answered_by(child, "\r", "Main menu"));
}

void quit(bench::Child& child) {
  const bench::QuitResult quit = bench::quit_from_main_menu(child);
  ASSERT_TRUE(quit.asked);
  ASSERT_TRUE(quit.status && WIFEXITED(*quit.status) && WEXITSTATUS(*quit.status) == 0);
}

// ---- the wave taken apart ---------------------------------------------

// A stretch of sound between silences, its level normalised to +-1 and
// its edges to a fraction of a sample (a sample holding an edge is the
// average of the two levels over its time).
struct Sound {
  double onset_us = 0;
  double end_us = 0;
  std::vector<double> rises_us;
  std::vector<double> falls_us;
};

std::vector<Sound> sounds(const std::vector<double>& pcm) {
  double peak = 0;
  for (double v : pcm) peak = std::max(peak, std::fabs(v));
  std::vector<Sound> out;
  if (peak == 0) return out;
  const auto level = [&](size_t i) { return pcm[i] / peak; };
  const auto quiet = [&](size_t i) { return std::fabs(level(i)) < 0.002; };
  size_t i = 0;
  while (i < pcm.size()) {
    while (i < pcm.size() && quiet(i)) ++i;
    if (i == pcm.size()) break;
    Sound s;
    s.onset_us = (static_cast<double>(i) + 1 - level(i)) * kUsPerSample;  // starts high
    size_t last = i;
    size_t silent_run = 0;
    for (size_t j = i; j < pcm.size() && silent_run < 480; ++j) {  // 10 ms of silence ends it
      // (A sample with an edge in its middle reads near 0 too: it is no
      // silence, and it holds an edge.)
      if (quiet(j)) {
        ++silent_run;
      } else {
        silent_run = 0;
        last = j;
      }
      if (j == 0 || j + 1 >= pcm.size()) continue;
      const double before = level(j - 1);
      const double here = level(j);
      const double after = level(j + 1);
      if (before > 0.99 && here < 0.99 && here > -0.99 && after < -0.99) {
        s.falls_us.push_back((static_cast<double>(j) + (here + 1) / 2) * kUsPerSample);
      } else if (before > 0.99 && here < -0.99) {
        s.falls_us.push_back(static_cast<double>(j) * kUsPerSample);
      } else if (before < -0.99 && here > -0.99 && here < 0.99 && after > 0.99) {
        s.rises_us.push_back((static_cast<double>(j) + (1 - here) / 2) * kUsPerSample);
      } else if (before < -0.99 && here > 0.99) {
        s.rises_us.push_back(static_cast<double>(j) * kUsPerSample);
      }
    }
    s.end_us = (static_cast<double>(last) + std::fabs(level(last))) * kUsPerSample;
    out.push_back(s);
    i = last + 1;
  }
  return out;
}

// Half a period of a tone as the timer plays it (the high half).
double high_half_us(int hz) {
  return std::ceil(fw::pc::Speaker::divisor_for(hz) / 2.0) * 1e6 / fw::pc::Speaker::kTimerHz;
}

// The game in its folder (well of width 5, the one-square set, the sound
// on or off), its speaker recorded, in the main menu.
struct Recording {
  explicit Recording(int sound, const char* driver = "disk", std::vector<std::string> options = {}) {
    write_file(folder.path() + "/ONE.TIL", one_square_set());
    write_file(folder.path() + "/FALLWERK.STP", setup(5, sound));
    options.insert(options.begin(), binary);
    child = bench::start_in_pty(bench::Launch{
        options, folder.path(), {{"SDL_AUDIODRIVER", driver}, {"SDL_DISKAUDIOFILE", fifo.c_str()}}});
  }
  bool started() { return child && bench::enter_main_menu(*child) == bench::Start::kMainMenu; }

  const std::string binary = FALLWERK_BINARY;
  BenchGameFolder folder{binary};
  const std::string fifo = folder.path() + "/speaker.raw";
  Recorder recorder{fifo};
  std::unique_ptr<bench::Child> child;
};

TEST(Speaker, TheRowBeepsAndGameOverSoundAsLongAndAsHighAsAsked) {
  Recording r(1);
  ASSERT_TRUE(r.started());
  EXPECT_EQ(audio_helper(r.child->pid()), 0) << "the audio was started before the first tone";
  play_a_row_and_lose(*r.child);
  // The audio library lives in the helper, never in the game.
  const pid_t helper = audio_helper(r.child->pid());
  ASSERT_NE(helper, 0);
  EXPECT_TRUE(maps_hold(helper, "libSDL2"));
  EXPECT_FALSE(maps_hold(r.child->pid(), "libSDL2"));
  quit(*r.child);
  EXPECT_NE(::kill(helper, 0), 0) << "the helper outlived the game";

  const std::vector<Sound> heard = sounds(r.recorder.samples());
  ASSERT_EQ(heard.size(), 2u) << "the row's beeps and game over, nothing else";

  // The row: nine beeps of 2 ms (or a little more: a delay ends when the PC
  // next looks, and later on a busy machine), 400 Hz down by 25 Hz, each
  // starting high.  A beep's own
  // edges follow its period from its start; the first edge that does not
  // is the next beep: a rise, when the beep ended in a low half.  A beep
  // that ends in a high half runs into the next one without an edge; from
  // there on the beeps cannot be told apart and count as one stretch.
  const Sound& row = heard[0];
  struct Edge {
    double us;
    bool rise;
  };
  std::vector<Edge> edges;
  for (double rise : row.rises_us) edges.push_back({rise, true});
  for (double fall : row.falls_us) edges.push_back({fall, false});
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.us < b.us; });
  double start = row.onset_us;
  size_t next = 0;
  int told_apart = 0;
  for (int beep = 0; beep < 9; ++beep) {
    const int hz = 400 - 25 * beep;
    SCOPED_TRACE(::testing::Message() << "beep " << beep + 1 << " (" << hz << " Hz)");
    const double half = high_half_us(hz);
    const double period = 1e6 / fw::pc::Speaker::played_hz(fw::pc::Speaker::divisor_for(hz));
    // Its first edge is its fall, half a period in: the pitch.
    if (next == edges.size() || edges[next].rise) break;
    EXPECT_NEAR((edges[next].us - start) / half, 1.0, 0.01);
    // Its own edges, then the rise that starts the next beep.
    while (++next < edges.size()) {
      const double phase =
          std::fmod(edges[next].us - start - (edges[next].rise ? 0 : half) + period / 2, period);
      if (std::fabs(phase - period / 2) > period * 0.02) break;
    }
    ++told_apart;
    if (next == edges.size() || !edges[next].rise) break;
    EXPECT_GE(edges[next].us - start, 1'990);
    EXPECT_LE(edges[next].us - start, 2'000 + 5'000 + kHeldUpUs);
    start = edges[next].us;
  }
  EXPECT_GE(told_apart, 1);
  EXPECT_GE(row.end_us - row.onset_us, 9 * 1'990.0) << "nine beeps of 2 ms at least";
  EXPECT_LE(row.end_us - row.onset_us, 9 * (2'000.0 + 5'000) + kHeldUpUs) << "each at most 5 ms long";

  // Game over: 200 Hz for 400 ms, then 100 Hz for 600 ms.  The change shows
  // as the first half period that is a 100 Hz one.
  const Sound& over = heard[1];
  std::vector<double> over_edges = over.rises_us;
  over_edges.insert(over_edges.end(), over.falls_us.begin(), over.falls_us.end());
  std::sort(over_edges.begin(), over_edges.end());
  over_edges.insert(over_edges.begin(), over.onset_us);
  size_t change = 1;
  while (change < over_edges.size() && over_edges[change] - over_edges[change - 1] < 3'750) ++change;
  ASSERT_LT(change, over_edges.size()) << "no 100 Hz tone";
  const double switch_us = over_edges[change - 1];
  const double half_200 = (switch_us - over_edges.front()) / static_cast<double>(change - 1);
  const double half_100 =
      (over_edges.back() - over_edges[change]) / static_cast<double>(over_edges.size() - 1 - change);
  EXPECT_NEAR(1e6 / (2 * half_200) / fw::pc::Speaker::played_hz(fw::pc::Speaker::divisor_for(200)), 1.0,
              0.01);
  EXPECT_NEAR(1e6 / (2 * half_100) / fw::pc::Speaker::played_hz(fw::pc::Speaker::divisor_for(100)), 1.0,
              0.01);
  EXPECT_GE(switch_us - over.onset_us, 400'000 - 5'000);
  EXPECT_LE(switch_us - over.onset_us, 400'000 + 5'000 + kHeldUpUs);
  EXPECT_GE(over.end_us - switch_us, 600'000 - 5'000);
  EXPECT_LE(over.end_us - switch_us, 600'000 + 5'000 + kHeldUpUs);
}

TEST(Speaker, WithTheSoundOffNothingSoundsAndNoAudioIsLoaded) {
  Recording r(0);
  ASSERT_TRUE(r.started());
  play_a_row_and_lose(*r.child);
  EXPECT_EQ(audio_helper(r.child->pid()), 0);
  EXPECT_FALSE(maps_hold(r.child->pid(), "libSDL2"));
  quit(*r.child);
  EXPECT_TRUE(r.recorder.samples().empty());
}

// The player's volume scales the wave; none at all is the sound off.
TEST(Speaker, TheVolumeSettingScalesTheWaveAndNoneLoadsNoAudio) {
  for (const int percent : {100, 40}) {
    SCOPED_TRACE(percent);
    Recording r(1, "disk", {"--volume=" + std::to_string(percent)});
    ASSERT_TRUE(r.started());
    play_a_row_and_lose(*r.child);
    quit(*r.child);
    double peak = 0;
    for (const double v : r.recorder.samples()) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.3 * 32767 * percent / 100, 2.0);
  }
  Recording r(1, "disk", {"--volume=0"});
  ASSERT_TRUE(r.started());
  play_a_row_and_lose(*r.child);
  EXPECT_EQ(audio_helper(r.child->pid()), 0);
  quit(*r.child);
  EXPECT_TRUE(r.recorder.samples().empty());
}

TEST(Speaker, AHelperThatFindsNoAudioIsReapedAndTheGameGoesOnSilent) {
  Recording r(1, "no-such-driver");
  ASSERT_TRUE(r.started());
  play_a_row_and_lose(*r.child);
  // Its first tone started the helper, which found nothing to play on and
  // ended; a later tone found its socket closed.
  EXPECT_EQ(audio_helper(r.child->pid()), 0) << "the helper that ended is still the game's child";
  EXPECT_FALSE(maps_hold(r.child->pid(), "libSDL2"));
  quit(*r.child);
  EXPECT_TRUE(r.recorder.samples().empty());
}

// ---- a device that does not answer ------------------------------------

// Whether process pid has ended (a zombie has: only its parent's wait is left).
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t after_name = line.rfind(')');
  return after_name != std::string::npos && line.compare(after_name, 3, ") Z") == 0;
}

bool ends_within(pid_t pid, int64_t timeout_us) {
  const int64_t until = bench::monotonic_us() + timeout_us;
  while (!ended(pid)) {
    if (bench::monotonic_us() >= until) return false;
    bench::sleep_until(bench::monotonic_us() + 10'000);
  }
  return true;
}

TEST(Speaker, ADeviceThatDoesNotAnswerHoldsUpNeitherTheGameNorItsEnd) {
  // SDL's file driver on a FIFO, as a wedged sound server: nobody opens it
  // for reading, and the driver's opening blocks; or it is open but never
  // read, and the driver's writing blocks once it is full.
  enum class Wedge { unopened, unread };
  enum class End { quit, killed };
  const struct {
    Wedge wedge;
    End end;
    const char* name;
  } cases[] = {
      {Wedge::unopened, End::quit, "unopened, quit"},
      {Wedge::unread, End::quit, "unread, quit"},
      {Wedge::unopened, End::killed, "unopened, killed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const End end = c.end;
    const std::string binary = FALLWERK_BINARY;
    BenchGameFolder folder{binary};
    write_file(folder.path() + "/ONE.TIL", one_square_set());
    write_file(folder.path() + "/FALLWERK.STP", setup(5, 1));
    const std::string fifo = folder.path() + "/speaker.raw";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int unread = c.wedge == Wedge::unread ? ::open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
    auto child = bench::start_in_pty(binary, folder,
                                     {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", fifo.c_str()}});
    ASSERT_TRUE(child && bench::enter_main_menu(*child) == bench::Start::kMainMenu);
    // The beeps and game over play on as if heard.
    play_a_row_and_lose(*child);
    const pid_t helper = audio_helper(child->pid());
    ASSERT_NE(helper, 0);
    EXPECT_FALSE(ended(helper));
    if (end == End::quit) {
      child->forget_text();
      child->send("\x1b");
      ASSERT_TRUE(child->pump(bench::monotonic_us() + kTimeoutUs, "Sure to quit"));
      child->send("\r");
      const auto status = child->wait_exit(2'000'000);
      ASSERT_TRUE(status) << "the game did not end within 2 s of Quit";
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
      EXPECT_TRUE(ended(helper)) << "the helper outlived the game";
    } else {
      ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
      ASSERT_TRUE(child->reap(2'000'000));
      EXPECT_TRUE(ends_within(helper, 2'000'000)) << "the helper outlived the killed game";
    }
    if (unread >= 0) ::close(unread);
  }
}

TEST(Speaker, AHelperHeldUpWhileTheSocketFillsStillEndsTheToneAndClosesItsDevice) {
  // The real helper, started by a link in this process, plays into a FIFO
  // read here: when the device closes, the FIFO ends.
  BenchTempFolder folder;
  const std::string fifo = folder.path() + "/speaker.raw";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
  const auto now_us = [] { return fw::clock_us(CLOCK_REALTIME); };
  fw::audio::AudioLink link;
  int64_t t = now_us();
  link.tone(t, 1000);
  link.start(t);
  const pid_t helper = link.helper_pid();
  ASSERT_GT(helper, 0);
  // Read what comes, looking after the link as a host's wait does: true
  // when the device has closed (the FIFO ends after it was written).
  size_t got = 0;
  std::vector<char> buf(65536);
  const auto listen = [&](int64_t until_us, bool until_heard) {
    while (bench::monotonic_us() < until_us) {
      link.tend(now_us());
      pollfd p{reader, POLLIN, 0};
      ::poll(&p, 1, 10);
      const ssize_t n = ::read(reader, buf.data(), buf.size());
      if (n > 0) got += static_cast<size_t>(n);
      if (until_heard && got > 0) return false;
      if (n == 0 && got > 0) return true;
    }
    return false;
  };
  listen(bench::monotonic_us() + kTimeoutUs, true);
  ASSERT_GT(got, 0u) << "the device never played";

  // Held up (as by a busy machine): the socket fills, and a message more
  // cannot be sent.  The last two are the tone's end and the device's.
  ASSERT_EQ(::kill(helper, SIGSTOP), 0);
  for (int i = 0; i < 5'000; ++i) link.tone(t = std::max(t + 1, now_us()), 1000 + i % 2);
  link.tone(t + 1, 0);
  link.stop();
  ASSERT_EQ(::kill(helper, SIGCONT), 0);
  const bool closed = listen(bench::monotonic_us() + 5'000'000, false);
  ::close(reader);
  EXPECT_TRUE(closed) << "the device still plays: the helper never heard the tone end";
}

}  // namespace
