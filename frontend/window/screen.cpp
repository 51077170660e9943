// SPDX-License-Identifier: GPL-2.0-or-later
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

// Brings the 720 x 400 picture to the window along one of two paths, settled in the constructor.
// On the surface path current_surface() brings the layout and the sampling tables in line with the
// window's surface, paint() resamples the changed cells into it and send() passes their rectangles
// to the display. On the renderer path show() gathers the changed rows in stale_, fill_blocks()
// copies them enlarged into a texture, and render() has SDL stretch that over the window. Both
// paths place the picture with fit().
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + SDL_GetError()); }

}  // namespace

// The largest 4:3 rectangle that fits, centred. A window of 1920 x 1080 gives 1440 x 1080 at x =
// 240, y = 0, with both factors 2 (1440 / 720, and 1080 / 400 rounded down).
Layout fit(int window_width, int window_height) {
  Layout l;
  l.width = std::max(1, std::min(window_width, window_height * 4 / 3));
  l.height = std::max(1, l.width * 3 / 4);
  l.x = (window_width - l.width) / 2;
  l.y = (window_height - l.height) / 2;
  // At least 1 even where the window is smaller than the picture: taps() divides by the factor,
  // and the texture's size is multiplied by it.
  l.factor_x = std::max(1, l.width / vga::kScreenWidth);
  l.factor_y = std::max(1, l.height / vga::kScreenHeight);
  return l;
}

Screen::Screen(int width, int height, Path path)
    : picture_(static_cast<size_t>(vga::kScreenWidth) * vga::kScreenHeight, vga::argb(0)) {
  window_ = SDL_CreateWindow("FALLWERK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) fail("no window");
  SDL_SetWindowMinimumSize(window_, 320, 240);
  // The desktop entry's icon reaches only a window started from the menu.
  vga::Icon icon = vga::draw_icon();
  // The surface only borrows icon.pixels, so icon must outlive it; SDL keeps a copy of its own for
  // the window.
  if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.side, icon.side, 32,
                                                                icon.side * 4, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }
  if (path == Path::automatic) {
    const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    // Unset, empty, "0", "false" and "software" all stay with the surface; another value, such as
    // "1" or "opengl", takes the renderer.
    const bool accelerate = hint != nullptr && *hint != '\0' && std::strcmp(hint, "0") != 0 &&
                            SDL_strcasecmp(hint, "false") != 0 && SDL_strcasecmp(hint, "software") != 0;
    path = accelerate ? Path::renderer : Path::surface;
  }
  if (path == Path::surface) {
    // Else SDL keeps the window's surface in a texture of a renderer of its own.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    if (SDL_GetWindowSurface(window_) == nullptr) path = Path::renderer;  // Wayland's own driver has none
  }
  if (path == Path::renderer) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) fail("no renderer");
  }
}

// The texture belongs to the renderer and the renderer to the window, so they go in that order.
// surface_ is the window's own and is not freed here.
Screen::~Screen() {
  if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
  if (blocks_ != nullptr) SDL_DestroyTexture(blocks_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void Screen::show(const vga::DrawnCells& drawn, vga::PixelRows band) {
  if (renderer_ != nullptr) {
    // Rows still waiting are joined with the new ones into one band: 16 to 32 and 64 to 80 become
    // 16 to 80. The rows between are copied needlessly but correctly, as picture_ holds them too.
    if (band.top < band.bottom) {
      stale_ = stale_.top < stale_.bottom
                   ? vga::PixelRows{std::min(stale_.top, band.top), std::max(stale_.bottom, band.bottom)}
                   : band;
    }
    show_again();
    return;
  }
  // A repaint inside current_surface() has already painted the new cells with all the others, so
  // the whole window is sent and the cells are not gone through.
  if (SDL_Surface* surface = current_surface(); painted_whole_) {
    send({SDL_Rect{0, 0, surface->w, surface->h}});
    return;
  }
  std::vector<SDL_Rect> rects;
  for (int y = 0; y < pc::kRows; ++y) {
    if (drawn[y].empty()) continue;
    const SDL_Rect r = paint(drawn[y].left * vga::kCellWidth, y * vga::kCellHeight,
                             drawn[y].right * vga::kCellWidth, (y + 1) * vga::kCellHeight);
    // In a window smaller than the picture, a few cells may have no window pixel that samples
    // them.
    if (r.w <= 0 || r.h <= 0) continue;
    // A block of cells several rows high goes as one rectangle.
    if (!rects.empty() && rects.back().x == r.x && rects.back().w == r.w &&
        rects.back().y + rects.back().h >= r.y) {
      rects.back().h = r.y + r.h - rects.back().y;
    } else {
      rects.push_back(r);
    }
  }
  send(rects);
}

void Screen::show_again() {
  if (renderer_ != nullptr) {
    render();
    SDL_RenderPresent(renderer_);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    updated_ = {SDL_Rect{0, 0, w, h}};
    return;
  }
  // Uncovered, or a new surface of the same size: SDL makes one at each
  // change of size, and a size may come back before it is looked at.
  repaint_ = true;
  SDL_Surface* surface = current_surface();
  send({SDL_Rect{0, 0, surface->w, surface->h}});
}

namespace {

// p and q mixed, q's weight w in 256ths, channel by channel, rounded.
uint32_t mix(uint32_t p, uint32_t q, uint32_t w) {
  const uint32_t rb = (((p & 0xFF00FF) * (256 - w) + (q & 0xFF00FF) * w + 0x800080) >> 8) & 0xFF00FF;
  const uint32_t g = (((p & 0x00FF00) * (256 - w) + (q & 0x00FF00) * w + 0x008000) >> 8) & 0x00FF00;
  return 0xFF000000u | rb | g;
}

// Whether paint() can write its words straight into the surface. The top byte is not looked at, so
// it may be alpha or unused.
bool window_order(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0x00FF00 && f->Bmask == 0x0000FF;
}

}  // namespace

// Where each pixel of the window samples the picture enlarged by whole
// factors, and smoothed from there as a GPU's linear filter does: at its
// centre, between the two nearest enlarged pixels, clamped at the edges, in
// 256ths, mixed x first, rounded at each step (so the picture is the one
// Mesa's renderer shows, to the byte).
std::vector<Screen::Tap> Screen::taps(int shown, int picture, int factor) {
  std::vector<Tap> out(static_cast<size_t>(shown));
  const int64_t enlarged = int64_t{picture} * factor;
  for (int i = 0; i < shown; ++i) {
    // (i + 1/2) * enlarged / shown - 1/2, in 256ths, to the nearest
    const int64_t twice = 256 * ((2 * int64_t{i} + 1) * enlarged - shown) + shown;
    Tap& t = out[static_cast<size_t>(i)];
    // Left of the first pixel's centre: the tap stays at its zeros, the first picture pixel
    // unmixed.
    if (twice <= 0) continue;
    // For 960 shown of 720 at factor 1, i = 1 gives twice = 308160 and at = 160: pixel 0 mixed
    // with pixel 1, the latter weighing 160 of 256.
    const int64_t at = twice / (2 * int64_t{shown});
    const int64_t first = at >> 8;
    const int64_t second = std::min(first + 1, enlarged - 1);
    t.a = static_cast<uint16_t>(first / factor);
    t.b = static_cast<uint16_t>(second / factor);
    // Two enlarged pixels from the same block have one colour, so nothing is mixed; this keeps the
    // blocks sharp.
    t.weight = t.a == t.b ? 0 : static_cast<uint16_t>(at & 0xFF);
    // An unmixed tap must not name a second pixel, or paint() would count it among those a change
    // of that pixel reaches.
    if (t.weight == 0) t.b = t.a;
  }
  return out;
}

SDL_Surface* Screen::current_surface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) fail("no window surface");
  // Tells of this call alone: show() reads it directly afterwards.
  painted_whole_ = false;
  // All that is derived from the surface's size or format is made anew here, the shadow included,
  // and the new surface holds nothing of the picture yet.
  if (surface != surface_ || surface->w != surface_width_ || surface->h != surface_height_) {
    surface_ = surface;
    surface_width_ = surface->w;
    surface_height_ = surface->h;
    layout_ = fit(surface->w, surface->h);
    columns_ = taps(layout_.width, vga::kScreenWidth, layout_.factor_x);
    rows_ = taps(layout_.height, vga::kScreenHeight, layout_.factor_y);
    if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
    if (!window_order(surface->format)) {
      shadow_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
      if (shadow_ == nullptr) fail("no memory for the picture");
    }
    repaint_ = true;
  }
  if (repaint_) {
    // Black first, for the bars beside the picture: paint() writes only inside the layout.
    SDL_FillRect(shadow_ != nullptr ? shadow_ : surface_, nullptr, 0);
    paint(0, 0, vga::kScreenWidth, vga::kScreenHeight);
    repaint_ = false;
    painted_whole_ = true;
  }
  return surface;
}

SDL_Rect Screen::paint(int x0, int y0, int x1, int y1) {
  // The window's pixels that sample the picture's [from, to).
  const auto reach = [](const std::vector<Tap>& taps, int from, int to) {
    // Both a and b never fall along the taps, so the ends can be found by halving. At 960 wide,
    // picture pixel 1 is sampled by window pixels 1 (from 0 and 1) and 2 (from 1 and 2), so [1, 2)
    // gives [1, 3).
    const auto first =
        std::partition_point(taps.begin(), taps.end(), [&](const Tap& t) { return t.b < from; });
    const auto last = std::partition_point(first, taps.end(), [&](const Tap& t) { return t.a < to; });
    return std::pair<int, int>(static_cast<int>(first - taps.begin()), static_cast<int>(last - taps.begin()));
  };
  const auto [left, right] = reach(columns_, x0, x1);
  const auto [top, bottom] = reach(rows_, y0, y1);
  SDL_Surface* target = shadow_ != nullptr ? shadow_ : surface_;
  const bool locked = SDL_MUSTLOCK(target) && SDL_LockSurface(target) == 0;
  for (int y = top; y < bottom; ++y) {
    const Tap& row = rows_[static_cast<size_t>(y)];
    const uint32_t* upper = picture_.data() + static_cast<size_t>(row.a) * vga::kScreenWidth;
    const uint32_t* lower = picture_.data() + static_cast<size_t>(row.b) * vga::kScreenWidth;
    // The pitch is in bytes and may exceed the width times 4, so rows are stepped in bytes before
    // the cast.
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                            static_cast<size_t>(layout_.y + y) * target->pitch) +
                layout_.x;
    for (int x = left; x < right; ++x) {
      const Tap& column = columns_[static_cast<size_t>(x)];
      uint32_t pixel =
          column.weight == 0 ? upper[column.a] : mix(upper[column.a], upper[column.b], column.weight);
      // x is mixed before y, each rounded; the other order could differ in the last bit.
      if (row.weight != 0) {
        const uint32_t below =
            column.weight == 0 ? lower[column.a] : mix(lower[column.a], lower[column.b], column.weight);
        pixel = mix(pixel, below, row.weight);
      }
      out[x] = pixel;
    }
  }
  if (locked) SDL_UnlockSurface(target);
  return {layout_.x + left, layout_.y + top, right - left, bottom - top};
}

void Screen::send(const std::vector<SDL_Rect>& rects) {
  updated_ = rects;
  if (rects.empty()) return;
  if (shadow_ != nullptr) {
    // r is a copy because SDL_BlitSurface writes the clipped rectangle back into its last
    // argument; rects is still needed unchanged below.
    for (SDL_Rect r : rects) SDL_BlitSurface(shadow_, &r, surface_, &r);
  }
  SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

// Leaves presenting to the caller, since read_back() must read the back buffer before it is
// presented.
void Screen::render() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  const Layout l = fit(w, h);
  // The texture depends on the factors, not on the window's exact size, so most small steps of a
  // resize keep it.
  if (blocks_ == nullptr || blocks_x_ != l.factor_x || blocks_y_ != l.factor_y) {
    if (blocks_ != nullptr) SDL_DestroyTexture(blocks_);
    blocks_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                vga::kScreenWidth * l.factor_x, vga::kScreenHeight * l.factor_y);
    if (blocks_ == nullptr) fail("no texture");
    // SDL smooths the remaining stretch from whole blocks to the layout's size.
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
  // A locked streaming texture need not show its old contents, so every line of the band is
  // written below.
  if (SDL_LockTexture(blocks_, &band, &data, &pitch) != 0) fail("no texture memory");
  auto* rows = static_cast<uint8_t*>(data);
  for (int y = 0; y < stale_.bottom - stale_.top; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(rows + static_cast<size_t>(y) * blocks_y_ * pitch);
    const uint32_t* in = picture_.data() + static_cast<size_t>(stale_.top + y) * vga::kScreenWidth;
    // The first line of each block row is widened pixel by pixel; the other blocks_y_ - 1 lines
    // are copies of it.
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
  // Drawn at once in the new size, without waiting for the window's events.
  show_again();
}

uint32_t Screen::window_id() const { return SDL_GetWindowID(window_); }

std::vector<uint32_t> Screen::read_back(int& width, int& height) {
  if (renderer_ == nullptr) {
    // Called for its effect: after a resize it repaints, so that what is read matches the present
    // size.
    current_surface();
    const SDL_Surface* from = shadow_ != nullptr ? shadow_ : surface_;
    width = from->w;
    height = from->h;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(from->pixels) +
                                                          static_cast<size_t>(y) * from->pitch);
      // The surface's top byte may hold anything, so alpha is set to opaque here.
      for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | row[x];
    }
    return pixels;
  }
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  // Drawn again: what was presented is no longer in the back buffer.
  render();
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4);
  SDL_RenderPresent(renderer_);
  return pixels;
}

}  // namespace fw::window
