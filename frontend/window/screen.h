// The window on the desktop that shows the VGA text screen.
//
// The 720 x 400 picture is shown at the 4:3 of a monitor of its time,
// centred on black, as large as the window allows.  Its pixels stay sharp:
// it is first enlarged by whole factors (each pixel a block of pixels),
// then smoothed only over the last fraction of the way to the window's size
// (sharp bilinear), so a picture whose size is a whole multiple shows exact
// blocks.
// Alt-Enter and F11 switch to the full screen and back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frontend/common/vga_text.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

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

  // Opens the window (SDL's video must be up); throws std::runtime_error.
  Screen(int width = kDefaultWidth, int height = kDefaultHeight);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The picture (kScreenWidth x kScreenHeight, 0xAARRGGBB), drawn into in
  // place, and show() once it is new, with the band of pixel rows drawn.
  std::span<uint32_t> canvas() { return picture_; }
  std::span<const uint32_t> picture() const { return picture_; }
  void show(vga::PixelRows drawn = {});
  // The last picture again, after the window was uncovered or resized.
  void show_again();
  void toggle_fullscreen();
  uint32_t window_id() const;

  // What the window shows, 0xAARRGGBB row by row, and its size.
  std::vector<uint32_t> read_back(int& width, int& height);

 private:
  void render();  // into the back buffer
  void fill_blocks();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::vector<uint32_t> picture_;    // 720 x 400
  SDL_Texture* blocks_ = nullptr;    // the picture enlarged by whole factors
  int blocks_x_ = 0, blocks_y_ = 0;  // its factors
  vga::PixelRows stale_;             // the picture's rows not yet in blocks_; empty: none
};

}  // namespace fw::window
