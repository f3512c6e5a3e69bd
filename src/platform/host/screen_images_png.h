// RGB images and their PNG form, for the displays' screen images, captures and
// text recognition. Decoding accepts any PNG libpng reads (palette, grey, 16-bit,
// interlaced); transparency is composited onto white. Any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/result.h"

namespace quillon::platform::host {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row-major, 3 bytes per pixel

  static RgbImage filled(int width, int height, uint8_t r, uint8_t g, uint8_t b);
  uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
  const uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Images larger than this in either direction are refused.
inline constexpr int kMaxImageSide = 16384;

core::Result<RgbImage> png_decode(const std::vector<uint8_t>& png);
core::Result<std::vector<uint8_t>> png_encode(const RgbImage& image);

}  // namespace quillon::platform::host
