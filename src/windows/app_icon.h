// The application icon: the embedded 32 x 32 RGBA PNG, its grayscale copy
// (shown while text expansion is off), and RGBA PNG decoding and encoding.
// Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace quillon::windows {

std::span<const unsigned char> embedded_icon_png();

struct RgbaImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // 4 bytes per pixel, rows from the top
};

core::Result<RgbaImage> png_decode_rgba(std::span<const unsigned char> png);
core::Result<std::vector<uint8_t>> png_encode_rgba(const RgbaImage& image);

// gray = 0.299 R + 0.587 G + 0.114 B in single precision, clamped to 0..255
// and truncated; alpha kept.
void grayscale_in_place(RgbaImage& image);

// The grayscale PNG, built once per process; the embedded icon's bytes
// unchanged when decoding or encoding fails.
const std::vector<uint8_t>& expansion_off_icon_png();

}  // namespace quillon::windows
