// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "frontend/common/clock.h"
#include "frontend/terminal/palette.h"

namespace fw::term {
namespace {

// Fixed-size so a signal handler can send them without allocating.
struct SignalBytes {
  std::array<char, 1024> data{};  // room for two whole palettes
  size_t size = 0;
};

// Everything a signal handler touches.  Bytes live in two slots each: the
// main program fills the slot not in use and then swaps the pointer, so a
// handler never reads a half-written slot.
struct SignalState {
  int in_fd = -1;
  int out_fd = -1;  // our own non-blocking opening of the terminal, where it could be had
  bool out_shared = false;  // else the descriptor we were given, blocking and shared with the shell
  std::atomic<int64_t> write_budget_us{0};  // how long a write waits for a terminal that does not read
  termios cooked{};
  termios raw{};
  std::array<SignalBytes, 2> restore_slots{};
  std::array<SignalBytes, 2> enter_slots{};
  std::atomic<const SignalBytes*> restore{nullptr};
  std::atomic<const SignalBytes*> enter{nullptr};
  std::atomic<bool> modes_on{false};  // the terminal has our modes (raw input, the screen)
  std::atomic<bool> active{false};    // ... and we are in its foreground: we may draw
  std::atomic<bool> finished{false};  // restored for good: never resume
  std::atomic<bool> cut{false};       // a write gave up part-way
  std::atomic<bool> resized{false};
  std::atomic<bool> resumed{false};
  std::atomic<bool> woken{false};  // a byte waits in the wake pipe
  std::atomic<int> closing_signal{0};  // SIGHUP or SIGTERM came: the program ends as at a close
  std::atomic<int64_t> stopped_us{0};  // how long the process stood stopped, in all
  int wake_read = -1;
  int wake_write = -1;
  ScreenModes modes;
  bool in_use = false;
};

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);
static_assert(std::atomic<const SignalBytes*>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);

SignalState g_tty;

// Large enough for the handlers themselves; lets a stack overflow restore too.
alignas(16) std::array<char, 64 * 1024> g_signal_stack;

constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array kEndingSignals = {SIGINT, SIGQUIT};
// Closing the terminal or being told to end: the program ends as at its Quit.
constexpr std::array kClosingSignals = {SIGHUP, SIGTERM};
constexpr std::array kWakeSignals = {SIGWINCH, SIGCONT};
constexpr size_t kHandledSignals =
    kCrashSignals.size() + kEndingSignals.size() + kClosingSignals.size() + kWakeSignals.size() + 2;

// A close from outside has nobody to wait for: a terminal that does not read
// gets a short budget, and what is not done in time (a wedged disk) is cut
// off by the watchdog, which ends the program as the signal would have.
constexpr int64_t kClosingWriteBudgetUs = 250'000;
constexpr int64_t kClosingBoundUs = 1'500'000;

struct SavedAction {
  int sig = 0;
  struct sigaction action {};
};
std::array<SavedAction, kHandledSignals> g_saved_actions{};
stack_t g_saved_stack{};

void publish(std::array<SignalBytes, 2>& slots, std::atomic<const SignalBytes*>& current,
             std::string_view bytes) {
  SignalBytes& next = current.load() == &slots[0] ? slots[1] : slots[0];
  if (bytes.size() > next.data.size()) throw std::length_error("terminal mode bytes too long");
  std::copy(bytes.begin(), bytes.end(), next.data.begin());
  next.size = bytes.size();
  current.store(&next);
}

void publish_modes(const ScreenModes& modes) {
  g_tty.modes = modes;
  publish(g_tty.restore_slots, g_tty.restore, restore_bytes(modes));
  publish(g_tty.enter_slots, g_tty.enter, enter_bytes(modes));
}

// Async-signal-safe.  A write that waits for no room, whatever the
// descriptor: one shared with the shell (where the terminal could not be
// opened anew, after su) is non-blocking for the one call alone, so that the
// shell never finds it so.
ssize_t write_now(int fd, const char* data, size_t n) {
  const int flags = g_tty.out_shared ? ::fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return ::write(fd, data, n);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const ssize_t w = ::write(fd, data, n);
  const int saved_errno = errno;
  ::fcntl(fd, F_SETFL, flags);
  errno = saved_errno;
  return w;
}

// Async-signal-safe: write(), poll(), clock_gettime() only.  A terminal that
// does not read gets budget_us to take the bytes, then the rest is dropped:
// output never blocks for ever.  False when not all went.
bool write_fully(int fd, const char* data, size_t n, int64_t budget_us) {
  int64_t give_up_us = -1;  // set at the first refusal: a terminal that reads costs no clock
  while (n > 0) {
    const ssize_t w = write_now(fd, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (give_up_us < 0) give_up_us = clock_us(CLOCK_MONOTONIC) + budget_us;
      const int64_t left_us = give_up_us - clock_us(CLOCK_MONOTONIC);
      if (left_us <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>((left_us + 999) / 1000));
    } else {
      return false;  // the terminal is gone: nothing left to tell it
    }
  }
  return true;
}

// Async-signal-safe: bytes to the terminal within the budget.  False when
// not all went; the next send then begins with CAN, which ends whatever
// sequence the cut left open.
bool send(const char* data, size_t n) {
  if (g_tty.cut.exchange(false)) write_fully(g_tty.out_fd, "\x18", 1, g_tty.write_budget_us);
  if (write_fully(g_tty.out_fd, data, n, g_tty.write_budget_us)) return true;
  g_tty.cut.store(true);
  return false;
}

void write_signal_bytes(const std::atomic<const SignalBytes*>& bytes) {
  if (const SignalBytes* b = bytes.load(); b != nullptr && b->size > 0) send(b->data.data(), b->size);
}

bool in_foreground() {
  const pid_t fg = ::tcgetpgrp(g_tty.in_fd);
  return fg < 0 || fg == ::getpgrp();  // no controlling terminal: nobody to share it with
}

// Async-signal-safe.  In the background the terminal's settings and screen
// are those of whoever holds it now (the shell gave them back when we
// stopped): ended there, we leave them alone.
void restore_now() {
  g_tty.active.store(false);
  if (!in_foreground()) return;
  // Held off: sent to the background between the look and the setting.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction saved {};
  ::sigaction(SIGTTOU, &ignore, &saved);
  if (g_tty.modes_on.exchange(false)) write_signal_bytes(g_tty.restore);
  ::tcsetattr(g_tty.in_fd, TCSANOW, &g_tty.cooked);
  ::sigaction(SIGTTOU, &saved, nullptr);
}

// Async-signal-safe.  In the background the terminal is the shell's: wait
// quietly (the next SIGCONT, from fg, asks again).
bool resume_now() {
  if (g_tty.finished.load()) return false;
  if (!in_foreground()) {
    g_tty.active.store(false);
    return false;
  }
  ::tcsetattr(g_tty.in_fd, TCSANOW, &g_tty.raw);
  if (!g_tty.modes_on.exchange(true)) write_signal_bytes(g_tty.enter);
  g_tty.active.store(true);
  return true;
}

void wake_main_loop() {
  g_tty.woken.store(true);
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(g_tty.wake_write, &byte, 1);  // full pipe: already awake
}

void set_default_action(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
}

// Crash or kill: put the terminal back, then die the way the signal means to
// (the default action, core dump included).
void on_fatal_signal(int sig) {
  restore_now();
  set_default_action(sig);
  ::raise(sig);  // blocked until the handler returns, then delivered
}

void on_stop_signal(int sig);

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = flags;
  ::sigaction(sig, &act, nullptr);
}

void on_stop_signal(int sig) {
  const int saved_errno = errno;
  if (in_foreground()) {
    restore_now();
  } else {
    g_tty.active.store(false);  // the shell has the terminal: leave it alone
  }
  set_default_action(sig);
  ::raise(sig);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  const int64_t stopped_at = clock_us(CLOCK_MONOTONIC);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here
  // The game's clock stands still while stopped: after fg, a tile falls on
  // from where it was instead of playing the missed time at once.
  g_tty.stopped_us.fetch_add(clock_us(CLOCK_MONOTONIC) - stopped_at);
  // Continued, or never stopped (an orphaned process group ignores it).
  install(sig, on_stop_signal, SA_RESTART | SA_ONSTACK);
  resume_now();
  g_tty.resumed.store(true);
  wake_main_loop();
  errno = saved_errno;
}

void on_close_signal(int sig) {
  const int saved_errno = errno;
  int none = 0;
  // A close sends more than one: a logout TERM and HUP, a closing terminal a
  // HUP from the shell and one from the kernel.  The close under way goes
  // on; the watchdog bounds it.
  if (!g_tty.closing_signal.compare_exchange_strong(none, sig)) return;
  g_tty.write_budget_us.store(kClosingWriteBudgetUs);
  itimerval watchdog{};
  watchdog.it_value.tv_sec = kClosingBoundUs / 1'000'000;
  watchdog.it_value.tv_usec = kClosingBoundUs % 1'000'000;
  ::setitimer(ITIMER_REAL, &watchdog, nullptr);
  wake_main_loop();
  errno = saved_errno;
}

void on_watchdog(int) {
  if (const int sig = g_tty.closing_signal.load(); sig != 0) on_fatal_signal(sig);
}

void disarm_watchdog() {
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
}

void on_wake_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGCONT) {
    resume_now();
    g_tty.resumed.store(true);
  } else {
    g_tty.resized.store(true);
  }
  wake_main_loop();
  errno = saved_errno;
}

void install_handlers() {
  size_t n = 0;
  const auto take = [&](int sig, void (*handler)(int), int flags, bool keep_ignored) {
    SavedAction& saved = g_saved_actions[n++];
    saved.sig = sig;
    ::sigaction(sig, nullptr, &saved.action);
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (keep_ignored && saved.action.sa_handler == SIG_IGN) return;
    install(sig, handler, flags);
  };
  stack_t stack{};
  stack.ss_sp = g_signal_stack.data();
  stack.ss_size = g_signal_stack.size();
  ::sigaltstack(&stack, &g_saved_stack);
  for (int sig : kCrashSignals) take(sig, on_fatal_signal, SA_ONSTACK, false);
  for (int sig : kEndingSignals) take(sig, on_fatal_signal, SA_ONSTACK, true);
  for (int sig : kClosingSignals) take(sig, on_close_signal, SA_ONSTACK, true);
  take(SIGALRM, on_watchdog, SA_ONSTACK, false);
  take(SIGTSTP, on_stop_signal, SA_RESTART | SA_ONSTACK, true);
  for (int sig : kWakeSignals) take(sig, on_wake_signal, SA_RESTART | SA_ONSTACK, false);
}

void uninstall_handlers() {
  for (const SavedAction& saved : g_saved_actions) {
    if (saved.sig != 0) ::sigaction(saved.sig, &saved.action, nullptr);
  }
  g_saved_actions = {};
  if (g_saved_stack.ss_flags & SS_DISABLE) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
  } else {
    ::sigaltstack(&g_saved_stack, nullptr);
  }
}

}  // namespace

termios raw_termios(const termios& cooked) {
  termios raw = cooked;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                        IXOFF | IXANY);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

std::string window_size_bytes(TermSize size) {
  return "\x1b[8;" + std::to_string(size.rows) + ";" + std::to_string(size.columns) + "t";
}

std::string restore_bytes(const ScreenModes& modes) {
  if (modes == ScreenModes{}) return {};
  // CAN first: ends an escape sequence (or a palette string) that a signal
  // may have cut in two.
  std::string s = "\x18";
  if (modes.sync_updates) s += "\x1b[?2026l";
  s += "\x1b[0m\x1b[0 q\x1b[?25h";
  if (modes.kitty_flags) s += "\x1b[?1004l\x1b[<u";
  s += palette_reset_bytes(modes.palette, modes.own_colours);
  if (modes.own_size.columns > 0) s += window_size_bytes(modes.own_size);
  if (modes.alt_screen) s += "\x1b[?1049l";
  return s;
}

std::string enter_bytes(const ScreenModes& modes, const ScreenModes& from) {
  std::string s;
  // Kitty keeps a flag stack per screen: push on the screen we draw on.
  // (Switching to the other screen again would clear it.)
  if (modes.alt_screen && !from.alt_screen) s += "\x1b[?1049h";
  // Every key as a sequence with its text and its presses, repeats and
  // releases (1 + 2 + 8 + 16), and the focus, for keys held when it goes;
  // then what the terminal took of it.
  if (modes.kitty_flags && !from.kitty_flags) s += "\x1b[>27u\x1b[?1004h\x1b[?u";
  if (modes.palette != from.palette) s += palette_set_bytes(modes.palette);
  if (modes.asked_size.columns > 0 && modes.asked_size != from.asked_size)
    s += window_size_bytes(modes.asked_size);
  return s;
}

namespace {

// A writing opening of the same terminal with O_NONBLOCK of its own: setting
// the flag on the one we were given would set it for the shell as well.
int own_opening(int fd) {
  std::array<char, 256> name{};
  if (::ttyname_r(fd, name.data(), name.size()) != 0) return -1;
  const int own = ::open(name.data(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (own < 0) return -1;
  struct stat given {};
  struct stat opened {};
  if (::fstat(fd, &given) != 0 || ::fstat(own, &opened) != 0 || given.st_rdev != opened.st_rdev) {
    ::close(own);
    return -1;
  }
  return own;
}

}  // namespace

Tty::Tty(int in_fd, int out_fd, int64_t write_budget_us) : in_fd_(in_fd), out_fd_(out_fd) {
  if (g_tty.in_use) throw std::logic_error("only one Tty at a time");
  termios cooked{};
  if (::tcgetattr(in_fd, &cooked) != 0) throw std::system_error(errno, std::generic_category(), "tcgetattr");
  std::array<int, 2> wake{};
  if (::pipe2(wake.data(), O_NONBLOCK | O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  own_out_fd_ = own_opening(out_fd);
  g_tty.in_fd = in_fd;
  g_tty.out_fd = own_out_fd_ >= 0 ? own_out_fd_ : out_fd;
  g_tty.out_shared = own_out_fd_ < 0;
  g_tty.write_budget_us = write_budget_us;
  g_tty.cooked = cooked;
  g_tty.raw = raw_termios(cooked);
  g_tty.wake_read = wake[0];
  g_tty.wake_write = wake[1];
  g_tty.resized.store(false);
  g_tty.resumed.store(false);
  g_tty.finished.store(false);
  g_tty.cut.store(false);
  g_tty.closing_signal.store(0);
  publish_modes({});
  g_tty.in_use = true;
  install_handlers();
  g_tty.modes_on.store(true);
  g_tty.active.store(true);
  if (::tcsetattr(in_fd, TCSANOW, &g_tty.raw) != 0) {
    const int err = errno;
    g_tty.active.store(false);
    g_tty.modes_on.store(false);
    uninstall_handlers();
    ::close(wake[0]);
    ::close(wake[1]);
    if (own_out_fd_ >= 0) ::close(own_out_fd_);
    g_tty.in_use = false;
    throw std::system_error(err, std::generic_category(), "tcsetattr");
  }
}

Tty::~Tty() {
  restore();
  disarm_watchdog();
  uninstall_handlers();
  ::close(g_tty.wake_read);
  ::close(g_tty.wake_write);
  g_tty.wake_read = g_tty.wake_write = -1;
  if (own_out_fd_ >= 0) ::close(own_out_fd_);
  g_tty.out_fd = -1;
  g_tty.in_use = false;
}

void Tty::restore() {
  g_tty.finished.store(true);
  restore_now();
}

int64_t Tty::monotonic_us() { return clock_us(CLOCK_MONOTONIC) - g_tty.stopped_us.load(); }

int64_t Tty::realtime_us() { return clock_us(CLOCK_REALTIME); }

TermSize Tty::size() {
  winsize ws{};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 && ::ioctl(in_fd_, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_col, ws.ws_row};
}

bool Tty::write(std::string_view bytes) { return send(bytes.data(), bytes.size()); }

size_t Tty::read(std::span<uint8_t> buffer) {
  for (;;) {
    const ssize_t n = ::read(in_fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return 0;
  }
}

PollResult Tty::poll(int64_t timeout_us) {
  // In the background the terminal's input is the shell's: reading it would
  // take its keys (or stop us with SIGTTIN).
  const int in_fd = g_tty.active.load() ? in_fd_ : -1;
  std::array<pollfd, 2> fds{{{in_fd, POLLIN, 0}, {g_tty.wake_read, POLLIN, 0}}};
  timespec timeout{};
  if (timeout_us >= 0) {
    timeout.tv_sec = static_cast<time_t>(timeout_us / 1'000'000);
    timeout.tv_nsec = static_cast<long>(timeout_us % 1'000'000) * 1000;
  }
  const int n = ::ppoll(fds.data(), fds.size(), timeout_us >= 0 ? &timeout : nullptr, nullptr);
  if (n <= 0) return {};  // time-out, or a signal: its event is waiting
  PollResult result;
  result.input = (fds[0].revents & POLLIN) != 0;
  result.hangup = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  return result;
}

PortEvents Tty::take_events() {
  // Asked on every wait: look into the pipe only when a signal filled it.
  if (g_tty.woken.exchange(false)) {
    std::array<char, 64> drain{};
    while (::read(g_tty.wake_read, drain.data(), drain.size()) > 0) {
    }
  }
  return {g_tty.resized.exchange(false), g_tty.resumed.exchange(false), g_tty.closing_signal.load() != 0};
}

void Tty::enter_screen(const ScreenModes& modes) {
  if (g_tty.modes == modes) return;
  const ScreenModes from = g_tty.modes;
  publish_modes(modes);  // first, so a signal from here on undoes them
  // Stopped, the terminal is the shell's: the resume sends them all.
  if (g_tty.active.load()) write(enter_bytes(modes, from));
}

bool Tty::resume() { return resume_now(); }

bool Tty::active() { return g_tty.active.load(); }

void Tty::suspend() {
  // As the driver does: the whole foreground job stops, so that a script
  // that started us stops with us and the shell gets its terminal back.
  const pid_t group = ::tcgetpgrp(in_fd_);
  ::kill(group > 0 ? -group : 0, SIGTSTP);
}

int Tty::closing_signal() const { return g_tty.closing_signal.load(); }

}  // namespace fw::term
