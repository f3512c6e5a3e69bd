// A stand-in for the PDFium shared library, answered by poppler. It exports,
// under PDFium's names and with PDFium's C signatures, exactly the functions
// the references library binds (references/extract/pdfium_api.h), and keeps
// to PDFium's documented contract for each:
//
//   FPDF_LoadDocument   a path and an optional password; a missing file,
//                       a damaged one and a wrong or missing password fail
//                       with FPDF_ERR_FILE, FPDF_ERR_FORMAT, FPDF_ERR_PASSWORD
//                       (read back with FPDF_GetLastError, which is only
//                       meaningful after a failure: FPDF_LoadPage and the
//                       others fail without setting it, as PDFium's do)
//   FPDF_GetPageWidthF  the crop box in points, width and height swapped on
//   /HeightF            a page turned by 90 or 270 degrees; a degenerate box
//                       gives 0
//   FPDFText_GetBoundedText
//                       the text inside a rectangle of the upright page (origin
//                       at the bottom left) as UTF-16 units, no terminator:
//                       without a buffer the number of units, with one the
//                       number copied (at most buflen)
//   FPDF_GetMetaText    an Info entry as UTF-16LE with a two-byte terminator;
//                       answers the byte count with the terminator (2 for an
//                       absent entry, 0 without a document or an Info
//                       dictionary) and copies only into a buffer that holds
//                       it all
//   FPDFBitmap_*        B, G, R, A bytes per pixel (the fourth byte unused
//                       without alpha), stride width × 4, zero-filled;
//                       FillRect takes 0xAARRGGBB
//   FPDF_RenderPageBitmap
//                       the page drawn over what the bitmap holds at the
//                       given place and size, turned by rotate × 90 degrees
//                       clockwise; with FPDF_REVERSE_BYTE_ORDER the drawing
//                       writes R, G, B, A and leaves the bytes it does not
//                       cover as they were
//   FPDFDOC_InitFormFillEnvironment / FPDF_FFLDraw / ...Exit
//                       a handle for a form-fill description of version 1
//                       or 2 (none otherwise)
//
// What it does not do: poppler draws a page's annotations and form fields
// with the page whatever the flags say, so FPDF_RenderPageBitmap always
// includes them and FPDF_FFLDraw adds nothing; the other render flags
// (grayscale, LCD text, printing) are ignored; only the functions above
// exist. poppler's diagnostics go where the process sends them: the error
// function is poppler's one process-wide setting, which the program's own
// poppler module owns, and this library may be unloaded while poppler stays.
//
// Any thread: a document, page or bitmap is used by one thread at a time,
// as with PDFium.
//
// Built without FPDF_RenderPageBitmap when QUILLON_STAND_IN_WITHOUT_RENDER is
// defined, for tests of a library that lacks a function.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#define QUILLON_PDFIUM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr unsigned long kErrSuccess = 0;
constexpr unsigned long kErrFile = 2;
constexpr unsigned long kErrFormat = 3;
constexpr unsigned long kErrPassword = 4;
constexpr int kReverseByteOrder = 0x10;
// The largest bitmap handed out, in bytes (PDFium refuses sizes whose buffer
// it cannot address).
constexpr size_t kMaxBitmapBytes = size_t{1} << 31;

std::atomic<unsigned long> g_last_error{kErrSuccess};

struct Doc {
  std::unique_ptr<poppler::document> doc;
};

struct Page {
  std::unique_ptr<poppler::page> page;
  double width = 0;   // points, after the page's rotation
  double height = 0;
};

// The text of the last rectangle asked for, so that the length call and the
// buffer call that follows it lay the page out once.
struct TextPage {
  Page* page;
  std::optional<poppler::rectf> area;
  poppler::ustring text;
};

struct Bitmap {
  int width;
  int height;
  bool alpha;
  std::vector<uint8_t> pixels;  // B, G, R, A
};

struct FormFillInfo {
  int version;
};

int g_form_handle;

#ifndef QUILLON_STAND_IN_WITHOUT_RENDER
poppler::rotation_enum rotation(int quarter_turns) {
  switch (quarter_turns & 3) {
    case 1: return poppler::rotate_90;
    case 2: return poppler::rotate_180;
    case 3: return poppler::rotate_270;
    default: return poppler::rotate_0;
  }
}
#endif

}  // namespace

QUILLON_PDFIUM_EXPORT void FPDF_InitLibrary() {}
QUILLON_PDFIUM_EXPORT void FPDF_DestroyLibrary() {}
QUILLON_PDFIUM_EXPORT unsigned long FPDF_GetLastError() { return g_last_error.load(); }

QUILLON_PDFIUM_EXPORT void* FPDF_LoadDocument(const char* path, const char* password) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    g_last_error = kErrFile;
    return nullptr;
  }
  const std::string pw = password ? password : "";
  std::unique_ptr<poppler::document> d(poppler::document::load_from_file(path, pw, pw));
  if (!d) {
    g_last_error = kErrFormat;
    return nullptr;
  }
  if (d->is_locked()) {
    g_last_error = kErrPassword;
    return nullptr;
  }
  g_last_error = kErrSuccess;
  return new Doc{std::move(d)};
}

QUILLON_PDFIUM_EXPORT void FPDF_CloseDocument(void* doc) { delete static_cast<Doc*>(doc); }

QUILLON_PDFIUM_EXPORT int FPDF_GetPageCount(void* doc) { return doc ? static_cast<Doc*>(doc)->doc->pages() : 0; }

QUILLON_PDFIUM_EXPORT void* FPDF_LoadPage(void* doc, int index) {
  auto* d = static_cast<Doc*>(doc);
  if (!d || index < 0 || index >= d->doc->pages()) return nullptr;
  std::unique_ptr<poppler::page> p(d->doc->create_page(index));
  if (!p) return nullptr;
  auto* page = new Page;
  poppler::rectf box = p->page_rect(poppler::crop_box);
  page->width = std::max(0.0, box.width());
  page->height = std::max(0.0, box.height());
  if (p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape)
    std::swap(page->width, page->height);
  page->page = std::move(p);
  return page;
}

QUILLON_PDFIUM_EXPORT void FPDF_ClosePage(void* page) { delete static_cast<Page*>(page); }
QUILLON_PDFIUM_EXPORT float FPDF_GetPageWidthF(void* page) {
  return page ? static_cast<float>(static_cast<Page*>(page)->width) : 0.0f;
}
QUILLON_PDFIUM_EXPORT float FPDF_GetPageHeightF(void* page) {
  return page ? static_cast<float>(static_cast<Page*>(page)->height) : 0.0f;
}

QUILLON_PDFIUM_EXPORT void* FPDFText_LoadPage(void* page) {
  return page ? new TextPage{static_cast<Page*>(page), std::nullopt, {}} : nullptr;
}
QUILLON_PDFIUM_EXPORT void FPDFText_ClosePage(void* text_page) { delete static_cast<TextPage*>(text_page); }

QUILLON_PDFIUM_EXPORT int FPDFText_GetBoundedText(void* text_page, double left, double top, double right,
                                                  double bottom, unsigned short* buffer, int buflen) {
  auto* tp = static_cast<TextPage*>(text_page);
  if (!tp) return 0;
  const Page& p = *tp->page;
  // PDF space (origin at the bottom left) to poppler's (origin at the top left).
  double x0 = std::min(left, right), x1 = std::max(left, right);
  double y0 = std::min(top, bottom), y1 = std::max(top, bottom);
  poppler::rectf area(x0, p.height - y1, x1 - x0, y1 - y0);
  if (!tp->area || tp->area->left() != area.left() || tp->area->top() != area.top() ||
      tp->area->width() != area.width() || tp->area->height() != area.height()) {
    tp->text = p.page->text(area, poppler::page::non_raw_non_physical_layout);
    std::erase(tp->text, static_cast<unsigned short>('\f'));
    tp->area = area;
  }
  const int n = static_cast<int>(std::min<size_t>(tp->text.size(), std::numeric_limits<int>::max()));
  if (!buffer || buflen <= 0) return n;
  const int copied = std::min(n, buflen);
  std::memcpy(buffer, tp->text.data(), static_cast<size_t>(copied) * 2);
  return copied;
}

QUILLON_PDFIUM_EXPORT unsigned long FPDF_GetMetaText(void* doc, const char* tag, void* buffer, unsigned long buflen) {
  auto* d = static_cast<Doc*>(doc);
  if (!d || !tag) return 0;
  if (d->doc->info_keys().empty()) return 0;  // no Info dictionary
  poppler::ustring value = d->doc->info_key(tag);
  const unsigned long bytes = (value.size() + 1) * 2;
  if (buffer && buflen >= bytes) {
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < value.size(); ++i) {  // UTF-16LE whatever the machine's order
      out[2 * i] = static_cast<unsigned char>(value[i] & 0xFF);
      out[2 * i + 1] = static_cast<unsigned char>(value[i] >> 8);
    }
    out[bytes - 2] = out[bytes - 1] = 0;
  }
  return bytes;
}

QUILLON_PDFIUM_EXPORT void* FPDFBitmap_Create(int width, int height, int alpha) {
  if (width <= 0 || height <= 0) return nullptr;
  if (static_cast<size_t>(width) * static_cast<size_t>(height) > kMaxBitmapBytes / 4) return nullptr;
  return new Bitmap{width, height, alpha != 0, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 0)};
}

QUILLON_PDFIUM_EXPORT int FPDFBitmap_FillRect(void* bitmap, int left, int top, int width, int height,
                                              unsigned long color) {
  auto* b = static_cast<Bitmap*>(bitmap);
  if (!b) return 0;
  if (!b->alpha) color |= 0xFF000000UL;
  const uint8_t bgra[4] = {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                           static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 24)};
  const long x_end = std::min<long>(b->width, static_cast<long>(left) + width);
  const long y_end = std::min<long>(b->height, static_cast<long>(top) + height);
  for (long y = std::max(0, top); y < y_end; ++y)
    for (long x = std::max(0, left); x < x_end; ++x)
      std::memcpy(&b->pixels[(static_cast<size_t>(y) * b->width + x) * 4], bgra, 4);
  return 1;
}

QUILLON_PDFIUM_EXPORT void* FPDFBitmap_GetBuffer(void* bitmap) {
  return bitmap ? static_cast<Bitmap*>(bitmap)->pixels.data() : nullptr;
}
QUILLON_PDFIUM_EXPORT int FPDFBitmap_GetStride(void* bitmap) {
  return bitmap ? static_cast<Bitmap*>(bitmap)->width * 4 : 0;
}
QUILLON_PDFIUM_EXPORT void FPDFBitmap_Destroy(void* bitmap) { delete static_cast<Bitmap*>(bitmap); }

#ifndef QUILLON_STAND_IN_WITHOUT_RENDER
QUILLON_PDFIUM_EXPORT void FPDF_RenderPageBitmap(void* bitmap, void* page, int start_x, int start_y, int size_x,
                                                 int size_y, int rotate, int flags) {
  auto* b = static_cast<Bitmap*>(bitmap);
  auto* p = static_cast<Page*>(page);
  if (!b || !p || size_x <= 0 || size_y <= 0 || p->width <= 0 || p->height <= 0) return;
  // The page as it stands after the extra turn, scaled to the target size.
  const bool sideways = (rotate & 1) != 0;
  const double shown_w = sideways ? p->height : p->width;
  const double shown_h = sideways ? p->width : p->height;
  // Only the part of the target that falls inside the bitmap is drawn.
  const int x_from = std::max(0, -start_x), y_from = std::max(0, -start_y);
  const int x_to = std::min(size_x, b->width - start_x), y_to = std::min(size_y, b->height - start_y);
  if (x_from >= x_to || y_from >= y_to) return;
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_argb32);
  renderer.set_paper_color(0x00ffffff);  // transparent: the page is drawn over the bitmap
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  poppler::image img = renderer.render_page(p->page.get(), 72.0 * size_x / shown_w, 72.0 * size_y / shown_h, x_from,
                                            y_from, x_to - x_from, y_to - y_from, rotation(rotate));
  if (!img.is_valid()) return;
  // Which byte of a bitmap pixel takes blue, green and red.
  const bool rgba = (flags & kReverseByteOrder) != 0;
  const int blue_at = rgba ? 2 : 0, red_at = rgba ? 0 : 2;
  const int w = std::min(img.width(), x_to - x_from), h = std::min(img.height(), y_to - y_from);
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const uint8_t*>(img.const_data()) + static_cast<size_t>(y) * img.bytes_per_row();
    uint8_t* row = &b->pixels[(static_cast<size_t>(start_y + y_from + y) * b->width + start_x + x_from) * 4];
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = src + x * 4;  // premultiplied B, G, R, A
      uint8_t* d = row + x * 4;
      const unsigned a = s[3];
      d[blue_at] = static_cast<uint8_t>(s[0] + d[blue_at] * (255 - a) / 255);
      d[1] = static_cast<uint8_t>(s[1] + d[1] * (255 - a) / 255);
      d[red_at] = static_cast<uint8_t>(s[2] + d[red_at] * (255 - a) / 255);
      if (b->alpha) d[3] = static_cast<uint8_t>(a + d[3] * (255 - a) / 255);
    }
  }
}
#endif

QUILLON_PDFIUM_EXPORT void* FPDFDOC_InitFormFillEnvironment(void* doc, void* info) {
  if (!doc || !info) return nullptr;
  const int version = static_cast<FormFillInfo*>(info)->version;
  return version == 1 || version == 2 ? &g_form_handle : nullptr;
}
QUILLON_PDFIUM_EXPORT void FPDF_FFLDraw(void*, void*, void*, int, int, int, int, int, int) {}
QUILLON_PDFIUM_EXPORT void FPDFDOC_ExitFormFillEnvironment(void*) {}
