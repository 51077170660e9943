// SPDX-License-Identifier: GPL-2.0-or-later
// What the page (library.js) does for the program, called from C++.
#pragma once

#include <cstdint>

extern "C" {

// Shows the picture: kScreenWidth x kScreenHeight pixels whose bytes are
// red, green, blue and alpha, of which only the pixel rows top..bottom-1
// have changed.
void fw_page_show(const uint32_t* rgba, int top, int bottom);
// Gives the browser the thread until a key is pressed or timeout_ms have
// passed (a negative timeout: until a key).
void fw_page_sleep(double timeout_ms);
// Writes the game folder into the browser's storage and waits until it is
// there: 0, or an errno.
int fw_page_store();
// Wakes the page's audio (on) or puts it to sleep: the rate of its samples,
// or 0 where it cannot sound (no key was pressed yet, no Web Audio).
int fw_page_audio(int on);
// Whether the page is shown now (not in a hidden tab).
int fw_page_visible();
// The program has ended, or runs again.
void fw_page_running(int running);
// A game is in play (the PC's loop paced by the clock), or has stopped.
void fw_page_playing(int playing);
}
