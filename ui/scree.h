// SPDX-License-Identifier: GPL-2.0-or-later
// Framed windows with shadows, the stack of saved windows, bars, bar menus
// and button lines.
//
// A window opened with saving on records the screen under it (window and
// shadow) on a stack; restore_fenster() puts the newest one back, which
// closes the window.  Frames, shadows and bars are written
// straight into the visible page; texts go through the console output.
#pragma once

#include <cstdint>
#include <memory>

namespace fw {

// The deepest a user can go is five saved windows (the edit menu, Save, the
// overwrite question or a disk error, its help, "More help"); the rest is
// room to spare.  Past it a window is drawn but not saved, and its close
// leaves the windows below it alone.
constexpr int kWindowStackSize = 8;

// Frame at columns left..right, rows top..bottom in attribute farbe.
// para1: save what lies under it; para2: a separator two rows above the bottom
// border; titel: centred on the top border ("" for none).  Leaves the console
// window at the whole screen and the text attribute at farbe.
void fenster(int left, int top, int right, int bottom, int farbe, char para1, char para2,
             const char* titel);
void restore_fenster();

// Repaints the attributes of l cells of row zeile from column anfang - 1:
// all in farbe (balken != 0), or yellow on background farbe with the second
// cell, the hot key, light green (balken == 0).
void showbalken(int anfang, int zeile, int balken, int farbe, int l);

// Vertical bar menu; returns the chosen item (1-based) or 0 for Esc.
int menue(const char* s, const char* b, int left, int top, int right, int bfarbe, int hgfarbe,
          int hilfe);

// Button line; returns the chosen button (1-based) or 0 for Esc.  A key
// of extra (none when nullptr) returns kExtraKey + its index in extra.
int menue_line(int spalte, int zeile, const char* string, int farbe, int hilfe, const char* extra = nullptr);
constexpr int kExtraKey = 100;

// The character or the attribute of cell (x, y) of the visible page,
// written straight into video memory; cells off the screen are ignored.
void put_char(int x, int y, uint8_t c);
void put_attr(int x, int y, uint8_t a);
// How many windows are saved on the stack now.
int saved_windows();

// Forgets every saved window (start of a run).
void reset_window_stack();

// Sets the saved windows aside for a game played again on a machine of its
// own, which starts with none, and puts them back at its end.
class WindowStackAside {
 public:
  WindowStackAside();
  ~WindowStackAside();
  WindowStackAside(const WindowStackAside&) = delete;
  WindowStackAside& operator=(const WindowStackAside&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace fw
