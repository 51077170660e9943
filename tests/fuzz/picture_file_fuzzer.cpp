// SPDX-License-Identifier: GPL-2.0-or-later
// Every byte string as the picture file, and its first bytes (up to a zero
// byte) as the program's path on the title row: the pictures load without a
// window; rows 2 to 25 of pages 2 and 3 are the file's two images as far as
// the file holds them, and the main one is shown; the path stays on row 1,
// written from column 1 in white on blue over the main picture's title row,
// which pages 1 to 3 share.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/game_folder_pc.h"
#include "platform/machine.h"
#include "shell/pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fw;
  constexpr size_t kRowBytes = pc::kColumns * 2;
  constexpr int kTitleAttr = 31;
  const fuzz::InGameFolder in_game_folder;
  fuzz::put_file("FALLWERK.API", data, size);
  const size_t path_length = std::find(data, data + std::min<size_t>(size, 300), 0) - data;
  const std::string path(reinterpret_cast<const char*>(data), path_length);

  fuzz::require(fuzz::run_loader([&path] { return api_einlesen(path.c_str()); }) == 1,
                "a readable picture file did not load");

  pc::Machine& m = pc::machine();
  for (int image = 0; image < 2; ++image) {
    const uint8_t* page = m.page(2 + image);
    for (size_t at = kRowBytes; at < pc::kPageBytes; ++at) {
      const size_t in_file = image * pc::kPageBytes + at;
      if (in_file >= size) break;
      fuzz::require(page[at] == data[in_file], "a picture's page is not the file's image");
    }
  }
  fuzz::require(std::equal(m.page(0) + kRowBytes, m.page(0) + pc::kPageBytes, m.page(2) + kRowBytes),
                "the screen below the title row is not the main picture");
  for (int page = 1; page <= 3; ++page) {
    fuzz::require(std::equal(m.page(0), m.page(0) + kRowBytes, m.page(page)), "a page has another title row");
  }
  const uint8_t* title = m.page(0);
  fuzz::require(title[0] == ' ' && title[1] == kTitleAttr,
                "the title row does not begin with a blank in white on blue");
  for (size_t at = 2; at < kRowBytes; at += 2) {
    const bool path_cell = title[at + 1] == kTitleAttr;
    const bool picture_cell = at + 1 >= size || (title[at] == data[at] && title[at + 1] == data[at + 1]);
    fuzz::require(path_cell || picture_cell,
                  "a cell of the title row is neither the path's nor the picture's");
  }
  return 0;
}
