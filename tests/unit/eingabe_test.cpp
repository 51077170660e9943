// SPDX-License-Identifier: GPL-2.0-or-later
// The line input: the offered name, typing, Backspace, help, what reaches
// the caller's buffer and in what state the console is left.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/emulator.h"
#include "ui/console.h"
#include "ui/key.h"

namespace fw {
namespace {

using test::Emulator;

// Calls eingabe with a guarded name buffer and queued keys, at a fixed field on an emulated
// screen. run() lets the entry finish and returns its result, 1 for Enter and 27 for Esc;
// run_until_waiting() stops it in the middle so that the screen and cursor can be read. The entry
// has two phases, which the cases take in turn: a suggestion that Enter accepts unchanged, and
// typing, which begins with another key or at once if the name starts with a dot or a blank. Many
// cases therefore use a fresh Emulator and Name for the screen and another pair for the result.
constexpr int kSpalte = 34;
constexpr int kZeile = 14;
constexpr int kFieldAttr = 62;

// A caller's name buffer, with bytes behind the name that the entry must
// never touch.
struct Name {
  // The text, its NUL and then '#' up to the end. The name must be at most 23 characters long, or
  // its NUL would fall outside the array.
  std::array<char, 24> bytes{};
  explicit Name(std::string_view s) {
    bytes.fill('#');
    s.copy(bytes.data(), s.size());
    bytes[s.size()] = '\0';
  }
  // The buffer as it should be after the entry wrote `stored` into its head.
  std::string with_head(const std::string& stored) const {
    // The total length stays 24, since exactly as many bytes are replaced as are put in. Writing X
    // and eleven blanks over FALLWERK.TIL leaves its NUL at index 12 and the '#' bytes behind it
    // in the expected value.
    std::string all(bytes.data(), bytes.size());
    return all.replace(0, stored.size(), stored);
  }
  std::string all() const { return std::string(bytes.data(), bytes.size()); }
};

// Builds the expected buffer contents. Blanks follow a name that was typed straight through, NULs
// one that went through Backspace; a text longer than n would be cut to n.
std::string pad(std::string_view s, char fill, size_t n) {
  std::string out(s);
  out.resize(n, fill);
  return out;
}

// Every cell different, so a stray write shows.
void paint_background(Emulator& e) {
  for (int i = 0; i < 2000; ++i) {
    // Rows are 80 cells long and 80 % 26 = 2, so the cell below holds a letter two further on.
    // Text shifted by a row or a column is therefore noticed.
    e.machine.page(0)[i * 2] = static_cast<uint8_t>('a' + i % 26);
    e.machine.page(0)[i * 2 + 1] = static_cast<uint8_t>(0x17 + i % 5);
  }
}

// The same pattern for a position counted from 1. The first field cell (34, 14) has index 13 * 80
// + 33 = 1073, and 1073 % 26 = 7 gives 'h'.
uint8_t background_ch(int x, int y) { return static_cast<uint8_t>('a' + ((y - 1) * 80 + x - 1) % 26); }
uint8_t background_attr(int x, int y) { return static_cast<uint8_t>(0x17 + ((y - 1) * 80 + x - 1) % 5); }

void queue(Emulator& e, const std::vector<int>& keys) {
  for (int k : keys) e.host.key(k);
}

int run(Emulator& e, Name& nam, int laenge, const std::vector<int>& keys, char hilfe = 16) {
  queue(e, keys);
  // This stays -1 if eingabe does not return, which no expected result equals.
  int result = -1;
  e.call([&] { result = eingabe(kSpalte, kZeile, laenge, nam.bytes.data(), hilfe); });
  // Keys left over would mean that the entry ended earlier than the case intends, for instance on
  // an Enter that should have been ignored.
  EXPECT_EQ(e.host.keys_left(), 0u);
  return result;
}

// For looking at the field between two keys. The entry has not returned at that point, so the
// buffer is not examined after this call.
void run_until_waiting(Emulator& e, Name& nam, int laenge, const std::vector<int>& keys, char hilfe = 16) {
  queue(e, keys);
  e.call_until_waiting([&] { eingabe(kSpalte, kZeile, laenge, nam.bytes.data(), hilfe); });
}

// What the callers rely on to put the console back themselves.
void expect_console_left_at_field(Emulator& e, int spalte = kSpalte, int zeile = kZeile) {
  const pc::ConsoleState& w = e.machine.console();
  // The window still begins at the field and reaches to the corner of the screen, so a caller that
  // writes by window coordinates has to set its own window first.
  EXPECT_EQ(w.left, spalte);
  EXPECT_EQ(w.top, zeile);
  EXPECT_EQ(w.right, 80);
  EXPECT_EQ(w.bottom, 25);
  EXPECT_EQ(w.attr, kFieldAttr);
  EXPECT_EQ(e.machine.cursor().shape, pc::CursorShape::solid);
}

// Field position p (1-based) as an absolute column.
int column(int p) { return kSpalte + p - 1; }

// The cursor goes behind the first word, but Enter takes the whole name: AB CD puts it on position
// 3 and the buffer keeps all five characters. A name longer than the field is shown cut, not
// shortened in the buffer.
TEST(EingabeSuggestion, IsShownWithTheCursorBehindTheFirstWordAndEnterTakesItAsItIs) {
  struct Case {
    std::string nam;
    int laenge;
    std::string shown;
    int cursor;  // field position
  };
  const Case cases[] = {
      {"FALLWERK.TIL", 12, "FALLWERK.TIL", 13},  // no blank: behind the text
      {"AB CD", 10, "AB CD     ", 3},
      {"ABC", 10, "ABC       ", 4},  // the NUL behind the name ends the word
      {"A", 10, "A         ", 2},
      {"", 10, "          ", 1},  // empty: the first cell
      {"TOOLONGNAME", 8, "TOOLONGN", 9},
      {"A\377B", 10, "A\377B       ", 4},  // a typed blank belongs to the word
      {"AB  ", 4, "AB  ", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("nam \"" + c.nam + "\", laenge " + std::to_string(c.laenge));
    {
      Emulator e;
      Name nam(c.nam);
      run_until_waiting(e, nam, c.laenge, {});
      EXPECT_EQ(e.text(kSpalte, kZeile, c.laenge), c.shown);
      for (int p = 1; p <= c.laenge; ++p) EXPECT_EQ(e.attr(column(p), kZeile), kFieldAttr) << p;
      EXPECT_EQ(e.machine.cursor().x, column(c.cursor));
      EXPECT_EQ(e.machine.cursor().y, kZeile);
      EXPECT_EQ(e.machine.cursor().shape, pc::CursorShape::solid);
    }
    Emulator e;
    Name nam(c.nam);
    const std::string before = nam.all();
    EXPECT_EQ(run(e, nam, c.laenge, {kKeyEnter}), 1);
    EXPECT_EQ(nam.all(), before);
  }
}

// The first key both clears the suggestion and counts as input if it can be typed. Keys that
// cannot be typed leave an empty field, on which Enter is ignored; those cases need an Esc to end
// and so return 27.
TEST(EingabeSuggestion, AnyOtherFirstKeyReplacesTheWholeSuggestion) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int result;
    std::optional<std::string> stored;  // the first 12 bytes; none: nam untouched
  };
  const Case cases[] = {
      {"a letter", {'x', kKeyEnter}, 1, pad("X", ' ', 12)},
      {"a digit", {'7', '1', kKeyEnter}, 1, pad("71", ' ', 12)},
      {"a blank", {' ', kKeyEnter}, 1, pad("\377", ' ', 12)},
      {"an arrow, then typing", {kKeyRight, 'A', 'B', kKeyEnter}, 1, pad("AB", ' ', 12)},
      {"Backspace, then typing", {kKeyBackspace, 'A', kKeyEnter}, 1, pad("A", ' ', 12)},
      {"an arrow leaves an empty field behind", {kKeyLeft, kKeyEnter, kKeyEsc}, 27, std::nullopt},
      {"a full stop too", {'.', kKeyEnter, kKeyEsc}, 27, std::nullopt},
      {"Esc at once", {kKeyEsc}, 27, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Emulator e;
    Name nam("FALLWERK.TIL");
    // Worked out before the run, because the entry writes into the same nam.
    const std::string expected = c.stored ? nam.with_head(*c.stored) : nam.all();
    EXPECT_EQ(run(e, nam, 12, c.keys), c.result);
    EXPECT_EQ(nam.all(), expected);
  }
}

// Looks at the field right after the first key, before anything is typed: twelve blanks in the
// field's colour and the cursor back on the first cell.
TEST(EingabeSuggestion, AnArrowOrBackspaceAsFirstKeyOnlyClearsTheField) {
  for (int first : {int{kKeyLeft}, int{kKeyDown}, int{kKeyBackspace}, int{kKeyDel}}) {
    SCOPED_TRACE(first);
    Emulator e;
    Name nam("FALLWERK.TIL");
    run_until_waiting(e, nam, 12, {first});
    EXPECT_EQ(e.text(kSpalte, kZeile, 12), std::string(12, ' '));
    for (int p = 1; p <= 12; ++p) EXPECT_EQ(e.attr(column(p), kZeile), kFieldAttr) << p;
    EXPECT_EQ(e.machine.cursor().x, column(1));
    EXPECT_EQ(e.machine.cursor().shape, pc::CursorShape::solid);
  }
}

// Such a name counts as none: the field starts empty and typing begins at once. Other cases use
// "." as the short way to an empty field.
TEST(EingabeTyping, NameBeginningWithADotOrABlankIsNotOffered) {
  for (const char* offered : {"..........", ".TIL", " ABC", "          "}) {
    SCOPED_TRACE(offered);
    {
      Emulator e;
      Name nam(offered);
      run_until_waiting(e, nam, 10, {});
      EXPECT_EQ(e.text(kSpalte, kZeile, 10), std::string(10, ' '));
      EXPECT_EQ(e.machine.cursor().x, column(1));
      EXPECT_EQ(e.machine.cursor().shape, pc::CursorShape::solid);
    }
    {
      // Typing at once: Enter on the empty field is no acceptance.
      Emulator e;
      Name nam(offered);
      const std::string before = nam.all();
      // With a suggestion on offer the first Enter would return 1. Here it has to be ignored, so
      // that the Esc behind it ends the entry.
      EXPECT_EQ(run(e, nam, 10, {kKeyEnter, kKeyEsc}), 27);
      EXPECT_EQ(nam.all(), before);
    }
    Emulator e;
    Name nam(offered);
    EXPECT_EQ(run(e, nam, 10, {'Q', kKeyEnter}), 1);
    EXPECT_EQ(nam.all(), nam.with_head(pad("Q", ' ', 10)));
  }
}

std::vector<int> letters(std::string_view s) { return {s.begin(), s.end()}; }

// Joins key lists in the tables below. The operands are standard vectors, so the operator is found
// through the enclosing namespace and not through its arguments.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each key list is run twice, once stopped for the screen and once ended with Enter for the bytes.
// The two differ: a place cleared by Backspace is a blank on the screen but may reach the caller
// as NUL.
TEST(EingabeTyping, KeysShowAndStoreExactly) {
  // A plain int, so that the vectors built from it with braces are vectors of int like the other
  // key lists.
  const int BS = kKeyBackspace;
  const std::vector<int> extended = {kKeyLeft, kKeyRight, kKeyHome, kKeyDel,      kKeyIns,
                                     kKeyTab,  kKeyUp,    kKeyPgDn, kKeyShiftTab, 256 + 'B'};
  struct Case {
    const char* what;
    std::vector<int> keys;  // into an empty field of 10
    std::string shown;
    int cursor;          // field position afterwards
    std::string stored;  // the 10 bytes that Enter then hands over
  };
  const Case cases[] = {
      {"letters and digits", letters("FW90"), "FW90      ", 5, pad("FW90", ' ', 10)},
      {"lower case arrives upper-cased", letters("azq"), "AZQ       ", 4, pad("AZQ", ' ', 10)},
      {"a typed blank is 255", letters("A B"), "A\377B       ", 4, pad("A\377B", ' ', 10)},
      {"a leading blank too", letters(" A"), "\377A        ", 3, pad("\377A", ' ', 10)},
      {"the exclamation mark", letters("HI!"), "HI!       ", 4, pad("HI!", ' ', 10)},
      {"other characters are ignored", letters(".A-_*/B?,:"), "AB        ", 3, pad("AB", ' ', 10)},
      {"extended keys and Tab are ignored", std::vector{int{'A'}} + extended + letters("B"), "AB        ", 3,
       pad("AB", ' ', 10)},
      {"Backspace leaves NULs", letters("ABC") + std::vector{BS}, "AB        ", 3, pad("AB", '\0', 10)},
      {"typing after Backspace", letters("ABC") + std::vector{BS} + letters("D"), "ABD       ", 4,
       pad("ABD", '\0', 10)},
      {"retyping past the cleared places meets blanks",
       letters("ABCD") + std::vector{BS, BS} + letters("XYZ"), "ABXYZ     ", 6, pad("ABXYZ", ' ', 10)},
      {"retyping short of them keeps the NULs", letters("ABCD") + std::vector{BS, BS} + letters("XY"),
       "ABXY      ", 5, pad("ABXY", '\0', 10)},
      {"everything taken back, then one letter", letters("AB") + std::vector{BS, BS} + letters("C"),
       "C         ", 2, pad("C", '\0', 10)},
      {"Backspace on an empty field does nothing", std::vector{BS, BS} + letters("A"), "A         ", 2,
       pad("A", ' ', 10)},
      {"a full field ignores more", letters("ABCDEFGHIJKL"), "ABCDEFGHIJ", 11, "ABCDEFGHIJ"},
      {"Backspace in a full field", letters("ABCDEFGHIJK") + std::vector{BS}, "ABCDEFGHI ", 10,
       pad("ABCDEFGHI", '\0', 10)},
      {"full, Backspace, typed again", letters("ABCDEFGHIJ") + std::vector{BS} + letters("ZY"), "ABCDEFGHIZ",
       11, "ABCDEFGHIZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      Emulator e;
      Name nam(".");
      run_until_waiting(e, nam, 10, c.keys);
      EXPECT_EQ(e.text(kSpalte, kZeile, 10), c.shown);
      for (int p = 1; p <= 10; ++p) EXPECT_EQ(e.attr(column(p), kZeile), kFieldAttr) << p;
      EXPECT_EQ(e.machine.cursor().x, column(c.cursor));
      EXPECT_EQ(e.machine.cursor().y, kZeile);
    }
    Emulator e;
    Name nam(".");
    EXPECT_EQ(run(e, nam, 10, c.keys + std::vector{int{kKeyEnter}}), 1);
    EXPECT_EQ(nam.all(), nam.with_head(c.stored));
  }
}

// What was typed stays out of the caller's buffer until an accepted Enter, so Esc leaves the
// buffer as it was in either phase. Enter on a field emptied by Backspace is ignored just like one
// on a field never typed in.
TEST(EingabeTyping, EscCancelsInBothPhasesAndEnterNeedsAName) {
  const int BS = kKeyBackspace;
  struct Case {
    const char* nam;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"HIGHSCORE", {kKeyEsc}},
      {"HIGHSCORE", {'A', kKeyEsc}},
      {"HIGHSCORE", {kKeyLeft, kKeyEsc}},
      {"HIGHSCORE", {'A', 'B', BS, kKeyEsc}},
      {"..........", {kKeyEsc}},
      {"..........", {kKeyEnter, kKeyEnter, kKeyEsc}},
      {"..........", {'A', BS, kKeyEnter, kKeyEsc}},
      {"..........", {'X', 'Y', kKeyEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nam) + " " + ::testing::PrintToString(c.keys));
    Emulator e;
    Name nam(c.nam);
    const std::string before = nam.all();
    EXPECT_EQ(run(e, nam, 10, c.keys), 27);
    EXPECT_EQ(nam.all(), before);
  }
}

// The two contexts the callers use; both windows cover the field.
struct HelpText {
  int x, y;
  std::string text;
};
// Value 7 selects the page for a top-five name; anything else is treated as 16, the page for
// saving tiles.
HelpText help_text(char hilfe) {
  if (hilfe == 7) return {8, 7, "Since you have made a top-five-score, you may type your name"};
  return {8, 6, "Type a name to save the tiles on disk."};  // 16
}

struct HelpCase {
  const char* nam;
  std::vector<int> typed;  // before F1
  char hilfe;
  std::vector<int> after;  // after the help window closed, up to Enter
  // The bytes that Enter must store, or nothing if the suggestion is accepted and the buffer stays
  // as it was.
  std::optional<std::string> stored;
};

// Plays one case four times with fresh machines: up to the moment before F1, with the help open,
// after the help was closed, and on to the final Enter. The third screen and cursor must equal the
// first. The list in after has to end with an accepted Enter, since a result of 1 is expected.
void check_help(const HelpCase& c) {
  std::string screen_before;
  pc::Cursor cursor_before;
  {
    Emulator e;
    // The help window covers far more than the field, so a pattern around it reveals a part that
    // was not restored.
    paint_background(e);
    Name nam(c.nam);
    run_until_waiting(e, nam, 10, c.typed, c.hilfe);
    screen_before = e.page0();
    cursor_before = e.machine.cursor();
  }
  {
    Emulator e;
    paint_background(e);
    Name nam(c.nam);
    run_until_waiting(e, nam, 10, c.typed + std::vector{int{kKeyF1}}, c.hilfe);
    const HelpText h = help_text(c.hilfe);
    EXPECT_EQ(e.text(h.x, h.y, static_cast<int>(h.text.size())), h.text);
    EXPECT_EQ(e.machine.cursor().shape, pc::CursorShape::hidden);
  }
  {
    Emulator e;
    paint_background(e);
    Name nam(c.nam);
    run_until_waiting(e, nam, 10, c.typed + std::vector{int{kKeyF1}, int{kKeyEsc}}, c.hilfe);
    EXPECT_EQ(e.page0(), screen_before);
    EXPECT_EQ(e.machine.cursor(), cursor_before);
    expect_console_left_at_field(e);
  }
  Emulator e;
  Name nam(c.nam);
  const std::string expected = c.stored ? nam.with_head(*c.stored) : nam.all();
  EXPECT_EQ(run(e, nam, 10, c.typed + std::vector{int{kKeyF1}, int{kKeyEsc}} + c.after, c.hilfe), 1);
  EXPECT_EQ(nam.all(), expected);
}

TEST(EingabeHelp, FOneOnASuggestionShowsHelpAndReturnsToIt) {
  // The suggestion survives the help window: Enter still takes it.
  check_help({"AB CD", {}, 7, {kKeyEnter}, std::nullopt});
  check_help({"AB CD", {}, 7, {'Z', kKeyEnter}, pad("Z", ' ', 10)});
  // Eleven characters in a field of ten: the help window must not cause the name to be cut to what
  // the field shows.
  check_help({"ABCDEFGHIJK", {}, 16, {kKeyEnter}, std::nullopt});
}

TEST(EingabeHelp, FOneWhileTypingShowsHelpAndKeepsWhatWasTyped) {
  check_help({".", {'A', 'B'}, 16, {'C', kKeyEnter}, pad("ABC", ' ', 10)});
  check_help({".", {'A', 'B', 'C', kKeyBackspace}, 16, {'D', kKeyEnter}, pad("ABD", '\0', 10)});
  // The field is still full after the help, so the K is ignored and the Backspace takes away the
  // J.
  check_help({".", letters("ABCDEFGHIJ"), 7, {'K', kKeyBackspace, kKeyEnter}, pad("ABCDEFGHI", '\0', 10)});
  // The help window came up on the first key of the typing phase.
  check_help({"FALLWERK", {kKeyLeft}, 16, {'A', kKeyEnter}, pad("A", ' ', 10)});
}

// The width is held between 1 and 13: 20 gives 13 cells, 0 and -3 give one. The cells just left
// and right of the field and those above and below its first cell must keep the background.
TEST(Eingabe, FieldIsYellowOnCyanAndLaengeCellsWide) {
  struct Case {
    const char* nam;
    int laenge;
    int width;
  };
  const Case cases[] = {
      {".", 10, 10},  {".", 12, 12}, {".", 1, 1},   {".", 13, 13},
      {"AB", 12, 12}, {"", 5, 5},    {".", 20, 13},  // never wider than the name can be
      {".", 0, 1},    {"AB", -3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nam) + " " + std::to_string(c.laenge));
    Emulator e;
    paint_background(e);
    Name nam(c.nam);
    run_until_waiting(e, nam, c.laenge, {});
    for (int p = 1; p <= c.width; ++p) EXPECT_EQ(e.attr(column(p), kZeile), kFieldAttr) << p;
    for (int x : {kSpalte - 1, kSpalte + c.width}) {
      EXPECT_EQ(e.ch(x, kZeile), background_ch(x, kZeile)) << x;
      EXPECT_EQ(e.attr(x, kZeile), background_attr(x, kZeile)) << x;
    }
    for (int y : {kZeile - 1, kZeile + 1}) {
      EXPECT_EQ(e.ch(kSpalte, y), background_ch(kSpalte, y));
      EXPECT_EQ(e.attr(kSpalte, y), background_attr(kSpalte, y));
    }
  }
}

// Thirteen is the limit for typing and for display, whatever laenge says. Accepting a longer
// suggestion writes nothing, so all nineteen characters stay in the buffer.
TEST(Eingabe, LongerFieldsHoldThirteenCharactersAndNoMore) {
  {
    Emulator e;
    Name nam(".");
    EXPECT_EQ(run(e, nam, 20, letters("ABCDEFGHIJKLMNOP") + std::vector{int{kKeyEnter}}), 1);
    // Of the sixteen letters typed, N, O and P are dropped. No NUL is added behind a full field,
    // so byte 13 still holds the guard character.
    EXPECT_EQ(nam.all(), nam.with_head("ABCDEFGHIJKLM"));
    EXPECT_EQ(nam.bytes[13], '#');
  }
  {
    // Backspace in a full field of 13 touches only the last byte.
    Emulator e;
    Name nam(".");
    EXPECT_EQ(run(e, nam, 13, letters("ABCDEFGHIJKLM") + std::vector{int{kKeyBackspace}, int{kKeyEnter}}), 1);
    EXPECT_EQ(nam.all(), nam.with_head(pad("ABCDEFGHIJKL", '\0', 13)));
  }
  {
    Emulator e;
    Name nam("ABCDEFGHIJKLMNOPQRS");
    run_until_waiting(e, nam, 20, {});
    EXPECT_EQ(e.text(kSpalte, kZeile, 13), "ABCDEFGHIJKLM");
    // Thirteen cells are filled, so the cursor stands behind them on column 34 + 13 = 47.
    EXPECT_EQ(e.machine.cursor().x, column(14));
  }
  Emulator e;
  Name nam("ABCDEFGHIJKLMNOPQRS");
  const std::string before = nam.all();
  EXPECT_EQ(run(e, nam, 20, {kKeyEnter}), 1);
  EXPECT_EQ(nam.all(), before);
}

TEST(Eingabe, KeysTypedBeforeTheFieldAppearsAreThrownAway) {
  {
    Emulator e;
    // This key arrives before eingabe is called. If it were kept, it would replace the suggestion
    // here, and QA instead of A would be stored in the second half.
    e.host.key_at(e.host.now_us(), 'Q');
    Name nam("FALLWERK.TIL");
    const std::string before = nam.all();
    EXPECT_EQ(run(e, nam, 12, {kKeyEnter}), 1);
    EXPECT_EQ(nam.all(), before);
  }
  Emulator e;
  e.host.key_at(e.host.now_us(), 'Q');
  Name nam(".");
  EXPECT_EQ(run(e, nam, 12, {'A', kKeyEnter}), 1);
  EXPECT_EQ(nam.all(), nam.with_head(pad("A", ' ', 12)));
}

// The cursor is hidden and the attribute changed beforehand, so that the checks cannot succeed on
// settings the machine happened to start with. The state must be the same whether the entry was
// accepted or cancelled.
TEST(Eingabe, LeavesTheConsoleAtTheFieldWithASolidCursor) {
  struct Case {
    const char* what;
    const char* nam;
    std::vector<int> keys;
    int result;
  };
  const Case cases[] = {
      {"suggestion taken", "FALLWERK.TIL", {kKeyEnter}, 1},
      {"suggestion cancelled", "FALLWERK.TIL", {kKeyEsc}, 27},
      {"name typed", ".", {'A', kKeyEnter}, 1},
      {"typing cancelled", ".", {'A', kKeyEsc}, 27},
      {"after help", ".", {kKeyF1, kKeyEsc, 'A', kKeyEnter}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Emulator e;
    _setcursortype(NOCURSOR);
    textattr(0x70);
    Name nam(c.nam);
    EXPECT_EQ(run(e, nam, 12, c.keys), c.result);
    expect_console_left_at_field(e);
  }
}

TEST(Eingabe, FieldCutAtTheRightEdgeOfTheScreen) {
  Emulator e;
  paint_background(e);
  Name nam(".");
  queue(e, {'A', 'B', 'C'});
  // From column 75 to 80 there is room for six of the twelve cells.
  e.call_until_waiting([&] { eingabe(75, 14, 12, nam.bytes.data(), 16); });
  EXPECT_EQ(e.text(75, 14, 6), "ABC   ");
  for (int x = 75; x <= 80; ++x) EXPECT_EQ(e.attr(x, 14), kFieldAttr) << x;
  // The six cells that do not fit must not appear elsewhere, neither at the start of the same row
  // nor on the next one. Columns 1 and 75 of row 15 are where wrapped text would begin.
  for (int x : {1, 74}) {
    EXPECT_EQ(e.ch(x, 14), background_ch(x, 14)) << x;
    EXPECT_EQ(e.attr(x, 14), background_attr(x, 14)) << x;
  }
  for (int x : {1, 75}) {
    EXPECT_EQ(e.ch(x, 15), background_ch(x, 15)) << x;
    EXPECT_EQ(e.attr(x, 15), background_attr(x, 15)) << x;
  }
  expect_console_left_at_field(e, 75, 14);
}

}  // namespace
}  // namespace fw
