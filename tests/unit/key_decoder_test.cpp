// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontend/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace fw::term {
namespace {

using pc::BiosKey;
using Keys = std::vector<BiosKey>;

// A BIOS key is a character and a scan code. Character 0 marks a key without a character, told
// apart by its scan code alone.
constexpr BiosKey ext(uint8_t scan) { return BiosKey{0, scan}; }

constexpr BiosKey kEsc{27, 0x01};
constexpr BiosKey kEnter{13, 0x1C};
constexpr BiosKey kTab{9, 0x0F};
constexpr BiosKey kBackspace{8, 0x0E};
constexpr BiosKey kShiftTab = ext(0x0F);
// F1 to F10 run on from 0x3B to 0x44, but F11 and F12 are 0x85 and 0x86, so a function key's code
// can't be computed by one addition.
constexpr BiosKey kF1 = ext(0x3B), kF2 = ext(0x3C), kF3 = ext(0x3D), kF4 = ext(0x3E), kF5 = ext(0x3F);
constexpr BiosKey kF6 = ext(0x40), kF10 = ext(0x44), kF11 = ext(0x85), kF12 = ext(0x86);
constexpr BiosKey kHome = ext(0x47), kUp = ext(0x48), kPgUp = ext(0x49), kLeft = ext(0x4B);
constexpr BiosKey kCentre = ext(0x4C), kRight = ext(0x4D), kEnd = ext(0x4F), kDown = ext(0x50);
constexpr BiosKey kPgDn = ext(0x51), kIns = ext(0x52), kDel = ext(0x53);
// The Ctrl codes follow no pattern from the plain ones: Ctrl-Left is 0x73 while Ctrl-Up is 0x8D.
// Each needs its own entry.
constexpr BiosKey kCtrlLeft = ext(0x73), kCtrlRight = ext(0x74), kCtrlUp = ext(0x8D), kCtrlDown = ext(0x91);
constexpr BiosKey kCtrlHome = ext(0x77), kCtrlEnd = ext(0x75), kCtrlPgUp = ext(0x84), kCtrlPgDn = ext(0x76);
// It exposes both ways of misjudging a sequence's end: if too much is swallowed the x is lost, if
// too little, extra keys come before it.
constexpr BiosKey kX{'x', 0x2D};  // an ordinary key typed after a sequence

// "ch/scan" in hex, so a failure shows which keys came.
std::string show(const Keys& keys) {
  std::string s;
  for (const BiosKey& k : keys) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02X/%02X", s.empty() ? "" : " ", k.ch, k.scan);
    s += buf;
  }
  // An empty list gets a visible word, so a failure message never compares against nothing.
  return s.empty() ? "(none)" : s;
}

std::string printable(std::string_view bytes) {
  std::string s;
  for (const char c : bytes) {
    // Where char is signed, 0xC3 would be -61 and print as a long run of F digits, cut off by the
    // buffer. The cast keeps it in two hex digits.
    const auto b = static_cast<uint8_t>(c);
    if (b == 0x1B) {
      s += "ESC ";
    } else if (b < 0x20 || b >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X ", b);
      s += buf;
    } else {
      s += static_cast<char>(b);
      s += ' ';
    }
  }
  return s;
}

struct Case {
  const char* terminal;
  // A view owns nothing, so a string built for a case has to outlive the check. A plain literal is
  // also measured up to its first NUL; a case with a NUL inside must give its length.
  std::string_view bytes;
  Keys expected;
};

// Every case is a complete sequence: it must decode at once, hold nothing
// back, and decode the same when each byte arrives in a read of its own.
void check_cases(const std::vector<Case>& cases, bool kitty = false, bool answers_due = false) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) + ": " + printable(c.bytes));
    {
      KeyDecoder d;
      d.set_kitty_protocol(kitty);
      d.set_answers_due(answers_due);
      Keys keys;
      // First pass: all bytes in one read.
      d.feed(c.bytes, 1'000, keys);
      EXPECT_EQ(show(keys), show(c.expected));
      // No deadline means that nothing is pending. A decoder that typed the right keys but still
      // waited for more bytes would fail here.
      EXPECT_EQ(d.deadline_us(), pc::kNoDeadline);
    }
    {
      // A new decoder, so no state of the first pass can help the second.
      KeyDecoder d;
      d.set_kitty_protocol(kitty);
      d.set_answers_due(answers_due);
      Keys keys;
      // The reads are one microsecond apart, far inside the escape timeout. Only the splitting is
      // tested here, not the timing.
      for (size_t i = 0; i < c.bytes.size(); ++i) d.feed(c.bytes.substr(i, 1), static_cast<int64_t>(1'000 + i), keys);
      EXPECT_EQ(show(keys), show(c.expected)) << "byte by byte";
    }
  }
}

TEST(KeyDecoder, FunctionKeys) {
  // The modifier parameter is 1 plus a sum of Shift 1, Alt 2 and Ctrl 4. So 6 means Shift and Ctrl
  // and gives Ctrl-F1, 0x5E, and 7 means Alt and Ctrl and gives Alt-F2, 0x69: Alt wins over Ctrl,
  // Ctrl over Shift. rxvt has no parameter but changes the final byte, '^' for Ctrl and '$' for
  // Shift. For the Linux console the second '[' must not end the sequence, though it lies in the
  // range of final bytes.
  check_cases({
      {"xterm", "\x1bOP", {kF1}},
      {"xterm", "\x1bOQ", {kF2}},
      {"xterm", "\x1bOR", {kF3}},
      {"xterm", "\x1bOS", {kF4}},
      {"xterm", "\x1b[15~", {kF5}},
      {"xterm", "\x1b[17~", {kF6}},
      {"xterm", "\x1b[21~", {kF10}},
      {"xterm", "\x1b[23~", {kF11}},
      {"xterm", "\x1b[24~", {kF12}},
      {"xterm", "\x1b[1;2P", {ext(0x54)}},
      {"xterm", "\x1b[1;5P", {ext(0x5E)}},
      {"xterm", "\x1b[1;3P", {ext(0x68)}},
      {"xterm", "\x1b[1;6P", {ext(0x5E)}},   // Ctrl-Shift: the BIOS goes by Ctrl
      {"xterm", "\x1b[1;7Q", {ext(0x69)}},   // Ctrl-Alt: the BIOS goes by Alt
      {"xterm", "\x1b[1;5R", {ext(0x60)}},
      {"xterm", "\x1b[15;2~", {ext(0x58)}},
      {"xterm", "\x1b[21;5~", {ext(0x67)}},
      {"xterm", "\x1b[23;2~", {ext(0x87)}},
      {"xterm", "\x1b[24;2~", {ext(0x88)}},
      {"xterm", "\x1b[23;5~", {ext(0x89)}},
      {"xterm", "\x1b[24;5~", {ext(0x8A)}},
      {"xterm", "\x1b[23;3~", {ext(0x8B)}},
      {"xterm", "\x1b[24;3~", {ext(0x8C)}},
      {"xterm, old", "\x1bO2P", {ext(0x54)}},
      {"VTE", "\x1bOP", {kF1}},
      {"tmux", "\x1bOP", {kF1}},
      {"rxvt", "\x1b[11~", {kF1}},
      {"rxvt", "\x1b[12~", {kF2}},
      {"rxvt", "\x1b[13~", {kF3}},
      {"rxvt", "\x1b[14~", {kF4}},
      {"rxvt", "\x1b[11^", {ext(0x5E)}},
      {"rxvt", "\x1b[24$", {ext(0x88)}},
      {"PuTTY", "\x1b[11~", {kF1}},
      {"Linux console", "\x1b[[A", {kF1}},
      {"Linux console", "\x1b[[B", {kF2}},
      {"Linux console", "\x1b[[C", {kF3}},
      {"Linux console", "\x1b[[D", {kF4}},
      {"Linux console", "\x1b[[E", {kF5}},
      {"kitty", "\x1b[P", {kF1}},
      {"kitty", "\x1b[Q", {kF2}},
      {"kitty", "\x1b[13~", {kF3}},
      {"kitty", "\x1b[S", {kF4}},
      {"kitty", "\x1b[1;5P", {ext(0x5E)}},
      // F13 and up have no BIOS key.
      {"Linux console", "\x1b[25~x", {kX}},
      {"rxvt", "\x1b[34~x", {kX}},
  });
}

TEST(KeyDecoder, CursorAndEditingKeys) {
  // In 1;130D the 130 is 1 + 128 + 1, num lock and Shift, and a shifted arrow is a plain one.
  // rxvt's lower-case letters depend on the introducer: ESC O d is Ctrl-Left, but ESC [ d is a
  // shifted Left and so plain. A lone parameter before an arrow letter, as in 5D, is taken as the
  // modifier. The '$' would be an intermediate byte in other sequences, so the x after it shows
  // that it ends this one.
  check_cases({
      {"xterm", "\x1b[A", {kUp}},
      {"xterm", "\x1b[B", {kDown}},
      {"xterm", "\x1b[C", {kRight}},
      {"xterm", "\x1b[D", {kLeft}},
      {"xterm app", "\x1bOA", {kUp}},
      {"xterm app", "\x1bOB", {kDown}},
      {"xterm app", "\x1bOC", {kRight}},
      {"xterm app", "\x1bOD", {kLeft}},
      {"xterm", "\x1b[1;5D", {kCtrlLeft}},
      {"xterm", "\x1b[1;5C", {kCtrlRight}},
      {"xterm", "\x1b[1;5A", {kCtrlUp}},
      {"xterm", "\x1b[1;5B", {kCtrlDown}},
      {"xterm", "\x1b[1;5H", {kCtrlHome}},
      {"xterm", "\x1b[1;5F", {kCtrlEnd}},
      {"xterm", "\x1b[5;5~", {kCtrlPgUp}},
      {"xterm", "\x1b[6;5~", {kCtrlPgDn}},
      {"xterm", "\x1b[1;2A", {kUp}},  // the BIOS reports shifted arrows as plain ones
      {"xterm", "\x1b[1;2D", {kLeft}},
      {"xterm", "\x1b[1;3A", {ext(0x98)}},
      {"xterm", "\x1b[1;5E", {ext(0x8F)}},
      {"xterm", "\x1b[1;130D", {kLeft}},  // num lock is not a modifier
      {"xterm", "\x1b[H", {kHome}},
      {"xterm", "\x1b[F", {kEnd}},
      {"xterm app", "\x1bOH", {kHome}},
      {"xterm app", "\x1bOF", {kEnd}},
      {"xterm", "\x1b[5~", {kPgUp}},
      {"xterm", "\x1b[6~", {kPgDn}},
      {"xterm", "\x1b[2~", {kIns}},
      {"xterm", "\x1b[3~", {kDel}},
      {"xterm", "\x1b[3;5~", {ext(0x93)}},
      {"xterm", "\x1b[Z", {kShiftTab}},
      {"xterm", "\x1b[E", {kCentre}},
      {"xterm app", "\x1bOE", {kCentre}},
      {"VTE", "\x1b[1;5D", {kCtrlLeft}},
      {"VTE", "\x1bOH", {kHome}},
      {"tmux", "\x1b[1~", {kHome}},
      {"tmux", "\x1b[4~", {kEnd}},
      {"screen", "\x1b[1;5C", {kCtrlRight}},
      {"rxvt", "\x1b[7~", {kHome}},
      {"rxvt", "\x1b[8~", {kEnd}},
      {"rxvt", "\x1bOd", {kCtrlLeft}},
      {"rxvt", "\x1bOc", {kCtrlRight}},
      {"rxvt", "\x1bOa", {kCtrlUp}},
      {"rxvt", "\x1bOb", {kCtrlDown}},
      {"rxvt", "\x1b[a", {kUp}},
      {"rxvt", "\x1b[b", {kDown}},
      {"rxvt", "\x1b[c", {kRight}},
      {"rxvt", "\x1b[d", {kLeft}},
      {"rxvt", "\x1b[7^", {kCtrlHome}},
      {"rxvt", "\x1b[8^", {kCtrlEnd}},
      {"rxvt", "\x1b[5^", {kCtrlPgUp}},
      {"rxvt", "\x1b[6^", {kCtrlPgDn}},
      {"rxvt", "\x1b[3$x", {kDel, kX}},  // '$' ends rxvt's shifted keys
      {"rxvt", "\x1b[2@x", {ext(0x92), kX}},
      {"rxvt", "\x1bOu", {kCentre}},
      {"PuTTY", "\x1b[1~", {kHome}},
      {"PuTTY", "\x1b[4~", {kEnd}},
      {"PuTTY", "\x1b[G", {kCentre}},
      {"old terminals", "\x1b[5D", {kCtrlLeft}},
      {"old terminals", "\x1b[5C", {kCtrlRight}},
      {"Linux console", "\x1b[1~", {kHome}},
      {"Linux console", "\x1b[4~", {kEnd}},
      {"Linux console", "\x1b[G", {kCentre}},
      {"any", "\x1b\t", {kShiftTab}},
  });
}

TEST(KeyDecoder, ApplicationKeypad) {
  // Final bytes p to y stand for 0 to 9. The keys keep the scan codes of the keypad, so '1' is
  // 0x4F here and 0x02 when it comes as a plain byte from the top row; a program can tell the two
  // apart.
  check_cases({
      {"xterm", "\x1bOp", {{'0', 0x52}}},
      {"xterm", "\x1bOq", {{'1', 0x4F}}},
      {"xterm", "\x1bOt", {{'4', 0x4B}}},
      {"xterm", "\x1bOy", {{'9', 0x49}}},
      {"xterm", "\x1bOM", {kEnter}},
      {"xterm", "\x1bOk", {{'+', 0x4E}}},
      {"xterm", "\x1bOm", {{'-', 0x4A}}},
      {"xterm", "\x1bOj", {{'*', 0x37}}},
      {"xterm", "\x1bOo", {{'/', 0x35}}},
      {"xterm", "\x1bOn", {{'.', 0x53}}},
  });
}

TEST(KeyDecoder, PlainBytes) {
  // The scan code is that of the key on a US keyboard, so '1' and '!' share 0x02, and Ctrl-A
  // shares 0x1E with 'a'. An ESC followed by a byte that starts no sequence is settled at once as
  // the Esc key, and that byte counts for itself: ESC x is two keys, not Alt-X. In a run of ESCs
  // only the last can begin the arrow.
  check_cases({
      {"any", "\x7f", {kBackspace}},
      {"any", "\x08", {kBackspace}},
      {"any", "\r", {kEnter}},
      {"any", "\n", {kEnter}},
      {"any", "\t", {kTab}},
      {"any", "a", {{'a', 0x1E}}},
      {"any", "Q", {{'Q', 0x10}}},
      {"any", "m", {{'m', 0x32}}},
      {"any", "1", {{'1', 0x02}}},
      {"any", "0", {{'0', 0x0B}}},
      {"any", "!", {{'!', 0x02}}},
      {"any", " ", {{' ', 0x39}}},
      {"any", "~", {{'~', 0x29}}},
      {"any", "\\", {{'\\', 0x2B}}},
      {"any", "/", {{'/', 0x35}}},
      {"any", "?", {kF1}},  // for terminals that keep F1 for their own help
      {"any", "a?", {{'a', 0x1E}, kF1}},
      {"any", "\"", {{'"', 0x28}}},
      {"any", "{", {{'{', 0x1A}}},
      {"any", "=", {{'=', 0x0D}}},
      {"any", "\x01", {{1, 0x1E}}},
      {"any", "\x03", {{3, 0x2E}}},
      {"any", "\x1a", {}},  // Ctrl-Z: for the host, see below
      {"any", "\x1c", {{28, 0x2B}}},
      {"any", "\x1d", {{29, 0x1B}}},
      {"any", std::string_view("\0x", 2), {kX}},  // Ctrl-Space reports nothing
      {"any", "\x1bx", {kEsc, kX}},               // Esc typed just before a key
      {"any", "\x1b\x7f", {kEsc, kBackspace}},
      {"any", "\x1b\x1b[A", {kEsc, kUp}},
      {"any", "\x1b\x1b\x1b[A", {kEsc, kEsc, kUp}},
      {"any", "ab\x1b[Ac", {{'a', 0x1E}, {'b', 0x30}, kUp, {'c', 0x2E}}},
  });
}

TEST(KeyDecoder, Utf8) {
  // A character outside ASCII arrives as its code page 437 byte with scan code 0, for example
  // U+00E9 as 0x82. What has no such byte, or is malformed, types nothing, and the key after it
  // must survive. C0 AF and E0 80 AF would both yield 0x2F if overlong forms were accepted, and ED
  // A0 80 would be U+D800.
  check_cases({
      {"any", "\xc3\xa9", {{0x82, 0}}},          // é
      {"any", "\xc3\xbc", {{0x81, 0}}},          // ü
      {"any", "\xc2\xbd", {{0xAB, 0}}},          // ½
      {"any", "\xe2\x96\x91", {{0xB0, 0}}},      // light shade
      {"any", "\xe2\x82\xacx", {kX}},            // € has no CP437 form
      {"any", "\xf0\x9f\x98\x80x", {kX}},        // neither has an emoji
      {"any", "\xffx", {kX}},                    // not UTF-8 at all
      {"any", "\xa9x", {kX}},                    // a stray continuation byte
      {"any", "\xc3x", {kX}},                    // a lead byte cut off by a key
      {"any", "\xc0\xafx", {kX}},                // overlong '/'
      {"any", "\xe0\x80\xafx", {kX}},            // overlong
      {"any", "\xed\xa0\x80x", {kX}},            // a surrogate
      {"any", "\xc3\x1b[A", {kUp}},
  });
}

TEST(KeyDecoder, KittyKeyboardProtocol) {
  // Lock keys and Super are further bits of the modifier and must be masked out: 65 is 1 + 64,
  // caps lock alone; 133 is 1 + 128 + 4, num lock and Ctrl; 13 is 1 + 8 + 4, Super and Ctrl. Shift
  // is applied by the US layout when no other code is given, so 49;2 is '!', while 47:63 names the
  // shifted '?' itself and becomes F1. Keypad digits start at 57399, so 57404 is '5'.
  const std::vector<Case> cases{
      {"kitty", "\x1b[27u", {kEsc}},
      {"kitty", "\x1b[13u", {kEnter}},
      {"kitty", "\x1b[9u", {kTab}},
      {"kitty", "\x1b[9;2u", {kShiftTab}},
      {"kitty", "\x1b[127u", {kBackspace}},
      {"kitty", "\x1b[8u", {kBackspace}},
      {"kitty", "\x1b[99;5u", {{3, 0x2E}}},
      {"kitty", "\x1b[122;5u", {}},  // Ctrl-Z
      {"kitty", "\x1b[97;6u", {{1, 0x1E}}},
      {"kitty", "\x1b[92;5u", {{28, 0x2B}}},
      {"kitty", "\x1b[97u", {{'a', 0x1E}}},
      {"kitty", "\x1b[97;2u", {{'A', 0x1E}}},
      {"kitty", "\x1b[49;2u", {{'!', 0x02}}},
      {"kitty", "\x1b[47:63;2u", {kF1}},
      {"kitty", "\x1b[97;2;65u", {{'A', 0x1E}}},
      {"kitty", "\x1b[233u", {{0x82, 0}}},
      {"kitty", "\x1b[97;3u", {ext(0x1E)}},
      {"kitty", "\x1b[49;3u", {ext(0x78)}},
      {"kitty", "\x1b[97;65u", {{'a', 0x1E}}},  // caps lock is not a modifier
      {"kitty", "\x1b[99;133u", {{3, 0x2E}}},   // nor is num lock
      {"kitty", "\x1b[99;13u", {{3, 0x2E}}},    // nor is super
      {"kitty", "\x1b[57399u", {{'0', 0x52}}},
      {"kitty", "\x1b[57404u", {{'5', 0x4C}}},
      {"kitty", "\x1b[57408u", {{'9', 0x49}}},
      {"kitty", "\x1b[57409u", {{'.', 0x53}}},
      {"kitty", "\x1b[57410u", {{'/', 0x35}}},
      {"kitty", "\x1b[57411u", {{'*', 0x37}}},
      {"kitty", "\x1b[57412u", {{'-', 0x4A}}},
      {"kitty", "\x1b[57413u", {{'+', 0x4E}}},
      {"kitty", "\x1b[57414u", {kEnter}},
      {"kitty", "\x1b[57417u", {kLeft}},
      {"kitty", "\x1b[57418u", {kRight}},
      {"kitty", "\x1b[57419u", {kUp}},
      {"kitty", "\x1b[57420u", {kDown}},
      {"kitty", "\x1b[57421u", {kPgUp}},
      {"kitty", "\x1b[57422u", {kPgDn}},
      {"kitty", "\x1b[57423u", {kHome}},
      {"kitty", "\x1b[57424u", {kEnd}},
      {"kitty", "\x1b[57425u", {kIns}},
      {"kitty", "\x1b[57426u", {kDel}},
      {"kitty", "\x1b[57427u", {kCentre}},
      {"kitty", "\x1b[57417;5u", {kCtrlLeft}},
      {"kitty", "\x1b[1;5D", {kCtrlLeft}},
      {"kitty", "\x1b[57441;2ux", {kX}},  // Shift alone
      {"kitty", "\x1b[57376ux", {kX}},    // F13
      // Event types: a repeat is another key, a release is none.
      {"kitty", "\x1b[97;1:1u\x1b[97;1:2u\x1b[97;1:3u", {{'a', 0x1E}, {'a', 0x1E}}},
      {"kitty", "\x1b[1;1:3A\x1b[1;5:3D\x1b[5;1:3~\x1b[27;1:3u", {}},
      {"kitty", "\x1b[1;1:2A", {kUp}},
      {"kitty", "\x1b[1;5R", {}},  // a cursor position report, never F3 here
      // xterm's modifyOtherKeys names the character typed: Alt with a shifted
      // key is still Alt with that key, as the BIOS has it.
      {"xterm", "\x1b[33;4u", {ext(0x78)}},   // Alt-! is Alt-1
      {"xterm", "\x1b[64;4u", {ext(0x79)}},   // Alt-@ is Alt-2, not Ctrl-2
      {"xterm", "\x1b[95;4u", {ext(0x82)}},   // Alt-_ is Alt--
      {"xterm", "\x1b[126;4u", {ext(0x29)}},  // Alt-~ is Alt-`
  };
  // The mode matters for the same bytes: 1;5R is Ctrl-F3 in the function key cases, where the
  // protocol is off, and no key here.
  check_cases(cases, /*kitty=*/true);
}

// Where the terminal said it reports event types (flags 27 in effect), a
// press types its key and holds it: the terminal's repeats type nothing,
// the player's typematic repeats it until it comes up, whatever modifiers
// the release carries.
TEST(KeyDecoder, KittyKeyEventsRepeatHeldKeysByTheTypematic) {
  constexpr int64_t kDelayUs = 250'000;
  constexpr int64_t kPeriodUs = 50'000;
  // The release of 'A' carries no Shift, as when Shift comes up first. The held key must therefore
  // be matched by its key code, not by the character it typed.
  const struct {
    const char* form;
    std::string_view press, repeat, release;
    BiosKey key;
  } cases[] = {
      {"CSI u", "\x1b[97u", "\x1b[97;1:2u", "\x1b[97;1:3u", {'a', 0x1E}},
      {"CSI u with text", "\x1b[97;2;65u", "\x1b[97;2:2;65u", "\x1b[97;1:3u", {'A', 0x1E}},
      {"CSI u, a key of the keypad", "\x1b[57417u", "\x1b[57417;1:2u", "\x1b[57417;1:3u", kLeft},
      {"CSI u, Enter", "\x1b[13u", "\x1b[13;1:2u", "\x1b[13;1:3u", kEnter},
      {"CSI letter", "\x1b[D", "\x1b[1;1:2D", "\x1b[1;1:3D", kLeft},
      {"CSI letter with Ctrl", "\x1b[1;5D", "\x1b[1;5:2D", "\x1b[1;5:3D", kCtrlLeft},
      {"CSI letter, F1", "\x1b[P", "\x1b[1;1:2P", "\x1b[1;1:3P", kF1},
      {"CSI ~", "\x1b[6~", "\x1b[6;1:2~", "\x1b[6;1:3~", kPgDn},
      {"SS3", "\x1bOB", "\x1b[1;1:2B", "\x1b[1;1:3B", kDown},
      {"? is F1 in its repeats too", "\x1b[47;2;63u", "\x1b[47;2:2;63u", "\x1b[47;1:3u", kF1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    KeyDecoder d;
    d.set_kitty_protocol(true);
    d.set_repeat_timing(kDelayUs, kPeriodUs);
    Keys keys;
    // The flags are bits: 27 is 1 + 2 + 8 + 16, and the 2 stands for event types. Only this
    // answer, not the request, turns key_events() on.
    d.feed("\x1b[?27u", 0, keys);
    ASSERT_TRUE(d.key_events());
    d.feed(c.press, 1'000, keys);
    EXPECT_EQ(show(keys), show({c.key}));
    d.feed(c.repeat, 200'000, keys);
    // The press came at 1,000, so the first repeat is due at 1,000 + 250,000 = 251,000. One
    // microsecond earlier repeat() types nothing and returns that time, for the caller to wait
    // for.
    EXPECT_EQ(d.repeat(250'999, keys), 251'000);
    EXPECT_EQ(show(keys), show({c.key})) << "the terminal's repeat or an early one typed";
    // At the due time itself it types one key and returns the next time, one period of 50,000
    // later.
    EXPECT_EQ(d.repeat(251'000, keys), 301'000);
    EXPECT_EQ(d.repeat(301'000, keys), 351'000);
    EXPECT_EQ(show(keys), show({c.key, c.key, c.key}));
    // A busy program gets one repeat, not the ones it missed.
    d.repeat(900'000, keys);
    EXPECT_EQ(show(keys), show({c.key, c.key, c.key, c.key}));
    d.feed("\x1b[98;1:3u", 910'000, keys);  // another key's release
    // The release of b, which is not the held key, must leave the hold alone. This call may type a
    // repeat of its own; the clear() that follows discards it, so that the last check sees only
    // what comes after the release.
    EXPECT_NE(d.repeat(950'000, keys), pc::kNoDeadline);
    keys.clear();
    d.feed(c.release, 960'000, keys);
    // Long after any due time, so a hold that outlived its release would certainly type.
    EXPECT_EQ(d.repeat(2'000'000, keys), pc::kNoDeadline);
    EXPECT_EQ(show(keys), show({}));
  }
}

TEST(KeyDecoder, KittyHeldKeyEndsAtANewKeyOrTheFocusGoingAndNeverRepeatsWithoutReleases) {
  const Keys a{{'a', 0x1E}};
  const Keys b{{'b', 0x30}};
  {
    SCOPED_TRACE("the last key pressed repeats; a modifier alone changes nothing");
    KeyDecoder d;
    d.set_kitty_protocol(true);
    Keys keys;
    // Pressing b takes the hold over from a. The last sequence is a Shift key by itself: it types
    // nothing and must not end the hold of b.
    d.feed("\x1b[?27u\x1b[97u\x1b[98u\x1b[57441;2u", 0, keys);
    EXPECT_EQ(show(keys), show({a[0], b[0]}));
    keys.clear();
    // The release carries Shift although the press did not, and still ends the hold. There is one
    // held key, not a stack, so a does not come back.
    d.feed("\x1b[98;2:3u", 100'000, keys);
    EXPECT_EQ(d.repeat(2'000'000, keys), pc::kNoDeadline) << "a, pressed first, does not start again";
  }
  {
    SCOPED_TRACE("focus out");
    KeyDecoder d;
    d.set_kitty_protocol(true);
    Keys keys;
    // ESC [ O reports that the window lost the focus. A release that happens afterwards goes
    // elsewhere, so waiting for it would repeat the key for ever.
    d.feed("\x1b[?27u\x1b[97u\x1b[O", 0, keys);
    EXPECT_EQ(d.repeat(2'000'000, keys), pc::kNoDeadline);
    EXPECT_EQ(show(keys), show(a));
  }
  {
    SCOPED_TRACE("the host lets go");
    KeyDecoder d;
    d.set_kitty_protocol(true);
    Keys keys;
    d.feed("\x1b[?27u\x1b[97u", 0, keys);
    // The same end of the hold, asked for by the caller instead of the terminal.
    d.release_keys();
    EXPECT_EQ(d.repeat(2'000'000, keys), pc::kNoDeadline);
  }
  // Three ways of having no promise of releases: 25 is 27 without the 2 for event types, an empty
  // answer, and the right flags while the protocol is off.
  const struct {
    const char* terminal;
    bool kitty;
    std::string_view flags;
  } silent[] = {
      {"flags without event types", true, "\x1b[?25u"},
      {"no answer to the flags", true, ""},
      {"no kitty protocol", false, "\x1b[?27u"},
  };
  for (const auto& c : silent) {
    SCOPED_TRACE(c.terminal);
    KeyDecoder d;
    d.set_kitty_protocol(c.kitty);
    Keys keys;
    d.feed(c.flags, 0, keys);
    // Here the terminal's own repeat has to type, since the decoder's typematic stays off;
    // otherwise a held key would type once and stop.
    d.feed("\x1b[97u\x1b[97;1:2u", 1'000, keys);
    EXPECT_FALSE(d.key_events());
    EXPECT_EQ(d.repeat(2'000'000, keys), pc::kNoDeadline) << "no release may ever come";
    EXPECT_EQ(show(keys), show({a[0], a[0]})) << "the terminal repeats";
  }
}

TEST(KeyDecoder, SequencesThatAreNoKeysAreSwallowedWhole) {
  // The X10 mouse report has three raw bytes after the M, which may have any value, so they must
  // be counted and not parsed. The paste marks go but the pasted text stays as keys. 24;80R is a
  // position report, while 1;5R without the protocol is a key. A control byte inside a sequence
  // drops it and counts for itself, and an ESC starts the next one.
  check_cases({
      {"SGR mouse", "\x1b[<0;10;5Mx", {kX}},
      {"SGR mouse", "\x1b[<0;10;5mx", {kX}},
      {"X10 mouse", "\x1b[M #!x", {kX}},
      {"X10 mouse", "\x1b[M\x60\xff\xffx", {kX}},
      {"focus", "\x1b[Ix\x1b[Ox", {kX, kX}},
      {"paste", "\x1b[200~x\x1b[201~", {kX}},
      {"secondary DA", "\x1b[>41;380;0cx", {kX}},
      {"cursor position", "\x1b[24;80Rx", {kX}},
      {"unknown CSI", "\x1b[1;2;3;4;5;6;7;8zx", {kX}},
      {"unknown CSI", "\x1b[99~x", {kX}},
      {"CSI with intermediates", "\x1b[1 qx", {kX}},
      {"unknown SS3", "\x1bOzx", {kX}},
      {"CSI cut off", "\x1b[1;\x03", {{3, 0x2E}}},
      {"CSI cut off", "\x1b[1;\x1b[Bx", {kDown, kX}},
  });
  // Strings come only as answers to our questions, and only while those
  // are due (see below).
  check_cases(
      {
          {"OSC, BEL", "\x1b]11;rgb:0000/0000/0000\x07x", {kX}},
          {"OSC, ST", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\x", {kX}},
          {"DCS", "\x1bP>|xterm(390)\x1b\\x", {kX}},
          {"DCS", "\x1bP1$r0;1m\x1b\\x", {kX}},
          {"APC", "\x1b_Gi=1;OK\x1b\\x", {kX}},
          {"OSC cut off by a key", "\x1b]11;rgb\x1b[Ax", {kUp, kX}},
      },
      false, true);
}

// Esc then P (or ] or _), typed quickly, is the start of a terminal string
// only while answers are due; otherwise it is Esc and the key.
TEST(KeyDecoder, EscThenPIsTwoKeysWhenNoAnswerIsDue) {
  check_cases({
      {"Esc, Shift-P", "\x1bPx", {kEsc, {'P', 0x19}, kX}},
      {"Esc, ]", "\x1b]x", {kEsc, {']', 0x1B}, kX}},
      {"Esc, _", "\x1b_x", {kEsc, {'_', 0x0C}, kX}},
      {"Esc, P, then a string's end", "\x1bP\x1b\\x", {kEsc, {'P', 0x19}, kEsc, {'\\', 0x2B}, kX}},
  });
}

// Raw mode takes Ctrl-Z and Ctrl-C from the terminal's driver; the host
// learns of them.  Ctrl-C stays a key, Ctrl-Z is none.
TEST(KeyDecoder, CtrlZAndCtrlCAreNotedForTheHost) {
  // 122;5u is Ctrl-Z, but in 122;7u the 7 is 1 + 2 + 4, Alt and Ctrl, which must not suspend. The
  // protocol is not switched on here: these forms are understood either way.
  const struct {
    std::string_view bytes;
    bool suspend;
    bool interrupt;
  } cases[] = {
      {"\x1a", true, false},  {"\x1b[122;5u", true, false}, {"\x1b[122;7u", false, false},
      {"\x03", false, true},  {"\x1b[99;5u", false, true},  {"\x1b[99;1u", false, false},
      {"\x1c", false, false}, {"z", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(printable(c.bytes));
    KeyDecoder d;
    Keys keys;
    d.feed(c.bytes, 0, keys);
    EXPECT_EQ(d.take_suspend(), c.suspend);
    EXPECT_EQ(d.take_interrupt(), c.interrupt);
    // Reading the note clears it. Otherwise the host would act on one Ctrl-Z each time it asks.
    EXPECT_FALSE(d.take_suspend()) << "taken once";
    EXPECT_FALSE(d.take_interrupt()) << "taken once";
  }
}

TEST(KeyDecoder, OverLongSequenceIsDropped) {
  // Being too long must not end the sequence early: the rest of the digits and the final A have to
  // be swallowed as well, or they would be typed.
  const std::string seq = "\x1b[" + std::string(200, '1') + "Ax";
  check_cases({{"any", seq, {kX}}});
  // A hundred empty parameters come before a valid key code. The code must not be picked up from
  // the end as if it were the first parameter.
  const std::string csi_u = "\x1b[" + std::string(100, ';') + "97ux";
  check_cases({{"any", csi_u, {kX}}});
}

TEST(KeyDecoder, TerminalAnswersAreReportsNotKeys) {
  KeyDecoder d;
  Keys keys;
  EXPECT_FALSE(d.reports().primary_da);
  EXPECT_FALSE(d.reports().kitty_keyboard);
  // -1 means that no answer has come, which differs from the 0 of a terminal that answers but does
  // not know the mode.
  EXPECT_EQ(d.reports().sync_mode, -1);

  // The second read ends inside the number 2026. The digits seen so far have to be kept, or the
  // next read would begin with 26 as typed keys.
  d.feed("a\x1b[?2027;1$y\x1b[?20", 0, keys);  // another mode's answer changes nothing
  EXPECT_EQ(d.reports().sync_mode, -1);
  d.feed("26;2$y\x1b[?1u", 100, keys);
  EXPECT_EQ(d.reports().sync_mode, 2);
  // The flags in the answer don't matter for this one: that the terminal answers at all shows that
  // it knows the protocol.
  EXPECT_TRUE(d.reports().kitty_keyboard);
  EXPECT_FALSE(d.reports().primary_da);
  d.feed("\x1b[?62;22;52cb", 200, keys);
  EXPECT_TRUE(d.reports().primary_da);
  EXPECT_EQ(show(keys), show({{'a', 0x1E}, {'b', 0x30}}));

  KeyDecoder none;
  none.feed("\x1b[?2026;0$y", 0, keys);
  EXPECT_EQ(none.reports().sync_mode, 0);
  EXPECT_FALSE(none.reports().primary_da);
}

TEST(KeyDecoder, ColourAnswersAreKeptForTheProbe) {
  // da_class is the first number of the primary answer, so tmux's secondary answer, the 84, must
  // not get into it. An SGR state is kept without its final m, and only from an accepted reply,
  // 1$r. The name with a control byte is written as two literals because a hex escape takes all
  // the hex digits that follow, and cd would become part of it.
  const struct {
    const char* name;
    std::string_view bytes;
    int da_class;
    const char* version;
    std::vector<std::string> sgr;
  } cases[] = {
      {"xterm",
       "\x1bP>|XTerm(379)\x1b\\\x1bP1$r0;38:2::1:2:3m\x1b\\\x1bP1$r0;38:5:201m\x1b\\\x1b[?64;1;2c",
       64,
       "XTerm(379)",
       {"0;38:2::1:2:3", "0;38:5:201"}},
      {"tmux", "\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c\x1b[?1;2c", 1, "tmux 3.3a", {}},
      {"the Linux console", "\x1b[?6c", 6, "", {}},
      {"urxvt ends a string with ESC alone", "\x1bP>|rxvt\x1b\x1b[?1;2c", 1, "rxvt", {}},
      {"a refused DECRQSS", "\x1bP0$r\x1b\\\x1b[?62c", 62, "", {}},
      {"DECRQSS of another setting", "\x1bP1$r2 q\x1b\\\x1b[?62c", 62, "", {}},
      {"control bytes in a name",
       "\x1bP>|ab\x07"
       "cd\x1b\\\x1b[?62c",
       62,
       "",
       {}},
      {"an OSC is no DCS", "\x1b]>|XTerm(1)\x1b\\\x1b[?62c", 62, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The answers must be put together alike whether they come in one read or many, so each case
    // runs both ways.
    for (const bool byte_by_byte : {false, true}) {
      KeyDecoder d;
      d.set_answers_due(true);
      Keys keys;
      if (byte_by_byte) {
        for (size_t i = 0; i < c.bytes.size(); ++i)
          d.feed(c.bytes.substr(i, 1), static_cast<int64_t>(i), keys);
      } else {
        d.feed(c.bytes, 0, keys);
      }
      // The x shows that the last answer has ended: an unfinished one would swallow it.
      d.feed("x", 100, keys);
      EXPECT_EQ(show(keys), show({kX})) << "answers are no keys";
      EXPECT_TRUE(d.reports().primary_da);
      EXPECT_EQ(d.reports().primary_da_class, c.da_class);
      EXPECT_EQ(d.reports().version, c.version);
      EXPECT_EQ(d.reports().sgr_states, c.sgr);
    }
  }
  // The colours, as xterm (BEL), urxvt (BEL, or a bare ESC) and others (ST)
  // answer; anything but a colour is not kept, since it goes back at the exit.
  KeyDecoder colours;
  colours.set_answers_due(true);
  Keys none;
  // Kept are entries 0, 3 and 15. Refused are a value with zz for digits, a question mark, the
  // index 16 just past the palette, an index that is no number, the # form, a string with two
  // entries at once, and OSC 10, which is no palette entry. The one for entry 3 ends in a bare
  // ESC, directly followed by the ESC of the next string.
  colours.feed(
      "\x1b]4;0;rgb:0000/0000/0000\x07\x1b]4;3;rgb:cdcd/cdcd/0000\x1b\x1b]4;15;rgb:ff/ff/ff\x1b\\"
      "\x1b]4;4;rgb:00/00/zz\x07\x1b]4;5;?\x07\x1b]4;16;rgb:00/00/00\x07\x1b]4;x;rgb:1/1/1\x07"
      "\x1b]4;6;#00cdcd\x07\x1b]4;7;rgb:e5e5/e5e5/e5e5;8;rgb:7f/7f/7f\x07\x1b]10;rgb:ffff/ffff/ffff\x07",
      0, none);
  std::array<std::string, 16> expected{};
  expected[0] = "rgb:0000/0000/0000";
  expected[3] = "rgb:cdcd/cdcd/0000";
  // The text is kept as it came: two digits for each colour are not widened to four.
  expected[15] = "rgb:ff/ff/ff";
  EXPECT_EQ(colours.reports().colours, expected);
  EXPECT_EQ(show(none), "(none)");
  // A string longer than any answer is dropped whole, and nothing of it leaks.
  KeyDecoder d;
  d.set_answers_due(true);
  Keys keys;
  // An over-long name is not cut to fit but left out, so the version stays empty, and the x after
  // the terminator is a key again.
  d.feed("\x1bP>|" + std::string(500, 'v') + "\x1b\\x", 0, keys);
  EXPECT_EQ(d.reports().version, "");
  EXPECT_EQ(show(keys), show({kX}));
}

// Each test gets its own decoder and key list. Time is passed in as an argument, so deadlines are
// tested to the microsecond without waiting.
class KeyDecoderTimeout : public ::testing::Test {
 protected:
  static constexpr int64_t kT0 = 5'000'000;
  static constexpr int64_t kTimeout = KeyDecoder::kEscTimeoutUs;
  KeyDecoder d;
  Keys keys;
};

TEST_F(KeyDecoderTimeout, LoneEscIsEscOnceTheDeadlinePasses) {
  EXPECT_EQ(d.deadline_us(), pc::kNoDeadline);
  d.feed("\x1b", kT0, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(d.deadline_us(), kT0 + kTimeout);
  // One microsecond early nothing may happen, and the deadline stays as it was. At the deadline
  // itself the ESC is settled, so the limit is inclusive.
  d.expire(kT0 + kTimeout - 1, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(d.deadline_us(), kT0 + kTimeout);
  d.expire(kT0 + kTimeout, keys);
  EXPECT_EQ(show(keys), show({kEsc}));
  EXPECT_EQ(d.deadline_us(), pc::kNoDeadline);
  d.expire(kT0 + 2 * kTimeout, keys);  // nothing more to resolve
  EXPECT_EQ(keys.size(), 1u);
}

TEST_F(KeyDecoderTimeout, SequenceSplitAcrossReadsWithinTheTimeoutDecodesWhole) {
  d.feed("\x1b", kT0, keys);
  d.feed("[", kT0 + 10'000, keys);
  EXPECT_TRUE(keys.empty());
  // The '[' does not extend the wait. Otherwise a slow trickle of bytes could hold the Esc back
  // well beyond the timeout.
  EXPECT_EQ(d.deadline_us(), kT0 + kTimeout);  // counted from the ESC
  d.feed("A", kT0 + 20'000, keys);
  EXPECT_EQ(show(keys), show({kUp}));
  EXPECT_EQ(d.deadline_us(), pc::kNoDeadline);

  d.feed("\x1b[1;", kT0 + 100'000, keys);
  d.feed("5D", kT0 + 110'000, keys);
  EXPECT_EQ(show(keys), show({kUp, kCtrlLeft}));
}

// An arrow over a slow link: its ESC became the Esc key, and the rest that
// comes late is swallowed, not taken for the keys '[' and 'B'.  Only well
// after the Esc is a '[' a key of its own again.
TEST_F(KeyDecoderTimeout, TheLateTailOfASequenceIsSwallowed) {
  // The two limits are tested exactly. A tail at kTimeout is already late, so the Esc is typed and
  // the tail swallowed; at kTimeout + kLateTailUs the swallowing is over and '[' and 'A' are keys.
  // On a remote link 150 ms is still in time. In the last case the x shows that the Esc was a real
  // one, so the '[' after it is a key.
  const struct {
    const char* name;
    bool remote;
    int64_t tail_after_us;
    const char* tail;
    Keys expected;
  } cases[] = {
      {"local, in time", false, 10'000, "[B", {kDown}},
      {"local, late", false, kTimeout, "[Bx", {kEsc, kX}},
      {"local, F1 late", false, 100'000, "OPx", {kEsc, kX}},
      {"local, long after", false, kTimeout + KeyDecoder::kLateTailUs, "[A", {kEsc, {'[', 0x1A}, {'A', 0x1E}}},
      {"over ssh, 150 ms apart", true, 150'000, "[B", {kDown}},
      {"over ssh, later still", true, KeyDecoder::kRemoteEscTimeoutUs, "[Bx", {kEsc, kX}},
      {"a key after the Esc", false, 100'000, "x[", {kEsc, kX, {'[', 0x1A}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder dec;
    dec.set_remote_link(c.remote);
    Keys out;
    dec.feed("\x1b", kT0, out);
    // The front end did not call expire(): feed() resolves an overdue ESC first.
    dec.feed(c.tail, kT0 + c.tail_after_us, out);
    // Ten seconds later nothing can still be held back, so the list compared is final.
    dec.expire(kT0 + 10'000'000, out);
    EXPECT_EQ(show(out), show(c.expected));
  }
}

TEST_F(KeyDecoderTimeout, IncompleteSequencesAreSwallowedAtTheDeadline) {
  // A string (an answer) has a longer deadline than a key's sequence.
  const int64_t string_timeout = KeyDecoder::kStringTimeoutUs;
  // The last string part ends in an ESC that may begin its terminator. It still belongs to the
  // string and has the string's deadline, not that of a lone Esc key.
  for (const auto& [part, timeout] : {std::pair<std::string_view, int64_t>{"\x1b[", kTimeout},
                                      {"\x1bO", kTimeout},
                                      {"\x1b[1;5", kTimeout},
                                      {"\x1b[[", kTimeout},
                                      {"\x1b]11;rgb:", string_timeout},
                                      {"\x1bP>|", string_timeout},
                                      {"\x1b]0;x\x1b", string_timeout},
                                      {"\x1b[M!", kTimeout},
                                      {"\xc3", kTimeout},
                                      {"\xe2\x96", kTimeout}}) {
    SCOPED_TRACE(printable(part));
    KeyDecoder dec;
    dec.set_answers_due(true);
    Keys out;
    dec.feed(part, kT0, out);
    // Once a second byte has shown that this is a sequence, its ESC is no longer the Esc key: none
    // is typed, neither now nor at the deadline.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(dec.deadline_us(), kT0 + timeout);
    dec.expire(kT0 + timeout, out);
    EXPECT_EQ(dec.deadline_us(), pc::kNoDeadline);
    // Just one microsecond after the deadline the x must count: dropping the part must not leave
    // the decoder swallowing.
    dec.feed("x", kT0 + timeout + 1, out);
    EXPECT_EQ(show(out), show({kX}));
  }
}

// An answer whose bytes come far apart (a slow terminal, ssh) stays an
// answer, its tail no keys: 'c', 'a', 'e' of "rgb:cdcd/..." would be the
// main menu's letters.  Bounded: a string that never ends, or one longer than
// any answer, is dropped, and the keys after it count.
TEST_F(KeyDecoderTimeout, AnAnswerSplitAcrossReadsStaysAnAnswer) {
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "over ssh" : "local");
    KeyDecoder dec;
    dec.set_remote_link(remote);
    dec.set_answers_due(true);
    Keys out;
    // The gap is 100 ms longer than the timeout for a key's sequence on this link, so the answer
    // survives only if strings follow their own, longer deadline.
    const int64_t gap = (remote ? KeyDecoder::kRemoteEscTimeoutUs : kTimeout) + 100'000;
    dec.feed("\x1b]4;1;rgb:", kT0, out);
    dec.expire(kT0 + gap, out);  // the host's wait ends at the deadline
    dec.feed("cdcd/00", kT0 + gap, out);
    dec.expire(kT0 + 2 * gap, out);
    dec.feed("00/0000\x07x", kT0 + 2 * gap, out);
    EXPECT_EQ(show(out), show({kX}));
    // The colour is whole, so the three reads were joined and not merely swallowed.
    EXPECT_EQ(dec.reports().colours[1], "rgb:cdcd/0000/0000");
  }
  KeyDecoder endless;
  endless.set_answers_due(true);
  Keys out;
  endless.feed("\x1b]4;1;rgb:cd", kT0, out);
  // No terminator comes, so the deadline alone ends the string. The letters that follow are then
  // real keys, with their scan codes.
  endless.expire(kT0 + KeyDecoder::kStringTimeoutUs, out);
  endless.feed("cae", kT0 + KeyDecoder::kStringTimeoutUs, out);
  EXPECT_EQ(show(out), show({BiosKey{'c', 0x2E}, BiosKey{'a', 0x1E}, BiosKey{'e', 0x12}}));

  KeyDecoder long_one;
  long_one.set_answers_due(true);
  Keys after;
  // Again without a terminator, and in a single read, so no time passes: only the limit on bytes
  // can end this string. The x that follows must be typed.
  long_one.feed("\x1b]" + std::string(KeyDecoder::kMaxStringTotalBytes, 'v') + "x", kT0, after);
  EXPECT_EQ(show(after), show({kX}));
}

TEST_F(KeyDecoderTimeout, SplitUtf8DecodesWhole) {
  d.feed("\xe2", kT0, keys);
  d.feed("\x96", kT0 + 1'000, keys);
  // Two of the three bytes of U+2591 are held back without a sign. The third completes it and
  // gives the single key 0xB0.
  EXPECT_TRUE(keys.empty());
  d.feed("\x91", kT0 + 2'000, keys);
  EXPECT_EQ(show(keys), show({{0xB0, 0}}));
}

TEST_F(KeyDecoderTimeout, EscEscHoldsTheSecondOne) {
  d.feed("\x1b", kT0, keys);
  d.feed("\x1b", kT0 + 20'000, keys);
  EXPECT_EQ(show(keys), show({kEsc}));
  // The second ESC settles the first at once, since no sequence begins with two, and then starts a
  // wait of its own, counted from its own arrival.
  EXPECT_EQ(d.deadline_us(), kT0 + 20'000 + kTimeout);
  d.expire(kT0 + 20'000 + kTimeout, keys);
  EXPECT_EQ(show(keys), show({kEsc, kEsc}));
}

TEST_F(KeyDecoderTimeout, KittyModeStillTakesALoneEscAsEsc) {
  d.set_kitty_protocol(true);
  d.feed("\x1b", kT0, keys);
  EXPECT_TRUE(keys.empty());
  // Even with the protocol on, where Esc normally comes as 27u, a bare ESC waits for its deadline
  // and is then the key, so a terminal that ignored the request keeps a working Esc.
  d.expire(d.deadline_us(), keys);
  EXPECT_EQ(show(keys), show({kEsc}));
}

}  // namespace
}  // namespace fw::term
