// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "frontend/common/bios_keys.h"
#include "platform/cp437.h"

namespace fw::term {
namespace {

using keys::ext;
using keys::ExtKey;
using keys::fkey;
using keys::kBackspace;
using keys::kCentre;
using keys::kDel;
using keys::kDown;
using keys::kEnd;
using keys::kEnter;
using keys::kEsc;
using keys::kHome;
using keys::kIns;
using keys::kLeft;
using keys::kPgDn;
using keys::kPgUp;
using keys::kRight;
using keys::kScan;
using keys::kShiftTab;
using keys::kTab;
using keys::kUp;
using keys::Mods;
using keys::ordinary;
using keys::printable_with;
using pc::BiosKey;

// xterm and kitty send 1 + a bit set; the lock bits and the modifiers a PC
// keyboard lacks (super, hyper, meta) change nothing here.
Mods mods_from(int param) {
  const int bits = param > 1 ? param - 1 : 0;
  return Mods{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

void emit(const ExtKey& k, Mods m, std::vector<BiosKey>& keys) {
  if (const auto key = keys::extended(k, m)) keys.push_back(*key);
}

void emit_unicode(char32_t cp, std::vector<BiosKey>& keys) {
  const int c = pc::cp437_from_unicode(cp);
  // Code 0 would read as the prefix of an extended key.
  if (c > 0 && c <= 0xFF) keys.push_back(BiosKey{static_cast<uint8_t>(c), 0});
}

// The key a legacy terminal reports for CSI number ~ (rxvt's ^ $ @ forms too).
std::optional<ExtKey> tilde_key(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: case 15: return fkey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return fkey(n - 11);
    case 23: case 24: return fkey(n - 12);
    default: return std::nullopt;  // F13 and up, paste marks, ...
  }
}

// Parameters of a CSI or SS3 sequence: numbers separated by ';', each with
// ':'-separated sub-parameters.  -1 stands for an empty or missing one.
class Params {
 public:
  static constexpr int kMax = 6;
  static constexpr int kMaxSub = 4;

  // False when the bytes are not a parameter string.
  bool parse(std::string_view s) {
    count_ = 1;
    int sub = 0;
    for (const char c : s) {
      if (c == ';') {
        if (count_ == kMax) return true;  // the rest cannot matter
        ++count_;
        sub = 0;
      } else if (c == ':') {
        ++sub;
      } else if (c >= '0' && c <= '9') {
        if (sub >= kMaxSub) continue;
        int& v = v_[count_ - 1][sub];
        if (v < 0) v = 0;
        if (v < 100'000'000) v = v * 10 + (c - '0');
      } else {
        return false;
      }
    }
    if (s.empty()) count_ = 0;
    return true;
  }

  int count() const { return count_; }
  int get(int i, int sub = 0, int fallback = -1) const {
    const int v = (i < count_) ? v_[i][sub] : -1;
    return v < 0 ? fallback : v;
  }

 private:
  int count_ = 0;
  std::array<std::array<int, kMaxSub>, kMax> v_ = filled();
  static constexpr std::array<std::array<int, kMaxSub>, kMax> filled() {
    std::array<std::array<int, kMaxSub>, kMax> a{};
    for (auto& p : a) p.fill(-1);
    return a;
  }
};

// A kitty key code in the private use area: the keypad and a few others.
void emit_kitty_private(int code, Mods m, std::vector<BiosKey>& keys) {
  // kitty's order of the keypad's navigation keys.
  static constexpr std::array<ExtKey, 11> kKeypadNav{
      {kLeft, kRight, kUp, kDown, kPgUp, kPgDn, kHome, kEnd, kIns, kDel, kCentre}};
  if (code >= 57399 && code <= 57408) {
    keys.push_back(keys::kKeypadDigits[static_cast<size_t>(code - 57399)]);
  } else if (code >= 57417 && code <= 57427) {
    emit(kKeypadNav[static_cast<size_t>(code - 57417)], m, keys);
  } else {
    switch (code) {
      case 57409: keys.push_back(keys::kKeypadPoint); break;
      case 57410: keys.push_back(keys::kKeypadSlash); break;
      case 57411: keys.push_back(keys::kKeypadStar); break;
      case 57412: keys.push_back(keys::kKeypadMinus); break;
      case 57413: keys.push_back(keys::kKeypadPlus); break;
      case 57414: keys.push_back(kEnter); break;
      case 57415: keys.push_back(ordinary('=')); break;
      case 57416: keys.push_back(ordinary(',')); break;
      default: break;  // locks, media keys, bare modifiers, F13 and up
    }
  }
}

// kitty's CSI code[:shifted[:base]] ; mods[:event] ; text u.  Also what
// xterm's modifyOtherKeys sends in its CSI u form.
void emit_kitty_key(const Params& p, std::vector<BiosKey>& keys) {
  const int code = p.get(0, 0, 0);
  const Mods m = mods_from(p.get(1, 0, 1));
  switch (code) {
    case 27:
    case 13:
    case 9:
    case 8: keys.push_back(keys::control_key(static_cast<char32_t>(code), m)); return;
    case 127: keys.push_back(keys::control_key(8, m)); return;
    default: break;
  }
  if (code >= 0xE000 && code <= 0xF8FF) {
    emit_kitty_private(code, m, keys);
    return;
  }
  const int text = p.get(2, 0, 0);
  if (!m.ctrl && !m.alt && text >= ' ' && text != 127) {
    // The text the key types: right for any layout, not just a US one.
    if (text < 127) {
      keys.push_back(ordinary(static_cast<char32_t>(text)));
    } else {
      emit_unicode(static_cast<char32_t>(text), keys);
    }
    return;
  }
  if (code >= ' ' && code < 127) {
    const int shifted = p.get(0, 1, 0);
    const char32_t shifted_cp = (shifted >= ' ' && shifted < 127) ? static_cast<char32_t>(shifted) : 0;
    if (auto key = printable_with(static_cast<char32_t>(code), shifted_cp, m)) keys.push_back(*key);
  } else if (code > 127 && !m.ctrl && !m.alt) {
    const int shifted = p.get(0, 1, 0);
    emit_unicode(static_cast<char32_t>(m.shift && shifted > 127 ? shifted : code), keys);
  }
}

// The key of a CSI sequence with the final byte; kitty: the terminal speaks
// kitty's protocol.
void csi_key(uint8_t final_byte, const Params& p, bool kitty, std::vector<BiosKey>& keys) {
  // xterm puts the modifiers second (ESC [ 1 ; 5 D); some older terminals
  // send them alone (ESC [ 5 D).
  auto letter_mods = [&p]() -> std::optional<Mods> {
    if (p.count() >= 2) {
      if (p.get(0, 0, 1) != 1) return std::nullopt;  // e.g. a cursor position report
      return mods_from(p.get(1, 0, 1));
    }
    return mods_from(p.get(0, 0, 1));
  };

  switch (final_byte) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F': case 'E': case 'G':
    case 'P': case 'Q': case 'R': case 'S': {
      // kitty never sends F3 as CSI R (it would read as a cursor position report).
      if (final_byte == 'R' && kitty) return;
      const auto m = letter_mods();
      if (!m) return;
      static constexpr std::string_view kLetters = "ABCDHFEGPQRS";
      static constexpr std::array<ExtKey, 12> kKeys{
          {kUp, kDown, kRight, kLeft, kHome, kEnd, kCentre, kCentre, fkey(1), fkey(2), fkey(3), fkey(4)}};
      emit(kKeys[kLetters.find(static_cast<char>(final_byte))], *m, keys);
      return;
    }
    case 'Z':
      keys.push_back(kShiftTab);
      return;
    case 'a': case 'b': case 'c': case 'd': {
      // rxvt's Shift-arrows: the BIOS reports shifted arrows as plain ones.
      if (p.count() != 0) return;
      static constexpr std::array<ExtKey, 4> kArrows{{kUp, kDown, kRight, kLeft}};
      emit(kArrows[final_byte - 'a'], Mods{}, keys);
      return;
    }
    case '~': case '^': case '$': case '@': {
      const auto key = tilde_key(p.get(0));
      if (!key) return;
      Mods m = mods_from(p.get(1, 0, 1));
      if (final_byte == '^' || final_byte == '@') m.ctrl = true;
      if (final_byte == '$' || final_byte == '@') m.shift = true;
      emit(*key, m, keys);
      return;
    }
    case 'u':
      emit_kitty_key(p, keys);
      return;
    default:
      return;  // focus events, answers not asked for, ...
  }
}

// Several desktop terminals take F1 for their own help: there '?' is F1.
// No key loop of the program reads '?' itself, and no name may hold one.
void question_mark_is_f1(std::vector<BiosKey>& keys, size_t from) {
  for (size_t i = from; i < keys.size(); ++i) {
    if (keys[i].ch == '?') keys[i] = ext(fkey(1).plain);
  }
}

bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool is_param_or_intermediate(uint8_t b) { return b >= 0x20 && b <= 0x3F; }

}  // namespace

void KeyDecoder::feed(const uint8_t* data, size_t n, int64_t now_us, std::vector<pc::BiosKey>& keys) {
  // What was held back and is overdue is resolved before the new bytes: an
  // Esc pressed long ago is not the start of what arrives now.
  if (now_us >= deadline_us()) expire(now_us, keys);
  now_us_ = now_us;
  const size_t first_new = keys.size();
  for (size_t i = 0; i < n; ++i) step(data[i], keys);
  settle(keys, first_new);
}

void KeyDecoder::settle(std::vector<pc::BiosKey>& keys, size_t from) {
  question_mark_is_f1(keys, from);
  // Ctrl-C and Ctrl-Z, however the terminal sent them: the one is noted and
  // stays a key, the other stops the program and is no key.
  for (size_t i = from; i < keys.size();) {
    if (keys[i] == ordinary(3)) interrupt_ = true;
    if (keys[i] == ordinary(26)) {
      suspend_ = true;
      keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

void KeyDecoder::hold(int id, std::vector<pc::BiosKey>& keys, size_t from) {
  // Settled first: what repeats is what the press typed.
  settle(keys, from);
  const std::vector<BiosKey> typed(keys.begin() + static_cast<std::ptrdiff_t>(from), keys.end());
  keys.resize(from);
  typematic_.press(id, typed, true, now_us_, keys);
}

int64_t KeyDecoder::deadline_us() const {
  if (state_ == State::ground) return pc::kNoDeadline;
  if (state_ == State::string || state_ == State::string_esc)
    return held_since_us_ + std::max(esc_timeout_us_, kStringTimeoutUs);
  return held_since_us_ + esc_timeout_us_;
}

void KeyDecoder::expire(int64_t now_us, std::vector<pc::BiosKey>& keys) {
  if (now_us < deadline_us()) return;
  // Only a lone ESC was a key; a sequence cut short is dropped, so its tail
  // cannot leak as keys.
  if (state_ == State::esc) {
    keys.push_back(kEsc);
    late_tail_until_us_ = deadline_us() + kLateTailUs;
  }
  state_ = State::ground;
}

void KeyDecoder::begin_escape() {
  state_ = State::esc;
  held_since_us_ = now_us_;
}

void KeyDecoder::ground_byte(uint8_t b, std::vector<pc::BiosKey>& keys) {
  if (b == 0x1B) {
    begin_escape();
    return;
  }
  // The rest of a sequence whose ESC came too long before (a slow link): it
  // is swallowed whole, not taken as keys.
  const bool late_tail = now_us_ < late_tail_until_us_ && (b == '[' || b == 'O');
  late_tail_until_us_ = 0;
  if (late_tail) {
    state_ = b == '[' ? State::csi : State::ss3;
    seq_.clear();
    seq_overflow_ = true;  // read to its end and dropped
    held_since_us_ = now_us_;
    return;
  }
  if (b < 0x80) {
    switch (b) {
      case 0: return;  // Ctrl-Space: the program would take it for an extended key prefix
      case 8:
      case 127: keys.push_back(kBackspace); return;
      case 9: keys.push_back(kTab); return;
      case 10:
      case 13: keys.push_back(kEnter); return;
      default: keys.push_back(ordinary(b)); return;
    }
  }
  // UTF-8 lead bytes, with the range that keeps the next byte from making an
  // overlong form, a surrogate or a code point past U+10FFFF.
  utf8_lo_ = 0x80;
  utf8_hi_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    bytes_left_ = 1;
    code_point_ = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    bytes_left_ = 2;
    code_point_ = b & 0x0Fu;
    if (b == 0xE0) utf8_lo_ = 0xA0;
    if (b == 0xED) utf8_hi_ = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    bytes_left_ = 3;
    code_point_ = b & 0x07u;
    if (b == 0xF0) utf8_lo_ = 0x90;
    if (b == 0xF4) utf8_hi_ = 0x8F;
  } else {
    return;  // a stray continuation byte or an invalid lead byte
  }
  state_ = State::utf8;
  held_since_us_ = now_us_;
}

void KeyDecoder::step(uint8_t b, std::vector<pc::BiosKey>& keys) {
  switch (state_) {
    case State::ground:
      ground_byte(b, keys);
      return;

    case State::esc:
      switch (b) {
        case '[':
        case 'O':
          state_ = b == '[' ? State::csi : State::ss3;
          seq_.clear();
          seq_overflow_ = false;
          return;
        case ']':
        case 'P':
        case '_':
          if (!answers_due_) break;
          state_ = State::string;
          string_is_osc_ = b == ']';
          string_is_dcs_ = b == 'P';
          string_.clear();
          string_bytes_ = 0;
          return;
        case '\t':
          keys.push_back(kShiftTab);
          state_ = State::ground;
          return;
        case 0x1B:
          keys.push_back(kEsc);
          begin_escape();
          return;
        default: break;
      }
      // No Alt keys here: this was Esc typed just before the key.
      keys.push_back(kEsc);
      state_ = State::ground;
      ground_byte(b, keys);
      return;

    case State::csi:
    case State::ss3:
      if (state_ == State::csi && seq_.empty() && !seq_overflow_) {
        if (b == '[') {
          state_ = State::csi_linux;
          return;
        }
        if (b == 'M') {  // X10 mouse: three raw bytes follow
          state_ = State::mouse_x10;
          bytes_left_ = 3;
          return;
        }
      }
      if (is_param_or_intermediate(b)) {
        // rxvt ends Shift-modified keys with '$' (ESC [ 2 $), where any other
        // terminal would go on to a final byte.
        const bool rxvt_shift = state_ == State::csi && b == '$' && !seq_.empty() && !seq_overflow_ &&
                                seq_.find_first_not_of("0123456789") == std::string::npos;
        if (rxvt_shift) {
          finish_csi(b, keys);
          state_ = State::ground;
        } else if (seq_.size() < kMaxSequenceBytes) {
          seq_.push_back(static_cast<char>(b));
        } else {
          seq_overflow_ = true;
        }
        return;
      }
      if (is_final(b)) {
        const State was = state_;
        state_ = State::ground;
        if (seq_overflow_) return;
        if (was == State::csi) {
          finish_csi(b, keys);
        } else {
          const size_t from = keys.size();
          finish_ss3(b, keys);
          if (key_events()) hold(1 << 8 | b, keys, from);
        }
        return;
      }
      // Not part of a sequence: the one begun is broken off and dropped.
      state_ = State::ground;
      ground_byte(b, keys);
      return;

    case State::csi_linux:
      if (is_final(b)) {
        state_ = State::ground;
        if (b >= 'A' && b <= 'E') emit(fkey(b - 'A' + 1), Mods{}, keys);
        return;
      }
      state_ = State::ground;
      ground_byte(b, keys);
      return;

    case State::mouse_x10:
      if (--bytes_left_ == 0) state_ = State::ground;
      return;

    case State::string:
      if (++string_bytes_ > kMaxStringTotalBytes) {
        state_ = State::ground;  // no answer is this long: dropped, and what follows decoded
        ground_byte(b, keys);
        return;
      }
      if (b == 0x1B) {
        state_ = State::string_esc;
      } else if (b == 0x07 && string_is_osc_) {
        state_ = State::ground;
        finish_string();
      } else if (string_.size() <= kMaxStringBytes) {
        string_.push_back(static_cast<char>(b));  // one byte past the limit marks it too long
      }
      return;

    case State::string_esc:
      if (b == '\\') {
        state_ = State::ground;
        finish_string();
        return;
      }
      // urxvt ends its answers with a bare ESC: then the second ESC begins
      // the next sequence.  Anything else cut the string off.
      if (b == 0x1B) finish_string();
      begin_escape();
      if (b != 0x1B) step(b, keys);
      return;

    case State::utf8:
      if (b < utf8_lo_ || b > utf8_hi_) {
        state_ = State::ground;
        ground_byte(b, keys);
        return;
      }
      utf8_lo_ = 0x80;
      utf8_hi_ = 0xBF;
      code_point_ = (code_point_ << 6) | (b & 0x3Fu);
      if (--bytes_left_ == 0) {
        state_ = State::ground;
        emit_unicode(code_point_, keys);
      }
      return;
  }
}

void KeyDecoder::finish_csi(uint8_t final_byte, std::vector<pc::BiosKey>& keys) {
  std::string_view body = seq_;
  char private_marker = 0;
  if (!body.empty() && body.front() >= '<' && body.front() <= '?') {
    private_marker = body.front();
    body.remove_prefix(1);
  }
  const size_t params_end = body.find_first_not_of("0123456789;:");
  const std::string_view intermediates = params_end == std::string_view::npos ? "" : body.substr(params_end);
  if (intermediates.find_first_not_of(" !\"#$%&'()*+,-./") != std::string_view::npos) return;
  Params p;
  if (!p.parse(body.substr(0, params_end))) return;

  if (private_marker == '?') {
    if (final_byte == 'c' && intermediates.empty()) {
      reports_.primary_da = true;
      reports_.primary_da_class = p.get(0, 0, -1);
    }
    if (final_byte == 'u' && intermediates.empty()) {
      reports_.kitty_keyboard = true;
      reports_.kitty_flags = p.get(0, 0, 0);
    }
    if (final_byte == 'y' && intermediates == "$" && p.get(0) == 2026) reports_.sync_mode = p.get(1, 0, 0);
    return;
  }
  if (private_marker == '>' && final_byte == 'c' && intermediates.empty()) {
    reports_.secondary_da_type = p.get(0, 0, -1);
    return;
  }
  if (private_marker != 0 || !intermediates.empty()) return;  // mouse, other answers
  if (final_byte == 'O' && p.count() == 0) {
    typematic_.release_all();  // the focus went elsewhere, and the releases with it
    return;
  }
  // Kitty's event type follows the modifiers: 1 press, 2 repeat, 3 release.
  // A key is known by its number and final byte, whatever the modifiers.
  const int event = p.get(1, 1, 1);
  const int id = std::clamp(p.get(0, 0, final_byte == 'u' ? 0 : 1), 0, 0x110000) << 8 | final_byte;
  if (event == 3) {
    if (key_events()) typematic_.release(id);
    return;
  }
  if (event == 2 && key_events()) return;  // the terminal's own repeat: ours stand in for it
  const size_t from = keys.size();
  csi_key(final_byte, p, kitty_, keys);
  if (key_events()) hold(id, keys, from);
}

// The answers asked for at start-up: XTVERSION (DCS > | text), DECRQSS for
// SGR (DCS 1 $ r state m) and the colours (OSC 4 ; n ; rgb:r/g/b).
void KeyDecoder::finish_string() {
  std::string_view body = string_;
  if (body.size() > kMaxStringBytes) return;
  const auto printable = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  };
  if (!printable(body)) return;
  if (string_is_dcs_ && body.starts_with(">|")) {
    reports_.version = std::string(body.substr(2));
  } else if (string_is_dcs_ && body.starts_with("1$r") && body.ends_with("m")) {
    if (reports_.sgr_states.size() < 4) reports_.sgr_states.emplace_back(body.substr(3, body.size() - 4));
  } else if (string_is_osc_ && body.starts_with("4;")) {
    body.remove_prefix(2);
    const size_t semicolon = body.find(';');
    if (semicolon == std::string_view::npos || semicolon == 0 || semicolon > 2) return;
    int index = 0;
    for (const char c : body.substr(0, semicolon)) {
      if (c < '0' || c > '9') return;
      index = index * 10 + (c - '0');
    }
    const std::string_view rgb = body.substr(semicolon + 1);
    // Only a colour goes back to the terminal at the exit: no other text.
    const bool colour = rgb.starts_with("rgb:") && rgb.size() <= 32 &&
                        rgb.find_first_not_of("0123456789abcdefABCDEF/", 4) == std::string_view::npos;
    if (index < 16 && colour) reports_.colours[static_cast<size_t>(index)] = std::string(rgb);
  }
}

void KeyDecoder::finish_ss3(uint8_t final_byte, std::vector<pc::BiosKey>& keys) {
  Params p;
  if (!p.parse(seq_)) return;
  // Older xterms and konsole send modifiers as ESC O 5 D or ESC O 1 ; 5 D.
  const Mods m = mods_from(p.count() >= 2 ? p.get(1, 0, 1) : p.get(0, 0, 1));
  switch (final_byte) {
    case 'A': emit(kUp, m, keys); return;
    case 'B': emit(kDown, m, keys); return;
    case 'C': emit(kRight, m, keys); return;
    case 'D': emit(kLeft, m, keys); return;
    case 'H': emit(kHome, m, keys); return;
    case 'F': emit(kEnd, m, keys); return;
    case 'E':
    case 'u': emit(kCentre, m, keys); return;
    case 'P': case 'Q': case 'R': case 'S': emit(fkey(final_byte - 'P' + 1), m, keys); return;
    // rxvt's Ctrl-arrows.
    case 'a': emit(kUp, Mods{.ctrl = true}, keys); return;
    case 'b': emit(kDown, Mods{.ctrl = true}, keys); return;
    case 'c': emit(kRight, Mods{.ctrl = true}, keys); return;
    case 'd': emit(kLeft, Mods{.ctrl = true}, keys); return;
    // The keypad in application mode.
    case 'M': keys.push_back(kEnter); return;
    case 'I': keys.push_back(kTab); return;
    case 'j': keys.push_back(keys::kKeypadStar); return;
    case 'k': keys.push_back(keys::kKeypadPlus); return;
    case 'l': keys.push_back(ordinary(',')); return;
    case 'm': keys.push_back(keys::kKeypadMinus); return;
    case 'n': keys.push_back(keys::kKeypadPoint); return;
    case 'o': keys.push_back(keys::kKeypadSlash); return;
    case 'X': keys.push_back(ordinary('=')); return;
    default: break;
  }
  if (final_byte >= 'p' && final_byte <= 'y') keys.push_back(keys::kKeypadDigits[final_byte - 'p']);
}

}  // namespace fw::term
