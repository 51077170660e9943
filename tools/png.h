// SPDX-License-Identifier: GPL-2.0-or-later
// A PNG file of 0xAARRGGBB pixels, for the tools that draw pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw::tools {

// Writes width x height pixels, row by row, as 8-bit RGB, or RGBA with
// alpha.  False when the file could not be written.
bool write_png(const std::string& path, const std::vector<uint32_t>& argb, int width, int height,
               bool alpha = false);

}  // namespace fw::tools
