// SPDX-License-Identifier: GPL-2.0-or-later
// The one seam between the emulated PC and whatever shows it.
//
// A front end (a terminal, later a window or a browser) implements Host; the
// program never knows which one it runs on.  The PC calls present() before it
// sleeps, so the user always sees what has been drawn so far, and sleeps only
// inside wait(): nothing in the program may spin on the clock or the keyboard.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace fw::pc {

class KeyboardBuffer;

enum class CursorShape : uint8_t { hidden = 0, solid = 1, normal = 2 };

// Cursor on the visible page, absolute and 1-based (column 1..80, row 1..25).
struct Cursor {
  int x = 1;
  int y = 1;
  CursorShape shape = CursorShape::normal;
  bool operator==(const Cursor&) const = default;
};

// Where the user's attention is on the visible page (the highlighted item,
// the chosen button, the falling tile), absolute and 1-based; x 0 where
// nothing holds it.  A hint for a front end that follows it (a screen reader
// tracks a terminal's cursor): the screen and the cursor know nothing of it.
struct Focus {
  int x = 0;
  int y = 0;
  bool operator==(const Focus&) const = default;
};

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kPageBytes = kColumns * kRows * 2;  // 4000: character, attribute
constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

// Rows of page 0, bit y - 1 for row y.
using RowMask = uint32_t;
constexpr RowMask kAllRows = (RowMask{1} << kRows) - 1;

// Thrown from Host::wait when the user ends the PC from outside (closes its
// window).  The program ends as at its own Quit, from wherever it stands.
struct CloseRequest {};

class Host {
 public:
  virtual ~Host() = default;

  // Show page 0 (kPageBytes bytes, row by row, character then attribute).
  // Rows outside changed hold what they held at the previous present.
  virtual void present(const uint8_t* page0, RowMask changed, const Cursor& cursor) = 0;

  // The focus for the present() that follows; a host that shows none
  // ignores it.
  virtual void note_focus(const Focus& /*focus*/) {}

  // Sleep until a key arrives or now_us() reaches deadline_us, whichever is
  // first, and put the keys that arrived into kb.  A deadline that has passed
  // only collects what is already there; kNoDeadline waits for a key.
  // Throws CloseRequest when the user closes the PC (again each time).
  virtual void wait(int64_t deadline_us, KeyboardBuffer& kb) = 0;

  // Calendar time in microseconds since 1970-01-01 UTC; never goes backwards.
  virtual int64_t now_us() = 0;

  // Local time minus UTC, in seconds (the tick clock counts from local midnight).
  virtual int utc_offset_s() = 0;

  // Speaker: a tone of freq_hz, or silence for 0.
  virtual void tone(int freq_hz) = 0;

  // The game folder has changed for good (a written file took its place, a
  // file was renamed or removed).  A host that keeps the folder somewhere
  // else (a browser's storage) stores it there before the program goes on.
  // 0, or the errno of a failure to store; the change itself stays made.
  virtual int store_files() { return 0; }

  // The program has begun a loop paced by the clock (it reads the tick
  // count and takes keys only as they come: a game in play), or has stopped
  // in it to wait for a key.  A front end may keep the screen awake and show
  // the play closer meanwhile.
  virtual void clock_paced(bool /*on*/) {}

  // The name of the account the PC runs for, as its owner logs in; "" where
  // there is none (a web page).
  virtual std::string account_name() { return {}; }

  // What the program writes at once when the PC is put away where it may
  // be ended without a close (a page hidden, which the browser may discard);
  // a host that can be put away so calls it from wait(), before it sleeps.
  void set_keep(void (*keeper)()) { keep_ = keeper; }

 protected:
  void keep() const {
    if (keep_ != nullptr) keep_();
  }

 private:
  void (*keep_)() = nullptr;
};

}  // namespace fw::pc
