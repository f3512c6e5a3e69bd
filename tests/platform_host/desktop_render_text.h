// Draws words into an RgbImage with FreeType and the DejaVu Sans font, black
// on white, and reports the ink box of each word, so recognition tests can
// compare the boxes they get with where the words really are.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/screen_images_png.h"

namespace quillon::testing {

struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right/bottom exclusive
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Draws `text` (ASCII) with its baseline at y, starting at x; returns the ink box
// of each space-separated word.
inline std::vector<InkBox> draw_text(platform::host::RgbImage& img, int x, int baseline,
                                     const std::string& text, int pixel_size) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType init failed");
  FT_Face face;
  if (FT_New_Face(lib, kDejaVuSans, 0, &face)) throw std::runtime_error("font missing");
  FT_Set_Pixel_Sizes(face, 0, pixel_size);
  std::vector<InkBox> boxes;
  InkBox current;
  int pen = x;
  for (char ch : text) {
    if (ch == ' ') {
      if (current.right >= 0) boxes.push_back(current);
      current = InkBox{};
    }
    if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_RENDER)) continue;
    FT_GlyphSlot g = face->glyph;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        uint8_t a = g->bitmap.buffer[row * g->bitmap.pitch + col];
        if (!a) continue;
        int px = pen + g->bitmap_left + static_cast<int>(col);
        int py = baseline - g->bitmap_top + static_cast<int>(row);
        if (px < 0 || py < 0 || px >= img.width || py >= img.height) continue;
        uint8_t* p = img.at(px, py);
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::min<int>(p[k], 255 - a));
        if (a > 96) {
          current.left = std::min(current.left, px);
          current.top = std::min(current.top, py);
          current.right = std::max(current.right, px + 1);
          current.bottom = std::max(current.bottom, py + 1);
        }
      }
    }
    pen += static_cast<int>(g->advance.x >> 6);
  }
  if (current.right >= 0) boxes.push_back(current);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return boxes;
}

}  // namespace quillon::testing
