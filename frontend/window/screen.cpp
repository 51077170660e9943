#include "frontend/window/screen.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "frontend/common/vga_icon.h"
#include "frontend/common/vga_text.h"

namespace fw::window {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + SDL_GetError()); }

}  // namespace

Layout fit(int window_width, int window_height) {
  Layout l;
  l.width = std::max(1, std::min(window_width, window_height * 4 / 3));
  l.height = std::max(1, l.width * 3 / 4);
  l.x = (window_width - l.width) / 2;
  l.y = (window_height - l.height) / 2;
  l.factor_x = std::max(1, l.width / vga::kScreenWidth);
  l.factor_y = std::max(1, l.height / vga::kScreenHeight);
  return l;
}

Screen::Screen(int width, int height)
    : picture_(static_cast<size_t>(vga::kScreenWidth) * vga::kScreenHeight, vga::argb(0)) {
  window_ = SDL_CreateWindow("FALLWERK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) fail("no window");
  SDL_SetWindowMinimumSize(window_, 320, 240);
  // The desktop entry's icon reaches only a window started from the menu.
  vga::Icon icon = vga::draw_icon();
  if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.side, icon.side, 32,
                                                                icon.side * 4, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) fail("no renderer");
}

Screen::~Screen() {
  if (blocks_ != nullptr) SDL_DestroyTexture(blocks_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void Screen::show(vga::PixelRows drawn) {
  if (stale_.top < stale_.bottom)
    drawn = {std::min(stale_.top, drawn.top), std::max(stale_.bottom, drawn.bottom)};
  stale_ = drawn;
  show_again();
}

void Screen::show_again() {
  render();
  SDL_RenderPresent(renderer_);
}

void Screen::render() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  const Layout l = fit(w, h);
  if (blocks_ == nullptr || blocks_x_ != l.factor_x || blocks_y_ != l.factor_y) {
    if (blocks_ != nullptr) SDL_DestroyTexture(blocks_);
    blocks_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                vga::kScreenWidth * l.factor_x, vga::kScreenHeight * l.factor_y);
    if (blocks_ == nullptr) fail("no texture");
    SDL_SetTextureScaleMode(blocks_, SDL_ScaleModeLinear);
    blocks_x_ = l.factor_x;
    blocks_y_ = l.factor_y;
    stale_ = {};
  }
  if (stale_.top < stale_.bottom) fill_blocks();
  // The whole window, as it is now: SDL moves its own idea of the size on
  // only when the size's event has been taken.
  SDL_RenderSetViewport(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect to{l.x, l.y, l.width, l.height};
  SDL_RenderCopy(renderer_, blocks_, nullptr, &to);
}

// Each pixel of the stale rows as a block of blocks_x_ x blocks_y_.
void Screen::fill_blocks() {
  const SDL_Rect band{0, stale_.top * blocks_y_, vga::kScreenWidth * blocks_x_,
                      (stale_.bottom - stale_.top) * blocks_y_};
  void* data = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(blocks_, &band, &data, &pitch) != 0) fail("no texture memory");
  auto* rows = static_cast<uint8_t*>(data);
  for (int y = 0; y < stale_.bottom - stale_.top; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(rows + static_cast<size_t>(y) * blocks_y_ * pitch);
    const uint32_t* in = picture_.data() + static_cast<size_t>(stale_.top + y) * vga::kScreenWidth;
    for (int x = 0; x < vga::kScreenWidth; ++x) std::fill_n(out + x * blocks_x_, blocks_x_, in[x]);
    for (int k = 1; k < blocks_y_; ++k)
      std::memcpy(rows + (static_cast<size_t>(y) * blocks_y_ + k) * pitch, out,
                  static_cast<size_t>(vga::kScreenWidth) * blocks_x_ * 4);
  }
  SDL_UnlockTexture(blocks_);
  stale_ = {0, 0};
}

void Screen::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  show_again();
}

uint32_t Screen::window_id() const { return SDL_GetWindowID(window_); }

std::vector<uint32_t> Screen::read_back(int& width, int& height) {
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  // Drawn again: what was presented is no longer in the back buffer.
  render();
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4);
  SDL_RenderPresent(renderer_);
  return pixels;
}

}  // namespace fw::window
