// SPDX-License-Identifier: GPL-2.0-or-later
// Console services: the text screen, keyboard, clock and speaker as the
// program uses them (a conio-style library over the emulated PC).
//
// Coordinates are 1-based.  Output goes through the text window set with
// window(): "\n" moves one row down in the same column, "\r" back to the
// window's left column, text wraps at the window's right edge and scrolls the
// window up past its bottom.  gettext/puttext/movetext take absolute screen
// coordinates.  The names live in namespace fw, clear of the C library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fw {

enum { C80 = 3 };
enum { NOCURSOR = 0, SOLIDCURSOR = 1, NORMALCURSOR = 2 };

void window(int left, int top, int right, int bottom);
void gotoxy(int x, int y);
int wherex();
int wherey();
void putch(int c);
void cputs(const char* s);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void textattr(int attr);
void textcolor(int color);
void clrscr();
void _setcursortype(int type);
void textmode(int mode);

// Rectangles to and from a buffer of 2 bytes a cell (character, attribute).
int gettext(int left, int top, int right, int bottom, void* dest);
int puttext(int left, int top, int right, int bottom, const void* src);
int movetext(int left, int top, int right, int bottom, int dest_left, int dest_top);

// n bytes between far addresses (video pages B800:n*4096, the vector table).
void movedata(unsigned src_seg, unsigned src_off, unsigned dest_seg, unsigned dest_off, size_t n);

// n bytes of the emulated memory at seg:off (the vector table, the BIOS
// data area, the video pages).
uint8_t* far_bytes(unsigned seg, unsigned off, size_t n);

// A byte of the visible page, B800:0000: character of cell (x, y) at
// (y-1)*160 + (x-1)*2, its attribute after it.
void screen_byte(int offset, uint8_t value);

int kbhit();
int getch();
long biostime(int cmd, long newtime);
// Not of the old library: a loop that waits for a key or for the tick count
// to reach tick says so, and sleeps until one of them instead of waking at
// every tick to look.
void idle_until_tick(long tick);
void delay(unsigned ms);
// Not of the old library: the routine that holds the user's attention (a
// highlighted item, the falling tile) says where, in absolute screen
// coordinates, for a front end that shows it to a screen reader.  Neither
// the screen nor the cursor changes.
void set_focus(int x, int y);
void sound(unsigned freq_hz);
void nosound();
long time(long* t);
void srand(unsigned seed);
int rand();

// Standard output: written at the cursor, attributes of the cells untouched.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int puts(const char* s);

// Not of the library: the name of the account the PC runs for ("" where
// there is none).
std::string account_name();
// Not of the library: keep is run when the PC is put away where it may end
// without a close (nullptr: nothing).
void on_put_away(void (*keep)());

}  // namespace fw
