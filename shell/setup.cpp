// SPDX-License-Identifier: GPL-2.0-or-later
// The setup dialog: width of the well, handicap rows and sound.

#include <array>
#include <cstdint>

#include "platform/host.h"
#include "shell/shell.h"
#include "ui/console.h"
#include "ui/help.h"
#include "ui/key.h"
#include "ui/scree.h"

namespace fw {

namespace {

constexpr int kDialogAttr = 110;  // yellow on brown
constexpr int kBarAttr = 31;      // white on blue
constexpr int kWidthFieldAttr = 113;
constexpr int kHelpSetup = 9;

// The items are written through a console window 13 columns wide so that its
// line wrap breaks the one item text into rows 10 to 14.
constexpr int kItemsLeft = 34;
constexpr int kItemsRight = 46;
constexpr int kItemsTop = 10;
constexpr int kBarLength = 10;  // columns 33 to 42: the values stay outside the bar

enum Row : int { kRowWidth = 10, kRowHandicap, kRowSound, kRowDone, kRowCancel };

// Where each row's item begins, for the focus: the wrap puts them apart.
constexpr std::array<int, kRowCancel - kRowWidth + 1> kItemColumn = {37, 34, 37, 38, 36};

constexpr int kValueColumn = 44;
constexpr int kSoundColumn = 45;

constexpr int kMinWidth = 5;
constexpr int kMaxWidth = 14;
constexpr int kMinHandicap = 4;
constexpr int kMaxHandicap = 14;

constexpr int kCheckMark = 251;

void item_window() { window(kItemsLeft, kItemsTop, kItemsRight, pc::kRows); }

// Cursor to an absolute cell while the items' console window is set.
void goto_item_cell(int x, int y) { gotoxy(x - kItemsLeft + 1, y - kItemsTop + 1); }

int sound_mark(uint8_t sound) { return sound != 0 ? kCheckMark : ' '; }

uint8_t step_width(int width, bool more) {
  int next = more ? width + 1 : width - 1;
  if (next < kMinWidth) next = kMaxWidth;
  if (next > kMaxWidth) next = kMinWidth;
  return static_cast<uint8_t>(next);
}

// None (0) sits between 14 and 4 in both directions.
uint8_t step_handicap(int rows, bool more) {
  if (more) {
    if (rows == 0) return kMinHandicap;
    if (rows == kMaxHandicap) return 0;
    return static_cast<uint8_t>(rows + 1);
  }
  if (rows == 0) return kMaxHandicap;
  if (rows == kMinHandicap) return 0;
  return static_cast<uint8_t>(rows - 1);
}

void move_bar(int& balken, int to) {
  showbalken(kItemsLeft, balken, 1, kDialogAttr, kBarLength);
  balken = to;
  showbalken(kItemsLeft, balken, 1, kBarAttr, kBarLength);
}

}  // namespace

void chsetup() {
  std::array<uint8_t, 3> stp = g_stp;
  int balken = kRowWidth;

  fenster(25, 8, 55, 18, kDialogAttr, 1, 1, "Setup");
  gotoxy(27, 17);
  cputs("Use cursor-keys, ENTER, ESC");
  item_window();
  cprintf("   Width  %2d Handicap  %2d    Sound   %c     Done\n\r  Cancel", stp[0], stp[1],
          sound_mark(stp[2]));
  showbalken(kItemsLeft, balken, 1, kBarAttr, kBarLength);
  discard_keys();

  bool running = true;
  while (running) {
    set_focus(kItemColumn[balken - kRowWidth], balken);
    const int c = taste();
    switch (c) {
      case kKeyUp:
      case '8':
        move_bar(balken, balken == kRowWidth ? kRowCancel : balken - 1);
        break;
      case kKeyDown:
      case '2':
        move_bar(balken, balken == kRowCancel ? kRowWidth : balken + 1);
        break;
      case kKeyEnter:
      case kKeyLeft:
      case kKeyRight:
      case '4':
      case '6': {
        const bool more = c != kKeyLeft && c != '4';
        switch (balken) {
          case kRowWidth:
            stp[0] = step_width(stp[0], more);
            goto_item_cell(kValueColumn, kRowWidth);
            cprintf("%2d", stp[0]);
            break;
          case kRowHandicap:
            stp[1] = step_handicap(stp[1], more);
            goto_item_cell(kValueColumn, kRowHandicap);
            cprintf("%2d", stp[1]);
            break;
          case kRowSound:
            stp[2] = stp[2] != 0 ? 0 : 1;
            goto_item_cell(kSoundColumn, kRowSound);
            cprintf("%c", sound_mark(stp[2]));
            break;
          case kRowDone:
            // Only Enter confirms; the arrows must not end the dialog by accident.
            if (c == kKeyEnter) {
              g_stp = stp;
              running = false;
            }
            break;
          default:  // Cancel
            if (c == kKeyEnter) running = false;
            break;
        }
        break;
      }
      case kKeyF1:
        help(kHelpSetup);
        // The help window leaves its own console window and colour behind.
        item_window();
        textattr(kDialogAttr);
        break;
      case kKeyEsc:
        running = false;
        break;
      default:
        break;
    }
  }

  restore_fenster();
  textattr(kWidthFieldAttr);
  window(1, 1, pc::kColumns, pc::kRows);
  // The blank wipes the second digit of an earlier two-digit width.
  gotoxy(75, 6);
  cprintf("%d ", g_stp[0]);
}

}  // namespace fw
