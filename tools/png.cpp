// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/png.h"

#include <zlib.h>

#include <fstream>

namespace fw::tools {
namespace {

// Packs pixels into scanlines, deflates them with zlib and wraps the result in chunks behind the
// PNG signature. The whole file is built in memory first, so a failed compression leaves the
// output path untouched. Integers go out most significant byte first, as PNG requires, whatever
// the host's byte order.
void be32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// The length counts the data alone, but the CRC also covers the four type bytes: IHDR stores 13
// and is summed over 17.
void chunk(std::string& png, const char* type, const std::string& data) {
  be32(png, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  be32(png, static_cast<uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

bool write_png(const std::string& path, const std::vector<uint32_t>& argb, int width, int height,
               bool alpha) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < width; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y) * width + x];
      raw += static_cast<char>((p >> 16) & 0xFF);
      raw += static_cast<char>((p >> 8) & 0xFF);
      raw += static_cast<char>(p & 0xFF);
      if (alpha) raw += static_cast<char>(p >> 24);
    }
  }
  // Holds the buffer's capacity going into compress2 and the bytes used coming out, hence the
  // later resize.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9) != Z_OK)
    return false;
  packed.resize(packed_size);
  std::string header;
  be32(header, static_cast<uint32_t>(width));
  be32(header, static_cast<uint32_t>(height));
  header += '\x08';                   // 8 bits a sample
  header += alpha ? '\x06' : '\x02';  // RGBA or RGB
  header += std::string(3, '\0');     // deflate, adaptive filters, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << png;
  // A failed open or write leaves the stream failed, so this one test reports both.
  return static_cast<bool>(out.flush());
}

}  // namespace fw::tools
