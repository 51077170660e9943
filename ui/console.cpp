// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/console.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/machine.h"

namespace fw {

namespace {

pc::Machine& m() { return pc::machine(); }
pc::ConsoleState& con() { return pc::machine().console(); }

uint32_t cell_offset(int x, int y) { return static_cast<uint32_t>(((y - 1) * pc::kColumns + (x - 1)) * 2); }
const uint8_t* cell(int x, int y) { return m().view(0) + cell_offset(x, y); }
void set_char(int x, int y, uint8_t c) { m().store_page0(cell_offset(x, y), c); }
void set_attr(int x, int y, uint8_t a) { m().store_page0(cell_offset(x, y) + 1, a); }

// Blanks in attr over [left, right] x [top, bottom], a row at a time.
void blank(int left, int top, int right, int bottom, uint8_t attr) {
  std::array<uint8_t, pc::kColumns * 2> row{};
  const auto width_bytes = static_cast<uint32_t>(right - left + 1) * 2;
  for (uint32_t i = 0; i < width_bytes; i += 2) {
    row[i] = ' ';
    row[i + 1] = attr;
  }
  for (int y = top; y <= bottom; ++y) m().store_page0(cell_offset(left, y), row.data(), width_bytes);
}

// Moves rows top+1..bottom of [left, right] one row up and blanks the bottom.
void scroll_up(int left, int top, int right, int bottom, uint8_t attr) {
  const size_t width_bytes = static_cast<size_t>(right - left + 1) * 2;
  for (int y = top; y < bottom; ++y)
    m().store_page0(cell_offset(left, y), cell(left, y + 1), static_cast<uint32_t>(width_bytes));
  blank(left, bottom, right, bottom, attr);
}

// One character of output at the cursor in the rectangle left..right,
// top..bottom: the control characters move the cursor, anything else is
// written (in attr, or keeping the cell's attribute when attr is null), and
// the cursor wraps at the right edge and scrolls the rectangle at the bottom.
void put_char(uint8_t c, int left, int top, int right, int bottom, const uint8_t* attr) {
  pc::Cursor& cur = m().cursor();
  switch (c) {
    case '\n':
      ++cur.y;
      break;
    case '\r':
      cur.x = left;
      break;
    case '\b':
      if (cur.x > left) --cur.x;
      break;
    case '\a':
      break;
    default:
      set_char(cur.x, cur.y, c);
      if (attr != nullptr) set_attr(cur.x, cur.y, *attr);
      if (++cur.x > right) {
        cur.x = left;
        ++cur.y;
      }
      break;
  }
  if (cur.y > bottom) {
    scroll_up(left, top, right, bottom, attr != nullptr ? *attr : cell(left, bottom)[1]);
    cur.y = bottom;
  }
}

// Console output: the current window and attribute.
void console_char(uint8_t c) {
  const pc::ConsoleState& w = con();
  put_char(c, w.left, w.top, w.right, w.bottom, &w.attr);
}

// Standard output goes through the BIOS teletype, which knows only the whole
// screen and leaves the attribute bytes alone.
void teletype(uint8_t c) { put_char(c, 1, 1, pc::kColumns, pc::kRows, nullptr); }

// Standard output is a text stream: a line end reaches the screen as CR LF,
// and the copy kept for the front end holds the text as written.
void stdout_write(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<uint8_t>(text[i]);
    if (c == '\n') teletype('\r');
    teletype(c);
  }
  m().stdout_text().append(text, n);
}

bool valid_rect(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= pc::kColumns && bottom <= pc::kRows && left <= right &&
         top <= bottom;
}

std::vector<char> vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::vector<char> text(static_cast<size_t>(std::max(n, 0)) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  text.pop_back();
  return text;
}

}  // namespace

void window(int left, int top, int right, int bottom) {
  if (!valid_rect(left, top, right, bottom)) return;
  con().left = left;
  con().top = top;
  con().right = right;
  con().bottom = bottom;
  m().cursor().x = left;
  m().cursor().y = top;
}

void gotoxy(int x, int y) {
  const pc::ConsoleState& w = con();
  int ax = w.left + x - 1;
  int ay = w.top + y - 1;
  if (x < 1 || y < 1 || ax > w.right || ay > w.bottom) return;
  m().cursor().x = ax;
  m().cursor().y = ay;
}

int wherex() { return m().cursor().x - con().left + 1; }

int wherey() { return m().cursor().y - con().top + 1; }

void putch(int c) { console_char(static_cast<uint8_t>(c)); }

void cputs(const char* s) {
  for (; *s != '\0'; ++s) console_char(static_cast<uint8_t>(*s));
}

int cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vector<char> text = vformat(format, args);
  va_end(args);
  for (char c : text) console_char(static_cast<uint8_t>(c));
  return static_cast<int>(text.size());
}

void textattr(int attr) { con().attr = static_cast<uint8_t>(attr); }

void textcolor(int color) {
  con().attr = static_cast<uint8_t>((con().attr & 0x70) | (color & 0x8F));
}

void clrscr() {
  const pc::ConsoleState& w = con();
  blank(w.left, w.top, w.right, w.bottom, w.attr);
  m().cursor().x = w.left;
  m().cursor().y = w.top;
}

void _setcursortype(int type) {
  switch (type) {
    case NOCURSOR:
      m().cursor().shape = pc::CursorShape::hidden;
      break;
    case SOLIDCURSOR:
      m().cursor().shape = pc::CursorShape::solid;
      break;
    default:
      m().cursor().shape = pc::CursorShape::normal;
      break;
  }
}

void textmode(int /*mode*/) {
  // Only 80 x 25 colour exists here; setting it clears the screen as a mode
  // change does and resets the library's window and attribute.
  con() = pc::ConsoleState{};
  blank(1, 1, pc::kColumns, pc::kRows, 0x07);
  m().cursor().x = 1;
  m().cursor().y = 1;
  m().cursor().shape = pc::CursorShape::normal;
  m().focus() = {};
}

int gettext(int left, int top, int right, int bottom, void* dest) {
  if (!valid_rect(left, top, right, bottom)) return 0;
  auto* out = static_cast<uint8_t*>(dest);
  const size_t width_bytes = static_cast<size_t>(right - left + 1) * 2;
  for (int y = top; y <= bottom; ++y, out += width_bytes) std::memcpy(out, cell(left, y), width_bytes);
  return 1;
}

int puttext(int left, int top, int right, int bottom, const void* src) {
  if (!valid_rect(left, top, right, bottom)) return 0;
  const auto* in = static_cast<const uint8_t*>(src);
  const size_t width_bytes = static_cast<size_t>(right - left + 1) * 2;
  for (int y = top; y <= bottom; ++y, in += width_bytes)
    m().store_page0(cell_offset(left, y), in, static_cast<uint32_t>(width_bytes));
  return 1;
}

int movetext(int left, int top, int right, int bottom, int dest_left, int dest_top) {
  int dest_right = dest_left + right - left;
  int dest_bottom = dest_top + bottom - top;
  if (!valid_rect(left, top, right, bottom) || !valid_rect(dest_left, dest_top, dest_right, dest_bottom))
    return 0;
  std::vector<uint8_t> buffer(static_cast<size_t>((right - left + 1) * (bottom - top + 1)) * 2);
  gettext(left, top, right, bottom, buffer.data());
  puttext(dest_left, dest_top, dest_right, dest_bottom, buffer.data());
  return 1;
}

void movedata(unsigned src_seg, unsigned src_off, unsigned dest_seg, unsigned dest_off, size_t n) {
  m().far_move(static_cast<uint16_t>(dest_seg), static_cast<uint16_t>(dest_off),
               static_cast<uint16_t>(src_seg), static_cast<uint16_t>(src_off), static_cast<uint32_t>(n));
}

uint8_t* far_bytes(unsigned seg, unsigned off, size_t n) {
  return m().far_ptr(static_cast<uint16_t>(seg), static_cast<uint16_t>(off), static_cast<uint32_t>(n));
}

void screen_byte(int offset, uint8_t value) { m().store_page0(static_cast<uint32_t>(offset), value); }

int kbhit() { return m().kbhit() ? 1 : 0; }

int getch() { return m().getch(); }

long biostime(int /*cmd*/, long /*newtime*/) { return m().biostime(); }

void idle_until_tick(long tick) { m().idle_until_tick(static_cast<int32_t>(tick)); }

void set_focus(int x, int y) {
  if (x < 1 || y < 1 || x > pc::kColumns || y > pc::kRows) return;
  m().focus() = {x, y};
}

void delay(unsigned ms) { m().delay_ms(static_cast<int>(ms)); }

void sound(unsigned freq_hz) { m().sound(static_cast<int>(freq_hz)); }

void nosound() { m().nosound(); }

std::string account_name() { return m().host().account_name(); }

void on_put_away(void (*keep)()) { m().host().set_keep(keep); }

long time(long* t) {
  long now = static_cast<long>(m().calendar_seconds());
  if (t != nullptr) *t = now;
  return now;
}

void srand(unsigned seed) { m().srand(seed); }

int rand() { return m().rand(); }

int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vector<char> text = vformat(format, args);
  va_end(args);
  stdout_write(text.data(), text.size());
  return static_cast<int>(text.size());
}

int puts(const char* s) {
  size_t n = std::strlen(s);
  stdout_write(s, n);
  stdout_write("\n", 1);
  return static_cast<int>(n + 1);
}

}  // namespace fw
