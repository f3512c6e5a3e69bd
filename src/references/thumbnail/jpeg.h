// Baseline JPEG (JFIF) encoding of 8-bit RGB pixels with libjpeg-turbo.
// Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::references {

inline constexpr int kThumbnailJpegQuality = 82;

// `rgb` holds width × height pixels of three bytes, rows top to bottom.
// Errors are the encoder's message.
core::Result<std::string> jpeg_encode_rgb(const std::vector<uint8_t>& rgb, int width, int height, int quality);

}  // namespace quillon::references
