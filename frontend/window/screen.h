// SPDX-License-Identifier: GPL-2.0-or-later
// The window on the desktop that shows the VGA text screen.
//
// The 720 x 400 picture is shown at the 4:3 of a monitor of its time,
// centred on black, as large as the window allows.  Its pixels stay sharp:
// it is first enlarged by whole factors (each pixel a block of pixels),
// then smoothed only over the last fraction of the way to the window's size
// (sharp bilinear), so a picture whose size is a whole multiple shows exact
// blocks.
// A text screen changes in a few cells at a time, so the picture is
// enlarged on the CPU into the window's own surface, only where it changed,
// and only those rectangles go to the display: no OpenGL is loaded, which on
// a display without a GPU would be a software one, ten times the program's
// memory and threads of its own.  SDL's renderer (the GPU enlarges the
// whole picture at each change) is taken where SDL_FRAMEBUFFER_ACCELERATION
// asks for it, or where the window has no surface of its own.
// Alt-Enter and F11 switch to the full screen and back.
#pragma once

#include <SDL_rect.h>

#include <cstdint>
#include <span>
#include <vector>

#include "frontend/common/vga_text.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace fw::window {

// Where the picture goes in a window of width x height, and by how much it
// is first enlarged in each direction.
struct Layout {
  int x = 0, y = 0, width = 0, height = 0;
  int factor_x = 1, factor_y = 1;
  bool operator==(const Layout&) const = default;
};
Layout fit(int window_width, int window_height);

class Screen {
 public:
  static constexpr int kDefaultWidth = 960;
  static constexpr int kDefaultHeight = 720;
  // How the picture reaches the window (see above); automatic takes the
  // surface unless SDL_FRAMEBUFFER_ACCELERATION asks for OpenGL.
  enum class Path { automatic, surface, renderer };

  // Opens the window (SDL's video must be up); throws std::runtime_error.
  Screen(int width = kDefaultWidth, int height = kDefaultHeight, Path path = Path::automatic);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Path path() const { return renderer_ != nullptr ? Path::renderer : Path::surface; }
  SDL_Window* sdl_window() const { return window_; }

  // The picture (kScreenWidth x kScreenHeight, 0xAARRGGBB), drawn into in
  // place, and show() once it is new, with the cells drawn.
  std::span<uint32_t> canvas() { return picture_; }
  std::span<const uint32_t> picture() const { return picture_; }
  void show(const vga::DrawnCells& drawn, vga::PixelRows band);
  // The last picture again, after the window was uncovered or resized.
  void show_again();
  void toggle_fullscreen();
  uint32_t window_id() const;

  // What the window shows, 0xAARRGGBB row by row, and its size.
  std::vector<uint32_t> read_back(int& width, int& height);
  // The window's rectangles the last show() sent to the display (on the
  // surface; on the renderer, the whole window).
  const std::vector<SDL_Rect>& updated() const { return updated_; }

 private:
  // One pixel of the window from two of the picture, in one direction:
  // picture pixels a and b, b's weight in 256ths.
  struct Tap {
    uint16_t a = 0, b = 0, weight = 0;
  };

  static std::vector<Tap> taps(int shown, int picture, int factor);
  void render();  // into the back buffer
  void fill_blocks();
  // The window's surface as it is now, the picture painted whole into it
  // where it is new or repaint_ asks for it (painted_whole_ tells).
  SDL_Surface* current_surface();
  // The picture's pixels [x0, x1) x [y0, y1) enlarged into the surface;
  // the window's rectangle they cover.
  SDL_Rect paint(int x0, int y0, int x1, int y1);
  void send(const std::vector<SDL_Rect>& rects);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::vector<uint32_t> picture_;  // 720 x 400
  std::vector<SDL_Rect> updated_;

  // The surface path.
  SDL_Surface* surface_ = nullptr;  // the window's, for the layout below
  int surface_width_ = 0, surface_height_ = 0;
  SDL_Surface* shadow_ = nullptr;  // 0xXXRRGGBB, where the window's pixels are not
  bool repaint_ = false;
  bool painted_whole_ = false;
  Layout layout_;
  std::vector<Tap> columns_, rows_;  // of the picture in the window

  // The renderer path.
  SDL_Texture* blocks_ = nullptr;    // the picture enlarged by whole factors
  int blocks_x_ = 0, blocks_y_ = 0;  // its factors
  vga::PixelRows stale_;             // the picture's rows not yet in blocks_; empty: none
};

}  // namespace fw::window
