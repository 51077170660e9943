// SPDX-License-Identifier: GPL-2.0-or-later
// The interactive tile editor: the belt display, the twelve slots of the
// tile set with their frames, and the question before a changed set is left.
//
// The editor draws only what changes.  The editor picture brings the
// starting state (belt position 1, the highlight on slot 0), the edit menu
// puts the belt display back before each run, and the editor leaves the
// highlight on slot 0 for the next one.
#include "tiles/editor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/commands.h"
#include "platform/host.h"
#include "shell/pages.h"
#include "shell/shell.h"
#include "tiles/tiles.h"
#include "ui/console.h"
#include "ui/help.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {

namespace {

constexpr int kLastSlot = kSlots - 1;
constexpr int kBeltRow = 4;      // the belt numbers
constexpr int kBeltTileRow = 6;  // top row of the belt tiles
constexpr int kPrevColumn = 14;  // left column of the previous, current and next belt tile
constexpr int kCurrColumn = 21;
constexpr int kNextColumn = 28;

// Character in the low byte, attribute in the high byte; in the order
// top-left, horizontal, top-right, vertical, bottom-left, bottom-right.
constexpr std::array<std::array<uint16_t, 6>, 2> kRahmen = {{
    {0x08DA, 0x08C4, 0x08BF, 0x08B3, 0x08C0, 0x08D9},  // plain: single lines, dark grey
    {0x0FC9, 0x0FCD, 0x0FBB, 0x0FBA, 0x0FC8, 0x0FBC},  // highlighted: double lines, white
}};

void put_cell(int spalte, int zeile, uint16_t zelle) {
  put_char(spalte, zeile, static_cast<uint8_t>(zelle & 0xFF));
  put_attr(spalte, zeile, static_cast<uint8_t>(zelle >> 8));
}

// The belt numbers take the colours the picture has in their cells, so only
// the character bytes change.  (Standard output would do the same on the
// screen, but the front end repeats standard output on the terminal when the
// program ends.)
void belt_nummer(int spalte, const char* text) {
  for (; *text != '\0'; ++text, ++spalte) put_char(spalte, kBeltRow, static_cast<uint8_t>(*text));
}

void belt_nummer(int spalte, int nummer) {
  std::array<char, 12> text{};
  std::snprintf(text.data(), text.size(), "%3d", nummer);
  belt_nummer(spalte, text.data());
}

void set_count(int anz) {
  const auto count = static_cast<uint16_t>(anz + 1);
  g_tile_anf[0] = static_cast<uint8_t>(count & 0xFF);
  g_tile_anf[1] = static_cast<uint8_t>(count >> 8);
}

// Copies the screen block of slot von to the block of slot nach.
void move_block(int von, int nach) {
  movetext(r_s(von) + 1, r_z(von) + 1, r_s(von) + 6, r_z(von) + 3, r_s(nach) + 1, r_z(nach) + 1);
}

// The locals of one run of the editor.
struct Zustand {
  int curr = 0;
  uint8_t* ptr_f = tile_slot(0);
  int curr_num = 1;
  const uint8_t* ptr_all = belt_tile(1);
  const uint8_t* hptr = nullptr;
  int anz = -1;
  uint8_t changed = 0;
  int farbe = 0;
};

void belt_vor(Zustand& z) {
  belt_nummer(15, z.curr_num);
  movetext(kCurrColumn, kBeltTileRow, kCurrColumn + 5, kBeltTileRow + 2, kPrevColumn, kBeltTileRow);
  z.curr_num = z.curr_num % kBeltTiles + 1;
  z.ptr_all = belt_tile(z.curr_num);
  belt_nummer(22, z.curr_num);
  movetext(kNextColumn, kBeltTileRow, kNextColumn + 5, kBeltTileRow + 2, kCurrColumn, kBeltTileRow);
  if (z.curr_num == kBeltTiles) {
    z.hptr = belt_tile(1);
    belt_nummer(29, "  1");
  } else {
    z.hptr = belt_tile(z.curr_num + 1);
    belt_nummer(29, z.curr_num + 1);
  }
  quickshow(kNextColumn, kBeltTileRow, z.hptr[1], z.hptr + 2);
}

void belt_zurueck(Zustand& z) {
  belt_nummer(29, z.curr_num);
  movetext(kCurrColumn, kBeltTileRow, kCurrColumn + 5, kBeltTileRow + 2, kNextColumn, kBeltTileRow);
  z.curr_num = z.curr_num == 1 ? kBeltTiles : z.curr_num - 1;
  z.ptr_all = belt_tile(z.curr_num);
  belt_nummer(22, z.curr_num);
  movetext(kPrevColumn, kBeltTileRow, kPrevColumn + 5, kBeltTileRow + 2, kCurrColumn, kBeltTileRow);
  if (z.curr_num == 1) {
    z.hptr = belt_tile(kBeltTiles);
    belt_nummer(15, "116");
  } else {
    z.hptr = belt_tile(z.curr_num - 1);
    belt_nummer(15, z.curr_num - 1);
  }
  quickshow(kPrevColumn, kBeltTileRow, z.hptr[1], z.hptr + 2);
}

void einfuegen(Zustand& z) {
  if (z.curr <= z.anz) {
    // In a full set the tile in the last slot has nowhere to go and is lost.
    for (int s = z.anz; s >= z.curr; --s) {
      if (s >= kLastSlot) continue;
      move_block(s, s + 1);
      std::memcpy(tile_slot(s + 1), tile_slot(s), kTileBytes);
    }
  } else {
    // No gaps: a tile for an empty slot joins the end of the set.
    rahmen(r_s(z.curr), r_z(z.curr), 0);
    z.curr = z.anz + 1;
    rahmen(r_s(z.curr), r_z(z.curr), 1);
    z.ptr_f = tile_slot(z.curr);
  }
  std::memcpy(z.ptr_f, z.ptr_all, kTileBytes);
  movetext(kCurrColumn, kBeltTileRow, kCurrColumn + 5, kBeltTileRow + 2, r_s(z.curr) + 1, r_z(z.curr) + 1);
  z.changed = 1;
  if (z.anz < kLastSlot) ++z.anz;
  set_count(z.anz);
}

void loeschen(Zustand& z) {
  if (tile_word(z.ptr_f) == 0) return;
  // Only after a damaged file can a tile stand past the count; deleting
  // would then hit another slot (or none), so such a tile stays.
  if (z.curr > z.anz) return;
  for (int s = z.curr; s < z.anz; ++s) {
    move_block(s + 1, s);
    std::memcpy(tile_slot(s), tile_slot(s + 1), kTileBytes);
  }
  uint8_t* letzter = tile_slot(z.anz);
  std::memset(letzter, 0, kTileBytes);
  z.changed = 1;
  quickshow(r_s(z.anz) + 1, r_z(z.anz) + 1, 0, letzter + 2);
  --z.anz;
  set_count(z.anz);
}

void naechster(Zustand& z, int schritt) {
  rahmen(r_s(z.curr), r_z(z.curr), 0);
  z.curr = (z.curr + schritt + kSlots) % kSlots;
  rahmen(r_s(z.curr), r_z(z.curr), 1);
  z.ptr_f = tile_slot(z.curr);
}

// Dark grey (8) is no tile colour: the cycle steps over it.
void farbe_aendern(Zustand& z, bool plus) {
  z.farbe = z.ptr_f[1];
  if (z.farbe == 0) return;
  if (plus)
    z.farbe = z.farbe % 15 + 1;
  else
    z.farbe = z.farbe == 1 ? 15 : z.farbe - 1;
  if (z.farbe == 8) z.farbe = plus ? 9 : 7;
  z.ptr_f[1] = static_cast<uint8_t>(z.farbe);
  quickshow(r_s(z.curr) + 1, r_z(z.curr) + 1, z.farbe, z.ptr_f + 2);
}

// One key of the editor; true when it ends the editor.
bool edit_step(Zustand& z) {
  set_focus(r_s(z.curr), r_z(z.curr));
  const int c = taste();
  switch (c) {
    case kKeyRight:
    case '6': belt_vor(z); break;
    case kKeyCtrlRight:
      for (int i = 0; i < 3; ++i) belt_vor(z);
      break;
    case kKeyLeft:
    case '4': belt_zurueck(z); break;
    case kKeyCtrlLeft:
      for (int i = 0; i < 3; ++i) belt_zurueck(z);
      break;
    case kKeyEnter:
    case 'I':
    case kKeyIns: einfuegen(z); break;
    case 'D':
    case kKeyDel: loeschen(z); break;
    case 'N': naechster(z, 1); break;
    case 'P': naechster(z, -1); break;
    case '+':
    case '-': farbe_aendern(z, c == '+'); break;
    case 'S':
      if (save(static_cast<char>(z.changed)) == 1) {
        z.changed = 0;
        schfilnam(1);
      }
      break;
    case 'V': view(); break;
    case kKeyF1: help(15); break;
    case 'E':
    case kKeyEsc:
      if (z.changed != 0 && save_abfrage() == 0) break;
      schfilnam(1);
      if (z.curr != 0) {
        rahmen(r_s(z.curr), r_z(z.curr), 0);
        z.curr = 0;
        rahmen(39, 5, 1);
      }
      return true;
    default: break;
  }
  return false;
}

}  // namespace

int r_s(int zahl) { return (zahl % 4) * 9 + 39; }

int r_z(int zahl) { return (zahl / 4) * 6 + 5; }

void rahmen(int spa, int zei, int para) {
  const auto& stil = kRahmen[para != 0 ? 1 : 0];
  put_cell(spa, zei, stil[0]);
  for (int x = spa + 1; x <= spa + 6; ++x) put_cell(x, zei, stil[1]);
  put_cell(spa + 7, zei, stil[2]);
  for (int y = zei + 1; y <= zei + 3; ++y) {
    put_cell(spa, y, stil[3]);
    put_cell(spa + 7, y, stil[3]);
  }
  put_cell(spa, zei + 4, stil[4]);
  for (int x = spa + 1; x <= spa + 6; ++x) put_cell(x, zei + 4, stil[1]);
  put_cell(spa + 7, zei + 4, stil[5]);
}

int save_abfrage() {
  fenster(25, 9, 56, 16, 78, 1, 1, "");
  gotoxy(30, 11);
  cprintf("%s has been", g_filename.data());
  gotoxy(30, 12);
  cputs("changed. Save it now?");
  const int antwort = menue_line(30, 15, "ONHC", 4, 20);
  restore_fenster();
  switch (antwort) {
    case 1:
      save(1);  // an abandoned save still leaves the editor
      return 1;
    case 2: return 1;
    default: return 0;
  }
}

void edit_now() {
  Zustand z;
  // The count may come from a damaged file; the set has twelve slots.
  z.anz = std::min(tile_count(), kSlots) - 1;
  if (no_file() == 0) return;
  discard_keys();
  const int fenster_tiefe = saved_windows();
  for (;;) {
    try {
      if (edit_step(z)) return;
    } catch (const pc::CloseRequest&) {
      // The PC is being closed: a changed set gets the question that leaving
      // asks, over the editor as its own keys left it, and Cancel stays.
      while (saved_windows() > fenster_tiefe) restore_fenster();
      plain_console();
      if (z.changed != 0 && save_abfrage() == 0) continue;
      throw;
    }
  }
}

}  // namespace fw
