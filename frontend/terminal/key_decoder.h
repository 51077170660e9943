// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the bytes a terminal sends into BIOS keys.
//
// Knows what xterm, VTE terminals, tmux/screen, rxvt/urxvt, PuTTY, kitty and
// the Linux console send.  A sequence it does not know is swallowed whole,
// never leaked as stray keys.  A lone ESC is ambiguous (the Esc key, or the
// start of a sequence that is still on its way): it becomes the Esc key when
// nothing follows within kEscTimeoutUs, unless the terminal speaks kitty's
// keyboard protocol, where Esc arrives as a sequence of its own.  A '?' is
// F1, for the terminals that keep F1 for their own help.  Ctrl-Z and Ctrl-C,
// which raw mode takes away from the terminal's driver, are noted for the
// host: Ctrl-Z is no key at all, Ctrl-C stays a key as well.
//
// A terminal that reports key releases (kitty's protocol with its event
// types) has its keys repeated here, by the player's typematic: the
// terminal's own repeats are dropped, and a held key repeats until it comes
// up, the terminal loses the focus or the host lets go of every key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/common/game_pad.h"
#include "platform/host.h"
#include "platform/keyboard.h"

namespace fw::term {

// Answers of the terminal to the questions asked at start-up.
struct TerminalReports {
  bool primary_da = false;      // CSI ? ... c arrived
  int primary_da_class = -1;    // its first parameter (62-65 a VT level, 6 the Linux console)
  int secondary_da_type = -1;   // CSI > type ; version ; ... c (65 from VTE, 41 from xterm)
  bool kitty_keyboard = false;  // CSI ? flags u arrived
  int kitty_flags = -1;         // what the last one said is in effect
  int sync_mode = -1;           // DECRQM answer for mode 2026, -1 when none came
  std::string version;          // XTVERSION's answer, e.g. "XTerm(379)" or "tmux 3.3a"
  std::vector<std::string> sgr_states;  // DECRQSS answers for SGR, as "0;38:2::1:2:3"
  std::array<std::string, 16> colours;  // OSC 4 answers for ANSI colours 0-15, as "rgb:cdcd/0000/0000"
};

class KeyDecoder {
 public:
  static constexpr int64_t kEscTimeoutUs = 25'000;
  // Over ssh a sequence's bytes may come far apart.
  static constexpr int64_t kRemoteEscTimeoutUs = 200'000;
  // After an ESC was taken for the Esc key, how long a '[' or 'O' that
  // follows is the tail of its sequence, come late, rather than a key.
  static constexpr int64_t kLateTailUs = 1'000'000;
  // A string (an answer to a question) that has begun is taken to its end
  // for this long from its ESC, however far apart its bytes come, and for at
  // most kMaxStringTotalBytes; then it is dropped.
  static constexpr int64_t kStringTimeoutUs = 1'000'000;
  static constexpr size_t kMaxStringTotalBytes = 4096;

  // Feeds bytes read at now_us; complete keys are appended to keys.
  void feed(const uint8_t* data, size_t n, int64_t now_us, std::vector<pc::BiosKey>& keys);
  void feed(std::string_view bytes, int64_t now_us, std::vector<pc::BiosKey>& keys) {
    feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now_us, keys);
  }

  // When the bytes held back (a lone ESC or a sequence cut short) must be
  // resolved; pc::kNoDeadline when nothing is held back.
  int64_t deadline_us() const;

  // Resolves what is held back once now_us has reached deadline_us().
  void expire(int64_t now_us, std::vector<pc::BiosKey>& keys);

  // With kitty's protocol on, Esc comes as CSI 27 u and a lone ESC byte is
  // still taken as Esc once the time-out has passed.
  void set_kitty_protocol(bool on) { kitty_ = on; }

  // Whether key releases come (the terminal said it reports event types),
  // so that held keys are repeated here.
  bool key_events() const { return kitty_ && reports_.kitty_flags >= 0 && (reports_.kitty_flags & 2) != 0; }
  void set_repeat_timing(int64_t delay_us, int64_t period_us) { typematic_.set_timing(delay_us, period_us); }
  // The repeat of a held key due by now_us into keys; when the next is due,
  // pc::kNoDeadline when no key is held.
  int64_t repeat(int64_t now_us, std::vector<pc::BiosKey>& keys) { return typematic_.repeat(now_us, keys); }
  // Whatever is held is taken as up: its release may never come to us.
  void release_keys() { typematic_.release_all(); }

  // A remote terminal: wait kRemoteEscTimeoutUs for the rest of a sequence.
  void set_remote_link(bool remote) { esc_timeout_us_ = remote ? kRemoteEscTimeoutUs : kEscTimeoutUs; }

  // Strings (DCS, OSC, APC) are taken only while answers to our own
  // questions are due: otherwise ESC P is Esc typed just before P.
  void set_answers_due(bool due) { answers_due_ = due; }

  // Whether Ctrl-Z (or Ctrl-C) came since the last call.
  bool take_suspend() { return std::exchange(suspend_, false); }
  bool take_interrupt() { return std::exchange(interrupt_, false); }

  const TerminalReports& reports() const { return reports_; }

 private:
  // Where the decoder stands within what the terminal is sending.
  enum class State : uint8_t {
    ground,      // between keys
    esc,         // after ESC
    csi,         // ESC [ ... collecting parameters up to the final byte
    csi_linux,   // ESC [ [ waiting for the Linux console's F-key letter
    mouse_x10,   // ESC [ M and its three raw bytes
    ss3,         // ESC O ...
    string,      // OSC / DCS / APC body, up to BEL or ESC backslash
    string_esc,  // ESC inside a string: backslash (or urxvt's second ESC) ends it
    utf8,        // between the bytes of one UTF-8 character
  };

  // Parameters and intermediates of a CSI or SS3 beyond this are never a key
  // or an answer we asked for; such a sequence is read to its end and dropped.
  static constexpr size_t kMaxSequenceBytes = 64;

  void step(uint8_t b, std::vector<pc::BiosKey>& keys);
  void ground_byte(uint8_t b, std::vector<pc::BiosKey>& keys);
  void begin_escape();
  void finish_csi(uint8_t final_byte, std::vector<pc::BiosKey>& keys);
  // A key pressed, which typed keys from `from` on, is held under id.
  void hold(int id, std::vector<pc::BiosKey>& keys, size_t from);
  void settle(std::vector<pc::BiosKey>& keys, size_t from);
  void finish_ss3(uint8_t final_byte, std::vector<pc::BiosKey>& keys);
  void finish_string();

  State state_ = State::ground;
  std::string seq_;        // parameter and intermediate bytes of the sequence
  bool seq_overflow_ = false;
  bool string_is_osc_ = false;
  bool string_is_dcs_ = false;
  std::string string_;  // an OSC or DCS body, kept for the answers we asked for
  size_t string_bytes_ = 0;  // of the string under way, kept or not
  static constexpr size_t kMaxStringBytes = 128;
  int bytes_left_ = 0;     // UTF-8 continuation or mouse bytes still to come
  char32_t code_point_ = 0;
  uint8_t utf8_lo_ = 0x80;  // allowed range of the next continuation byte
  uint8_t utf8_hi_ = 0xBF;
  int64_t now_us_ = 0;
  int64_t held_since_us_ = 0;
  int64_t esc_timeout_us_ = kEscTimeoutUs;
  int64_t late_tail_until_us_ = 0;
  bool kitty_ = false;
  bool answers_due_ = false;
  bool suspend_ = false;
  bool interrupt_ = false;
  TerminalReports reports_;
  keys::Typematic typematic_;
};

}  // namespace fw::term
