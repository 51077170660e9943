// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal host against a scripted terminal: a virtual clock that only
// moves when the host sleeps, input that arrives at given times.
#include "frontend/terminal/terminal_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "frontend/terminal/tty.h"

namespace fw::term {
namespace {

class ScriptedPort final : public TerminalPort {
 public:
  struct Arrival {
    int64_t at_us = 0;
    std::string bytes;
    std::optional<TermSize> resize;
    bool resume = false;
    std::optional<bool> foreground;  // the terminal's foreground changes to us (or away)
    bool hangup = false;
    bool close = false;  // SIGHUP or SIGTERM
  };

  int64_t mono_us = 5'000'000'000;
  int64_t real_us = 1'700'000'000'000'000;
  TermSize term_size{80, 25};
  bool is_active = true;
  bool in_foreground = true;
  bool reading = true;
  int suspends = 0;
  std::string written;
  std::vector<int64_t> poll_timeouts;
  std::deque<Arrival> script;
  std::optional<ScreenModes> screen;

  // Schedules what happens after_us from now (in time order).
  Arrival& at(int64_t after_us) {
    script.emplace_back();
    script.back().at_us = mono_us + after_us;
    return script.back();
  }
  void type_at(int64_t after_us, std::string bytes) { at(after_us).bytes = std::move(bytes); }

  int64_t monotonic_us() override { return mono_us; }
  int64_t realtime_us() override { return real_us; }
  TermSize size() override { return term_size; }
  // A terminal that stopped reading takes nothing.
  bool write(std::string_view bytes) override {
    if (!reading) return false;
    written += bytes;
    return true;
  }
  size_t read(std::span<uint8_t> buffer) override {
    const size_t n = std::min(buffer.size(), pending_.size());
    std::copy_n(pending_.begin(), n, buffer.begin());
    pending_.erase(0, n);
    return n;
  }
  PollResult poll(int64_t timeout_us) override {
    poll_timeouts.push_back(timeout_us);
    if (!pending_.empty() || hung_up_) return {!pending_.empty(), hung_up_};
    if (!script.empty() && (timeout_us < 0 || script.front().at_us <= mono_us + timeout_us)) {
      Arrival a = std::move(script.front());
      script.pop_front();
      mono_us = std::max(mono_us, a.at_us);
      if (a.resize) {
        term_size = *a.resize;
        events_.resized = true;
      }
      if (a.resume) events_.resumed = true;
      if (a.close) events_.closed = true;
      if (a.foreground) in_foreground = *a.foreground;
      hung_up_ = a.hangup;
      pending_ += a.bytes;
      return {!pending_.empty() || hung_up_, hung_up_};
    }
    if (timeout_us < 0) {
      ADD_FAILURE() << "the host would sleep for ever";
      return {false, true};
    }
    mono_us += timeout_us;
    return {};
  }
  PortEvents take_events() override { return std::exchange(events_, {}); }
  void enter_screen(const ScreenModes& modes) override { screen = modes; }
  bool resume() override {
    if (!in_foreground) return false;
    is_active = true;
    return true;
  }
  bool active() override { return is_active; }
  void suspend() override { ++suspends; }

 private:
  std::string pending_;
  PortEvents events_;
  bool hung_up_ = false;
};

// The text a terminal would show, escape sequences left out.
std::string visible_text(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
    } else if (bytes[i] == '\x1b') {
      ++i;
    } else if (static_cast<unsigned char>(bytes[i]) >= 0x20) {
      out += bytes[i];
    }
  }
  return out;
}

// Paints cursor moves, clears and text into a grid of rows.
std::vector<std::string> paint(std::string_view bytes, TermSize size) {
  std::vector<std::string> rows(static_cast<size_t>(size.rows), std::string(static_cast<size_t>(size.columns), ' '));
  int x = 0;
  int y = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
      const std::string params(bytes.substr(i + 2, end - i - 2));
      if (bytes[end] == 'H') {
        int r = 1;
        int c = 1;
        if (!params.empty()) std::sscanf(params.c_str(), "%d;%d", &r, &c);
        y = r - 1;
        x = c - 1;
      } else if (bytes[end] == 'J' && params == "2") {
        for (auto& row : rows) row.assign(row.size(), ' ');
      }
      i = end;
    } else {
      EXPECT_TRUE(y >= 0 && y < size.rows && x >= 0 && x < size.columns) << "text outside the window";
      if (y >= 0 && y < size.rows && x >= 0 && x < size.columns) rows[y][x] = bytes[i];
      ++x;
    }
  }
  return rows;
}

// A terminal whose environment already promises all colours: the probe asks
// nothing about colours.
constexpr DisplayCaps kTruecolour{true, ColorMode::truecolor};

class HostTest : public ::testing::Test {
 protected:
  HostTest() { page_.fill(0); blank_page(); }

  void blank_page() {
    for (int i = 0; i < pc::kColumns * pc::kRows; ++i) {
      page_[i * 2] = ' ';
      page_[i * 2 + 1] = 0x07;
    }
  }
  void put(int x, int y, std::string_view text, uint8_t attr = 0x1E) {
    for (char c : text) {
      page_[(y * pc::kColumns + x) * 2] = static_cast<uint8_t>(c);
      page_[(y * pc::kColumns + x) * 2 + 1] = attr;
      ++x;
    }
  }
  void present() { host_.present(page_.data(), pc::kAllRows, cursor_); }
  // What a wait for a key gets, and the keys of the same read that follow
  // it one by one at the next waits.
  std::vector<uint8_t> keys_of_a_read(TerminalHost& host) {
    host.wait(pc::kNoDeadline, kb_);
    for (int i = 0; i < pc::KeyboardBuffer::kCapacity; ++i) host.wait(host.now_us() + 1, kb_);
    std::vector<uint8_t> got;
    while (!kb_.empty()) got.push_back(kb_.pop().ch);
    return got;
  }

  ScriptedPort port_;
  TerminalHost host_{port_, RenderOptions{ColorMode::ansi16, true, false}};
  std::array<uint8_t, pc::kPageBytes> page_{};
  pc::Cursor cursor_{1, 1, pc::CursorShape::hidden};
  pc::KeyboardBuffer kb_;
};

TEST_F(HostTest, WaitingForAKeySleepsWithoutATimeOut) {
  present();
  port_.type_at(3'000'000, "a");
  host_.wait(pc::kNoDeadline, kb_);
  EXPECT_EQ(port_.poll_timeouts, std::vector<int64_t>{-1});
  ASSERT_EQ(kb_.size(), 1);
  EXPECT_EQ(kb_.pop().ch, 'a');
}

TEST_F(HostTest, WaitEndsAtTheDeadline) {
  present();
  const int64_t deadline = host_.now_us() + 100'000;
  host_.wait(deadline, kb_);
  EXPECT_EQ(port_.poll_timeouts, std::vector<int64_t>{100'000});
  EXPECT_EQ(host_.now_us(), deadline);
  EXPECT_TRUE(kb_.empty());
}

TEST_F(HostTest, PassedDeadlineLooksOnceWithoutSleeping) {
  for (const char* typed : {"", "x"}) {
    SCOPED_TRACE(std::string("typed: '") + typed + "'");
    port_.poll_timeouts.clear();
    port_.mono_us += 10'000;  // the program ran a while since it last looked
    if (*typed) port_.type_at(0, typed);
    const int64_t before = port_.mono_us;
    host_.wait(host_.now_us() - 1, kb_);
    EXPECT_EQ(port_.poll_timeouts, std::vector<int64_t>{0});
    EXPECT_EQ(port_.mono_us, before);
    EXPECT_EQ(kb_.size(), *typed ? 1 : 0);
    kb_.clear();
  }
}

TEST_F(HostTest, ALookRightAfterAWaitCostsNoSystemCall) {
  // A tile falls: the wait for its time ends, the game looks for a key
  // before it draws; all that needs one poll.
  host_.wait(host_.now_us() + 500'000, kb_);
  host_.wait(host_.now_us() - 1, kb_);
  EXPECT_EQ(port_.poll_timeouts, std::vector<int64_t>{500'000});
  // A key that comes during the look is seen by the next wait at once.
  port_.type_at(0, "x");
  host_.wait(host_.now_us() + 500'000, kb_);
  EXPECT_EQ(kb_.size(), 1);
}

TEST_F(HostTest, LoneEscBecomesTheEscKeyAfterItsTimeOut) {
  present();
  port_.type_at(1'000'000, "\x1b");
  host_.wait(pc::kNoDeadline, kb_);
  EXPECT_EQ(port_.poll_timeouts, (std::vector<int64_t>{-1, KeyDecoder::kEscTimeoutUs}));
  ASSERT_EQ(kb_.size(), 1);
  EXPECT_EQ(kb_.pop(), (pc::BiosKey{27, 0x01}));
}

TEST_F(HostTest, KeysBeyondTheBufferAreDropped) {
  // A paste while the program is busy in a delay: every wait of the delay
  // takes one more key, and the buffer keeps the first fifteen.
  port_.type_at(10, "abcdefghijklmnopqrst");
  for (int i = 0; i < 20; ++i) host_.wait(host_.now_us() + 1'000, kb_);
  ASSERT_EQ(kb_.size(), pc::KeyboardBuffer::kCapacity);
  EXPECT_EQ(kb_.pop().ch, 'a');
}

// A program that discards typed-ahead keys before each key it reads: keys
// that came in one read reach it one by one, each at its next wait, and
// none is lost to the discarding; keys typed while it was busy still are.
TEST_F(HostTest, KeysOfOneReadArriveOneByOneAsTyped) {
  present();
  std::string taken;
  const auto read_key = [&] {
    while (!kb_.empty()) kb_.pop();       // discard typed-ahead keys
    host_.wait(host_.now_us() - 1, kb_);  // kbhit: a look
    while (!kb_.empty()) kb_.pop();
    while (kb_.empty()) host_.wait(pc::kNoDeadline, kb_);  // getch: sleeps
    taken += static_cast<char>(kb_.pop().ch);
  };
  port_.type_at(1'000, "ab\r");
  for (int i = 0; i < 3; ++i) read_key();
  EXPECT_EQ(taken, "ab\r");

  // Typed ahead in reads of their own while the program was busy: the look
  // sees them, and they go.
  port_.type_at(0, "x");
  port_.type_at(10, "y");
  for (int i = 0; i < 2; ++i) {
    port_.mono_us += 10'000;
    host_.wait(host_.now_us() - 1, kb_);
  }
  EXPECT_EQ(kb_.size(), 2);
  kb_.clear();
  port_.type_at(1'000, "z");
  read_key();
  EXPECT_EQ(taken.back(), 'z');
}

TEST_F(HostTest, BlinkingCellsAreRedrawnAtEachToggleAndOnlyThen) {
  put(10, 5, "STILL", 0x1E);
  present();
  port_.written.clear();
  host_.wait(host_.now_us() + 1'000'000, kb_);
  EXPECT_EQ(port_.poll_timeouts, std::vector<int64_t>{1'000'000}) << "nothing blinks: no timer";
  EXPECT_EQ(port_.written, "");

  put(10, 6, "BLINK", 0x9E);
  present();
  port_.written.clear();
  port_.poll_timeouts.clear();
  host_.wait(host_.now_us() + 1'000'000, kb_);
  ASSERT_GE(port_.poll_timeouts.size(), 4u);
  for (int64_t t : port_.poll_timeouts) EXPECT_LE(t, kBlinkHalfPeriodUs);
  EXPECT_NE(visible_text(port_.written).find("BLINK"), std::string::npos) << "shown again after a toggle";
  EXPECT_EQ(visible_text(port_.written).find("STILL"), std::string::npos) << "only what blinks is redrawn";
}

TEST_F(HostTest, ScreenIsTakenOnlyAtTheFirstPicture) {
  host_.wait(host_.now_us() - 1, kb_);
  EXPECT_FALSE(port_.screen) << "the monochrome exit must leave the screen alone";
  EXPECT_EQ(port_.written, "");
  present();
  EXPECT_EQ(port_.screen, (ScreenModes{true, false, false}));
}

TEST_F(HostTest, FirstPictureGoesOutBeforeTheAnswersWhichAreUsedWhenTheyCome) {
  port_.type_at(1'000, "q");
  port_.type_at(2'000, "\x1b[?1u\x1b[?2026;2$y\x1bP>|XTerm(379)\x1b\\\x1b[?62;22c");
  host_.probe(kTruecolour);
  EXPECT_EQ(port_.written, "\x1b[?u\x1b[?2026$p\x1b[>0q\x1b[c");
  EXPECT_TRUE(host_.probing());
  put(0, 0, "X");
  present();
  EXPECT_EQ(port_.mono_us, 5'000'000'000) << "drawn without waiting";
  EXPECT_EQ(port_.screen, (ScreenModes{true, false, false}));
  EXPECT_NE(visible_text(port_.written).find('X'), std::string::npos);

  host_.wait(pc::kNoDeadline, kb_);
  ASSERT_EQ(kb_.size(), 1);
  EXPECT_EQ(kb_.pop().ch, 'q');
  host_.wait(host_.now_us() + 10'000, kb_);
  EXPECT_FALSE(host_.probing());
  EXPECT_TRUE(host_.kitty_keyboard());
  EXPECT_TRUE(host_.options().sync_updates);
  EXPECT_TRUE(host_.options().repeat) << "xterm named itself";
  EXPECT_EQ(port_.screen, (ScreenModes{true, true, true}));
  EXPECT_TRUE(kb_.empty()) << "answers are no keys";
}

TEST_F(HostTest, ProbeSettlesTheColoursAndThePaletteComesWhenTheyAreKnown) {
  const DisplayCaps sixteen{true, ColorMode::ansi16, true, false};
  const struct {
    const char* name;
    const char* answers;
    ColorMode mode;
    PaletteControl palette;
    const char* block;  // how a light red full block is sent
  } cases[] = {
      {"xterm", "\x1bP>|XTerm(379)\x1b\\\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[?64;1c", ColorMode::truecolor,
       PaletteControl::none, "\x1b[48;2;255;85;85m "},
      {"a 16-colour terminal", "\x1b[?1;2c", ColorMode::ansi16, PaletteControl::osc4, "\x1b[101m "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    TerminalHost host(port, RenderOptions{sixteen.color_mode, true, false, sixteen.bright_backgrounds});
    port.type_at(2'000, c.answers);
    host.probe(sixteen);
    EXPECT_EQ(port.written, "\x1b[?u\x1b[?2026$p" + colour_questions(sixteen) + "\x1b[c");
    put(0, 0, "\xDB", 0x0C);
    host.present(page_.data(), pc::kAllRows, cursor_);
    EXPECT_EQ(port.screen, (ScreenModes{true, false, false}));
    port.written.clear();
    host.wait(host.now_us() + 10'000, kb_);
    EXPECT_EQ(host.options().color, c.mode);
    EXPECT_EQ(host.palette(), c.palette);
    EXPECT_EQ(port.screen, (ScreenModes{true, false, false, c.palette}));
    // Drawn again in the colours it turned out to have.
    if (c.mode != ColorMode::ansi16) {
      EXPECT_NE(port.written.find(c.block), std::string::npos) << port.written;
    }
  }
}

TEST_F(HostTest, SilentTerminalEndsTheProbeAtItsBudget) {
  port_.type_at(kProbeBudgetUs + 1, "\x1b[?1u\x1b[?62c");
  host_.probe(kTruecolour);
  present();
  host_.wait(host_.now_us() + kProbeBudgetUs, kb_);
  EXPECT_FALSE(host_.probing());
  EXPECT_EQ(port_.mono_us - 5'000'000'000, kProbeBudgetUs);
  host_.wait(host_.now_us() + kProbeBudgetUs, kb_);
  EXPECT_FALSE(host_.kitty_keyboard()) << "too late";
  EXPECT_FALSE(host_.options().sync_updates);
}

TEST_F(HostTest, SyncModeOnlyWhenReportedSetOrReset) {
  for (const char* answer : {"\x1b[?2026;0$y", "\x1b[?2026;4$y", "\x1b[?2026;1$y"}) {
    ScriptedPort port;
    TerminalHost host(port, RenderOptions{});
    port.type_at(10, std::string(answer) + "\x1b[?62c");
    host.probe(kTruecolour);
    host.wait(host.now_us() + 1'000, kb_);
    EXPECT_EQ(host.options().sync_updates, std::string_view(answer) == "\x1b[?2026;1$y") << answer + 1;
  }
}

TEST_F(HostTest, SmallWindowShowsTheNoticeUntilItGrows) {
  port_.term_size = {60, 20};
  TerminalHost host(port_, RenderOptions{ColorMode::ansi16, true, false});
  put(30, 12, "PICTURE");
  host.present(page_.data(), pc::kAllRows, cursor_);
  EXPECT_EQ(visible_text(port_.written).find("PICTURE"), std::string::npos);
  EXPECT_NE(port_.written.find("(now 60 x 20)"), std::string::npos);

  port_.written.clear();
  host.present(page_.data(), pc::kAllRows, cursor_);
  EXPECT_EQ(port_.written, "") << "an unchanged notice is not sent again";

  // While the notice shows, the PC stands still: its clock waits and the
  // keys typed are kept for it; it goes on where it stopped.
  const int64_t pc_before = host.now_us();
  const int64_t mono_before = port_.mono_us;
  port_.at(500).resize = TermSize{79, 25};
  port_.type_at(600'000, "x");
  port_.at(6'000'000).resize = TermSize{80, 25};
  host.wait(pc_before + 1'000, kb_);
  EXPECT_NE(port_.written.find("(now 79 x 25)"), std::string::npos);
  const std::string after_growing = port_.written.substr(port_.written.find("(now 79 x 25)"));
  EXPECT_NE(visible_text(after_growing).find("PICTURE"), std::string::npos) << "the whole picture comes back";
  EXPECT_GE(port_.mono_us - mono_before, 6'000'000);
  EXPECT_LE(host.now_us() - pc_before, 1'000) << "the PC's clock went on unseen";
  ASSERT_EQ(kb_.size(), 1);
  EXPECT_EQ(kb_.pop().ch, 'x');
}

TEST_F(HostTest, ATerminalThatTookNotAllGetsEverythingAgain) {
  put(0, 0, "FIRST");
  present();
  port_.reading = false;  // a stalled link: the write gave up
  put(0, 1, "SECOND");
  present();
  port_.reading = true;
  port_.written.clear();
  present();
  EXPECT_NE(port_.written.find("\x1b[2J"), std::string::npos) << "not drawn afresh";
  EXPECT_NE(visible_text(port_.written).find("FIRST"), std::string::npos);
  EXPECT_NE(visible_text(port_.written).find("SECOND"), std::string::npos);
}

// FALLWERK_SOUND=bell: game over's tones (400 and 600 ms) ring the bell
// once each; the row's 2 ms beeps, which would make a noise of it, do not.
TEST_F(HostTest, TheBellRingsForLongTonesOnly) {
  present();
  host_.set_sound_output(SoundOutput::bell);
  const auto ton = [this](int hz, int64_t ms) {
    host_.tone(hz);
    host_.wait(host_.now_us() + ms * 1000, kb_);
    host_.tone(0);
  };
  port_.written.clear();
  for (int f = 400; f >= 200; f -= 25) ton(f, 2);
  EXPECT_EQ(port_.written.find('\a'), std::string::npos);
  ton(200, 400);
  ton(100, 600);
  EXPECT_EQ(std::count(port_.written.begin(), port_.written.end(), '\a'), 2);

  host_.set_sound_output(SoundOutput::none);
  port_.written.clear();
  ton(200, 400);
  EXPECT_EQ(port_.written, "");
  EXPECT_TRUE(host_.audio().silent_from(0)) << "the speaker is not even fed";
}

TEST_F(HostTest, ResizeRedrawsEverything) {
  put(0, 24, "BOTTOM");
  present();
  port_.written.clear();
  port_.at(10).resize = TermSize{100, 40};
  host_.wait(host_.now_us() + 1'000, kb_);
  EXPECT_NE(visible_text(port_.written).find("BOTTOM"), std::string::npos);
}

TEST_F(HostTest, NothingIsDrawnWhileStoppedAndAllAfterResuming) {
  present();
  port_.is_active = false;
  port_.in_foreground = false;
  port_.written.clear();
  put(5, 5, "HIDDEN");
  present();
  EXPECT_EQ(port_.written, "");

  // Continued in the background: hands off, and the PC stands still (its
  // clock too) until fg makes it the foreground and continues it again.
  const int64_t pc_before = host_.now_us();
  const int64_t mono_before = port_.mono_us;
  port_.at(10).resume = true;
  ScriptedPort::Arrival& fg = port_.at(3'000'000);
  fg.resume = true;
  fg.foreground = true;
  host_.wait(pc_before + 100, kb_);
  EXPECT_TRUE(port_.is_active);
  EXPECT_NE(visible_text(port_.written).find("HIDDEN"), std::string::npos);
  EXPECT_GE(port_.mono_us - mono_before, 3'000'000);
  EXPECT_LT(host_.now_us() - pc_before, 1'000) << "the PC's clock went on while it stood still";
}

TEST_F(HostTest, HangupHandsOverWhatCameLastThenClosesForGood) {
  present();
  port_.type_at(10, "z");
  port_.script.back().hangup = true;
  host_.wait(pc::kNoDeadline, kb_);
  ASSERT_EQ(kb_.size(), 1);
  EXPECT_EQ(kb_.pop().ch, 'z');
  EXPECT_FALSE(host_.terminal_lost());
  EXPECT_THROW(host_.wait(pc::kNoDeadline, kb_), pc::CloseRequest);
  EXPECT_TRUE(host_.terminal_lost());
  EXPECT_THROW(host_.wait(host_.now_us() - 1, kb_), pc::CloseRequest) << "nobody is left to answer";
}

// Raw mode keeps Ctrl-Z from the terminal's driver: the host stops the
// program as the driver would, and Ctrl-Z is no key.  Ctrl-C and
// Ctrl-backslash stay keys, which the program ignores.
TEST_F(HostTest, CtrlZStopsTheProgramWhileCtrlCAndCtrlBackslashStayKeys) {
  present();
  const struct {
    const char* name;
    std::string bytes;
    int suspends;
    std::vector<uint8_t> keys;
  } cases[] = {
      {"Ctrl-Z", "\x1a", 1, {'x'}},
      {"Ctrl-Z as kitty sends it", "\x1b[122;5u", 1, {'x'}},
      {"Ctrl-Z with Caps Lock on, kitty", "\x1b[122;69u", 1, {'x'}},
      {"Ctrl-Z twice in one read: one stop", "a\x1a\x1a", 1, {'a', 'x'}},
      {"Ctrl-C", "\x03", 0, {3, 'x'}},
      {"Ctrl-C as kitty sends it", "\x1b[99;5u", 0, {3, 'x'}},
      {"Ctrl-\\", "\x1c", 0, {28, 'x'}},
      {"z", "z", 0, {'z', 'x'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = port_.suspends;
    port_.type_at(100, c.bytes + "x");
    EXPECT_EQ(keys_of_a_read(host_), c.keys);
    EXPECT_EQ(port_.suspends - before, c.suspends);
  }
}

// A terminal that reports key releases: a held key reaches the PC at the
// player's delay and rate, the terminal's own repeats type nothing, and the
// release ends it; so does a stop, whose release goes to the shell.
TEST_F(HostTest, KittyHeldKeyRepeatsAtThePlayersPaceUntilReleasedOrStopped) {
  host_.set_key_repeat(250'000, 50'000);
  port_.type_at(1'000, "\x1b[?0u\x1b[?62c");
  host_.probe(kTruecolour);
  present();
  host_.wait(host_.now_us() + 10'000, kb_);
  ASSERT_TRUE(port_.screen && port_.screen->kitty_flags);
  port_.type_at(1'000, "\x1b[?27u");  // what the terminal took of the flags pushed
  const int64_t pressed_at = port_.mono_us + 2'000;
  const auto after_press = [&](int64_t us) { return pressed_at + us - port_.mono_us; };
  port_.type_at(after_press(0), "\x1b[97u");
  for (int64_t t = 30'000; t < 375'000; t += 30'000) port_.type_at(after_press(t), "\x1b[97;1:2u");
  port_.type_at(after_press(375'000), "\x1b[97;1:3u");
  std::vector<int64_t> typed_at;
  while (typed_at.size() < 4) {
    host_.wait(pc::kNoDeadline, kb_);
    ASSERT_EQ(kb_.size(), 1);
    EXPECT_EQ(kb_.pop().ch, 'a');
    typed_at.push_back(port_.mono_us - pressed_at);
  }
  EXPECT_EQ(typed_at, (std::vector<int64_t>{0, 250'000, 300'000, 350'000}));
  host_.wait(host_.now_us() + 1'000'000, kb_);
  EXPECT_TRUE(kb_.empty()) << "typed after the release";

  port_.type_at(1'000, "\x1b[98u");
  port_.type_at(100'000, "\x1b[122;5u");  // Ctrl-Z
  host_.wait(pc::kNoDeadline, kb_);
  ASSERT_EQ(kb_.size(), 1);
  EXPECT_EQ(kb_.pop().ch, 'b');
  host_.wait(host_.now_us() + 1'000'000, kb_);
  EXPECT_EQ(port_.suspends, 1);
  EXPECT_TRUE(kb_.empty()) << "repeated after the stop";
}

// At the notice the program cannot be reached: Ctrl-C there closes it, as
// closing a window does, once.  What the close then asks waits, the notice
// showing, until the picture can be shown (or Ctrl-C closes once more).
TEST_F(HostTest, CtrlCAtTheNoticeClosesOnceAndWhatTheCloseAsksWaitsForThePicture) {
  port_.term_size = {80, 24};
  TerminalHost host(port_, RenderOptions{ColorMode::ansi16, true, false});
  put(30, 12, "QUESTION");
  host.present(page_.data(), pc::kAllRows, cursor_);
  EXPECT_NE(visible_text(port_.written).find("or press Ctrl-C to quit."), std::string::npos);
  port_.type_at(100, "ab\x03");
  EXPECT_THROW(host.wait(pc::kNoDeadline, kb_), pc::CloseRequest);
  EXPECT_TRUE(kb_.empty()) << "keys typed before the close answer nothing";
  port_.type_at(100, "\x03");
  EXPECT_THROW(host.wait(pc::kNoDeadline, kb_), pc::CloseRequest) << "closed once more";

  port_.written.clear();
  host.present(page_.data(), pc::kAllRows, cursor_);
  port_.at(1'000).resize = TermSize{80, 25};
  port_.type_at(2'000, "y\x03");
  EXPECT_EQ(keys_of_a_read(host), (std::vector<uint8_t>{'y', 3})) << "at the picture Ctrl-C is a key";
  EXPECT_NE(visible_text(port_.written).find("QUESTION"), std::string::npos);
  EXPECT_FALSE(host.terminal_lost());
}

// SIGHUP or SIGTERM: the program ends as at a close, and nobody is left to
// answer what that asks or to see it.
TEST_F(HostTest, ASignalToEndClosesEveryWaitAndNothingMoreIsDrawn) {
  present();
  ScriptedPort::Arrival& signal = port_.at(100);
  signal.close = true;
  signal.bytes = "k";
  EXPECT_THROW(host_.wait(pc::kNoDeadline, kb_), pc::CloseRequest);
  EXPECT_TRUE(kb_.empty());
  port_.written.clear();
  put(0, 0, "SAVE IT?");
  present();
  EXPECT_EQ(port_.written, "");
  EXPECT_THROW(host_.wait(pc::kNoDeadline, kb_), pc::CloseRequest);
  EXPECT_THROW(host_.wait(host_.now_us() - 1, kb_), pc::CloseRequest);
  EXPECT_FALSE(host_.terminal_lost());
}

// Started in a window smaller than 80 x 25, a terminal that takes it is
// asked for the size the picture needs (XTWINOPS), and its own size goes
// back at the end (the screen's modes, undone on every way out).
TEST_F(HostTest, ASmallWindowIsAskedForTheSizeWhereTheTerminalTakesIt) {
  const struct {
    const char* name;
    TermSize size;
    const char* secondary_da;
    TermSize asked;
  } cases[] = {
      {"VTE", {80, 24}, "\x1b[>65;7600;1c", {80, 25}},
      {"xterm (which may refuse it quietly)", {80, 24}, "\x1b[>41;379;0c", {80, 25}},
      {"rxvt-unicode", {80, 24}, "\x1b[>85;95;0c", {80, 25}},
      {"VTE, wide and low", {120, 20}, "\x1b[>65;7600;1c", {120, 25}},
      {"tmux", {80, 24}, "\x1b[>84;0;0c", {}},
      {"kitty", {80, 24}, "\x1b[>1;4000;29c", {}},
      {"no answer", {80, 24}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort port;
    port.term_size = c.size;
    TerminalHost host(port, RenderOptions{ColorMode::truecolor, true, false});
    host.probe(kTruecolour);
    EXPECT_EQ(port.written, "\x1b[?u\x1b[?2026$p\x1b[>0q\x1b[>c\x1b[c");
    port.type_at(1'000, std::string(c.secondary_da) + "\x1b[?62c");
    // The notice stands still until the window has its new size.
    port.at(2'000).resize = c.asked.columns ? c.asked : TermSize{80, 25};
    host.present(page_.data(), pc::kAllRows, cursor_);
    host.wait(host.now_us() + 5'000, kb_);
    ASSERT_TRUE(port.screen);
    EXPECT_EQ(port.screen->asked_size, c.asked);
    EXPECT_EQ(port.screen->own_size, c.asked.columns ? c.size : TermSize{});
  }

  // Granted: the picture shows.  Sized by the user since: the size is
  // theirs, and nothing is given back.
  port_.term_size = {80, 24};
  TerminalHost host(port_, RenderOptions{ColorMode::truecolor, true, false});
  host.probe(kTruecolour);
  port_.type_at(1'000, "\x1b[>65;7600;1c\x1b[?62c");
  put(30, 12, "PICTURE");
  host.present(page_.data(), pc::kAllRows, cursor_);
  port_.at(3'000).resize = TermSize{80, 25};
  host.wait(host.now_us() + 5'000, kb_);
  EXPECT_NE(visible_text(port_.written).find("PICTURE"), std::string::npos);
  EXPECT_EQ(port_.screen->own_size, (TermSize{80, 24}));
  port_.at(1'000).resize = TermSize{100, 30};
  host.wait(host.now_us() + 5'000, kb_);
  EXPECT_EQ(port_.screen->asked_size, TermSize{});
  EXPECT_EQ(port_.screen->own_size, TermSize{});

  // A window that is big enough is not asked who it is.
  ScriptedPort big;
  TerminalHost at_size(big, RenderOptions{ColorMode::truecolor, true, false});
  at_size.probe(kTruecolour);
  EXPECT_EQ(big.written.find("\x1b[>c"), std::string::npos);
}

// Strings from the terminal are taken only while answers to the probe are
// due: afterwards Esc then Shift-P, quick as they may come, are those keys.
TEST_F(HostTest, EscThenPIsTwoKeysOnceTheAnswersAreIn) {
  host_.probe(kTruecolour);
  port_.type_at(1'000, "\x1bP>|XTerm(379)\x1b\\\x1b[?62c");
  present();
  host_.wait(host_.now_us() + 5'000, kb_);
  EXPECT_TRUE(kb_.empty());
  port_.type_at(1'000, "\x1bPa");
  EXPECT_EQ(keys_of_a_read(host_), (std::vector<uint8_t>{27, 'P', 'a'}));

  // A terminal that never answers: after a while its strings are keys too.
  ScriptedPort silent;
  TerminalHost host(silent, RenderOptions{ColorMode::truecolor, true, false});
  host.probe(kTruecolour);
  host.present(page_.data(), pc::kAllRows, cursor_);
  silent.type_at(kAnswersDueUs, "\x1b]x");
  EXPECT_EQ(keys_of_a_read(host), (std::vector<uint8_t>{27, ']', 'x'}));
}

// An answer to the start-up questions whose bytes come 50 ms apart: the
// host's wait ends at the key time-out, and the tail is still no keys.
TEST_F(HostTest, AnAnswerInPiecesIsNoKeys) {
  host_.probe(kTruecolour);
  present();
  port_.type_at(1'000, "\x1b]4;1;rgb:");
  port_.type_at(51'000, "cdcd/0000/");
  port_.type_at(101'000, "0000\x07\x1b[?62c");
  port_.type_at(200'000, "x");
  EXPECT_EQ(keys_of_a_read(host_), std::vector<uint8_t>{'x'});
}

TEST_F(HostTest, CalendarTimeFollowsTheMonotonicClock) {
  const int64_t start = host_.now_us();
  EXPECT_EQ(start, port_.real_us);
  port_.real_us -= 3'600'000'000;  // the wall clock is set back an hour
  port_.mono_us += 2'000;
  EXPECT_EQ(host_.now_us(), start + 2'000);
}

TEST(TooSmallNotice, SaysHowToGoOnAndLeaveCentredAndClippedToTheWindow) {
  struct Case {
    TermSize size;
    int row;  // 0-based row of the first line
  };
  for (const Case& c : {Case{{60, 20}, 7}, Case{{79, 25}, 10}, Case{{80, 24}, 9}, Case{{40, 10}, 2},
                        Case{{20, 5}, 0}, Case{{12, 1}, 0}}) {
    SCOPED_TRACE(std::to_string(c.size.columns) + " x " + std::to_string(c.size.rows));
    const std::string bytes = too_small_notice(c.size);
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[?25l", 0), 0u) << "plain colours, no cursor";
    const auto rows = paint(bytes, c.size);
    const std::string lines[] = {
        "FALLWERK needs a terminal of 80 x 25",
        "(now " + std::to_string(c.size.columns) + " x " + std::to_string(c.size.rows) + ")",
        "",
        "Make the window larger to go on,",
        "or press Ctrl-C to quit.",
    };
    const auto centred = [&](const std::string& text) {
      const std::string shown = text.substr(0, static_cast<size_t>(c.size.columns));
      const size_t left = (static_cast<size_t>(c.size.columns) - shown.size()) / 2;
      return std::string(left, ' ') + shown + std::string(c.size.columns - left - shown.size(), ' ');
    };
    for (int i = 0; i < 5 && c.row + i < c.size.rows; ++i) EXPECT_EQ(rows[c.row + i], centred(lines[i]));
    if (c.size.columns >= 40 && c.size.rows >= 10) {
      EXPECT_EQ(rows[c.row + 4], centred(lines[4])) << "whole in 40 x 10";
    }
  }
}

}  // namespace
}  // namespace fw::term
