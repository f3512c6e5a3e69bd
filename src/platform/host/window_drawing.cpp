#include "platform/host/window_drawing.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "core/console.h"
#include "core/utf8.h"
#include "platform/host/apps.h"
#include "platform/host/field_layout.h"

namespace quillon::platform::host {
namespace {

constexpr uint8_t kTitleBarShade = 232;
constexpr uint8_t kBorderShade = 180;
// Where the baseline sits in a grid row, as a share of the row's height.
constexpr double kBaselineInRow = 0.75;

// One rendered glyph: coverage bitmap and its offset from the pen position.
struct Glyph {
  int left = 0, top = 0, width = 0, rows = 0;
  std::vector<uint8_t> coverage;
};

// The font, loaded once, and glyphs rendered per pixel size. FreeType faces
// are not thread-safe, so everything goes through the one lock.
struct Font {
  std::mutex mu;
  bool tried = false;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::map<std::pair<int, char32_t>, Glyph> glyphs;  // (size in 1/64 px, character)

  bool ready() {
    if (tried) return face != nullptr;
    tried = true;
    if (FT_Init_FreeType(&lib) != 0) {
      core::print_err("[host] FreeType could not start; application text is not drawn");
      return false;
    }
    if (FT_New_Face(lib, kFieldFontPath, 0, &face) != 0) {
      face = nullptr;
      core::print_err("[host] font {} could not be loaded; application text is not drawn", kFieldFontPath);
      return false;
    }
    return true;
  }

  // The glyph at a size that makes the font's advance one cell wide.
  const Glyph* glyph(double cell_width_px, char32_t ch) {
    if (!ready()) return nullptr;
    // DejaVu Sans Mono advances 1233/2048 of its em size.
    const int size64 = std::max(1, static_cast<int>(std::lround(cell_width_px * 2048.0 / 1233.0 * 64)));
    auto key = std::make_pair(size64, ch);
    if (auto it = glyphs.find(key); it != glyphs.end()) return &it->second;
    if (glyphs.size() > 4096) glyphs.clear();  // many sizes in a long run: start over
    Glyph g;
    if (FT_Set_Char_Size(face, 0, size64, 72, 72) == 0 && FT_Load_Char(face, ch, FT_LOAD_RENDER) == 0) {
      FT_GlyphSlot slot = face->glyph;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(slot->bitmap.width);
      g.rows = static_cast<int>(slot->bitmap.rows);
      g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
      for (int r = 0; r < g.rows; ++r) {
        const uint8_t* src = slot->bitmap.buffer + static_cast<ptrdiff_t>(r) * slot->bitmap.pitch;
        std::copy_n(src, g.width, g.coverage.begin() + static_cast<ptrdiff_t>(r) * g.width);
      }
    }
    return &glyphs.emplace(key, std::move(g)).first->second;
  }
};

Font& font() {
  static Font* f = new Font();
  return *f;
}

// Maps global points to the output's pixels.
struct Mapping {
  const HostRect& area;
  double sx, sy;
  long px(double x) const { return std::lround((x - area.x) * sx); }
  long py(double y) const { return std::lround((y - area.y) * sy); }
};

// Pixel rectangle [x0, x1) x [y0, y1), clipped to the image.
struct PixelRect {
  long x0, y0, x1, y1;
  PixelRect clip(const RgbImage& img) const {
    return {std::max(0L, x0), std::max(0L, y0), std::min<long>(img.width, x1), std::min<long>(img.height, y1)};
  }
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

void fill(RgbImage& img, PixelRect r, uint8_t shade) {
  r = r.clip(img);
  if (r.empty()) return;
  for (long y = r.y0; y < r.y1; ++y) {
    std::fill_n(img.at(static_cast<int>(r.x0), static_cast<int>(y)), (r.x1 - r.x0) * 3, shade);
  }
}

void draw_frame(RgbImage& img, const Mapping& m, const HostRect& w) {
  PixelRect whole{m.px(w.x), m.py(w.y), m.px(w.x + w.width), m.py(w.y + w.height)};
  if (whole.clip(img).empty()) return;
  fill(img, whole, kBorderShade);
  PixelRect inner{whole.x0 + 1, whole.y0 + 1, whole.x1 - 1, whole.y1 - 1};
  fill(img, inner, 255);
  long bar_bottom = std::min(inner.y1, m.py(w.y + kWindowTitleBarHeight));
  fill(img, {inner.x0, inner.y0, inner.x1, bar_bottom}, kTitleBarShade);
}

// Draws the field's text on its grid, clipped to the window's content (below
// the title bar, inside the border).
void draw_field_text(RgbImage& img, const Mapping& m, const HostRect& w, const std::u32string& text) {
  PixelRect clip = PixelRect{m.px(w.x) + 1, m.py(w.y + kWindowTitleBarHeight), m.px(w.x + w.width) - 1,
                             m.py(w.y + w.height) - 1}
                       .clip(img);
  if (clip.empty()) return;
  const double cell_px = kFieldCellWidth * m.sx;
  Font& f = font();
  std::lock_guard g(f.mu);
  size_t row = 0, column = 0;
  for (char32_t ch : text) {
    if (ch == U'\n') {
      ++row, column = 0;
      continue;
    }
    const double cell_x = w.x + kFieldInsetX + static_cast<double>(column) * kFieldCellWidth;
    const double cell_y = w.y + kFieldInsetY + static_cast<double>(row) * kFieldLineHeight;
    ++column;
    if (ch == U' ' || ch == U'\t') continue;
    const Glyph* gl = f.glyph(cell_px, ch);
    if (!gl) return;
    const long pen_x = m.px(cell_x);
    const long baseline = m.py(cell_y + kFieldLineHeight * kBaselineInRow);
    for (int r = 0; r < gl->rows; ++r) {
      const long y = baseline - gl->top + r;
      if (y < clip.y0 || y >= clip.y1) continue;
      for (int c = 0; c < gl->width; ++c) {
        const long x = pen_x + gl->left + c;
        if (x < clip.x0 || x >= clip.x1) continue;
        const uint8_t a = gl->coverage[static_cast<size_t>(r) * gl->width + c];
        if (!a) continue;
        uint8_t* p = img.at(static_cast<int>(x), static_cast<int>(y));
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] * (255 - a) / 255);
      }
    }
  }
}

bool overlaps(const HostRect& a, const HostRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

void draw_application_windows(const HostRect& area, RgbImage& out) {
  if (!(area.width > 0) || !(area.height > 0) || out.width <= 0 || out.height <= 0) return;
  const Mapping m{area, out.width / area.width, out.height / area.height};
  auto apps = apps_list();
  // Each application's field lives in its front-most window that is not minimized.
  std::map<int32_t, const AppSnapshot*> by_pid;
  for (const auto& a : apps) by_pid[a.pid] = &a;
  auto order = apps_window_order();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const auto& [pid, win] = *it;
    if (win.minimized || !overlaps(win.frame, area)) continue;
    draw_frame(out, m, win.frame);
    auto app = by_pid.find(pid);
    if (app == by_pid.end() || app->second->text.empty()) continue;
    const auto& own = app->second->windows;
    auto field = std::find_if(own.begin(), own.end(), [](const AppWindowSnapshot& w) { return !w.minimized; });
    if (field != own.end() && field->number == win.number) {
      draw_field_text(out, m, win.frame, core::utf8_to_u32(app->second->text));
    }
  }
}

}  // namespace quillon::platform::host
