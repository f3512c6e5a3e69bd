// A stand-in for the PDFium shared library in tests: the functions the
// references library binds, exported under PDFium's names with PDFium's C
// signatures, answered by poppler. Documents open from a path (an encrypted
// one fails with PDFium's password error), pages report their size in
// points, bounded text comes as UTF-16, document information entries as
// UTF-16 with a terminator, bitmaps are BGRA (RGBA after a render with the
// reverse-byte-order flag) and pages are drawn with poppler's renderer over
// what the bitmap holds. Form calls do nothing.
//
// Built without FPDF_RenderPageBitmap when QUILLON_STAND_IN_WITHOUT_RENDER is
// defined, for tests of a library that lacks a function. Its file name is no
// place the program looks for PDFium; tests copy it where they need it.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr unsigned long kErrSuccess = 0;
constexpr unsigned long kErrFile = 2;
constexpr unsigned long kErrFormat = 3;
constexpr unsigned long kErrPassword = 4;
constexpr unsigned long kErrPage = 6;
constexpr int kReverseByteOrder = 0x10;

std::atomic<unsigned long> g_last_error{kErrSuccess};

struct Doc {
  std::unique_ptr<poppler::document> doc;
};

struct Page {
  std::unique_ptr<poppler::page> page;
  double width = 0;   // points, after the page's rotation
  double height = 0;
};

struct TextPage {
  Page* page;
};

struct Bitmap {
  int width;
  int height;
  std::vector<uint8_t> pixels;  // B, G, R, A
};

int g_form_handle;

}  // namespace

extern "C" {

void FPDF_InitLibrary() {}
void FPDF_DestroyLibrary() {}
unsigned long FPDF_GetLastError() { return g_last_error.load(); }

void* FPDF_LoadDocument(const char* path, const char* password) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    g_last_error = kErrFile;
    return nullptr;
  }
  std::unique_ptr<poppler::document> d(poppler::document::load_from_file(path, password ? password : "",
                                                                        password ? password : ""));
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

void FPDF_CloseDocument(void* doc) { delete static_cast<Doc*>(doc); }

int FPDF_GetPageCount(void* doc) { return doc ? static_cast<Doc*>(doc)->doc->pages() : 0; }

void* FPDF_LoadPage(void* doc, int index) {
  auto* d = static_cast<Doc*>(doc);
  if (!d || index < 0 || index >= d->doc->pages()) {
    g_last_error = kErrPage;
    return nullptr;
  }
  std::unique_ptr<poppler::page> p(d->doc->create_page(index));
  if (!p) {
    g_last_error = kErrPage;
    return nullptr;
  }
  auto* page = new Page;
  poppler::rectf box = p->page_rect(poppler::crop_box);
  page->width = box.width();
  page->height = box.height();
  if (p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape)
    std::swap(page->width, page->height);
  page->page = std::move(p);
  return page;
}

void FPDF_ClosePage(void* page) { delete static_cast<Page*>(page); }
float FPDF_GetPageWidthF(void* page) { return static_cast<float>(static_cast<Page*>(page)->width); }
float FPDF_GetPageHeightF(void* page) { return static_cast<float>(static_cast<Page*>(page)->height); }

void* FPDFText_LoadPage(void* page) { return page ? new TextPage{static_cast<Page*>(page)} : nullptr; }
void FPDFText_ClosePage(void* text_page) { delete static_cast<TextPage*>(text_page); }

int FPDFText_GetBoundedText(void* text_page, double left, double top, double right, double bottom,
                            unsigned short* buffer, int buflen) {
  auto* tp = static_cast<TextPage*>(text_page);
  if (!tp) return 0;
  const Page& p = *tp->page;
  // PDF space (origin at the bottom left) to poppler's (origin at the top left).
  double x0 = std::min(left, right), x1 = std::max(left, right);
  double y0 = std::min(top, bottom), y1 = std::max(top, bottom);
  poppler::rectf area(x0, p.height - y1, x1 - x0, y1 - y0);
  poppler::ustring text = p.page->text(area, poppler::page::non_raw_non_physical_layout);
  std::erase(text, static_cast<unsigned short>('\f'));
  int n = static_cast<int>(text.size());
  if (!buffer || buflen <= 0) return n;
  int copied = std::min(n, buflen);
  std::memcpy(buffer, text.data(), static_cast<size_t>(copied) * 2);
  return copied;
}

unsigned long FPDF_GetMetaText(void* doc, const char* tag, void* buffer, unsigned long buflen) {
  auto* d = static_cast<Doc*>(doc);
  poppler::ustring value;
  if (d && tag) value = d->doc->info_key(tag);
  unsigned long bytes = (value.size() + 1) * 2;
  if (buffer && buflen >= bytes) {
    std::memcpy(buffer, value.data(), value.size() * 2);
    std::memset(static_cast<char*>(buffer) + value.size() * 2, 0, 2);
  }
  return bytes;
}

void* FPDFBitmap_Create(int width, int height, int /*alpha*/) {
  if (width <= 0 || height <= 0) return nullptr;
  return new Bitmap{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 0)};
}

int FPDFBitmap_FillRect(void* bitmap, int left, int top, int width, int height, unsigned long color) {
  auto* b = static_cast<Bitmap*>(bitmap);
  if (!b) return 0;
  uint8_t bgra[4] = {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color >> 16),
                     static_cast<uint8_t>(color >> 24)};
  for (int y = std::max(0, top); y < std::min(b->height, top + height); ++y)
    for (int x = std::max(0, left); x < std::min(b->width, left + width); ++x)
      std::memcpy(&b->pixels[(static_cast<size_t>(y) * b->width + x) * 4], bgra, 4);
  return 1;
}

void* FPDFBitmap_GetBuffer(void* bitmap) { return bitmap ? static_cast<Bitmap*>(bitmap)->pixels.data() : nullptr; }
int FPDFBitmap_GetStride(void* bitmap) { return bitmap ? static_cast<Bitmap*>(bitmap)->width * 4 : 0; }
void FPDFBitmap_Destroy(void* bitmap) { delete static_cast<Bitmap*>(bitmap); }

#ifndef QUILLON_STAND_IN_WITHOUT_RENDER
void FPDF_RenderPageBitmap(void* bitmap, void* page, int start_x, int start_y, int size_x, int size_y, int /*rotate*/,
                           int flags) {
  auto* b = static_cast<Bitmap*>(bitmap);
  auto* p = static_cast<Page*>(page);
  if (!b || !p || size_x <= 0 || size_y <= 0 || p->width <= 0 || p->height <= 0) return;
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_argb32);
  renderer.set_paper_color(0x00ffffff);  // transparent: the page is drawn over the bitmap
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  poppler::image img = renderer.render_page(p->page.get(), 72.0 * size_x / p->width, 72.0 * size_y / p->height, 0, 0,
                                            size_x, size_y);
  if (!img.is_valid()) return;
  const int w = std::min(img.width(), size_x), h = std::min(img.height(), size_y);
  for (int y = 0; y < h; ++y) {
    int by = start_y + y;
    if (by < 0 || by >= b->height) continue;
    const auto* src = reinterpret_cast<const uint8_t*>(img.const_data()) + static_cast<size_t>(y) * img.bytes_per_row();
    for (int x = 0; x < w; ++x) {
      int bx = start_x + x;
      if (bx < 0 || bx >= b->width) continue;
      const uint8_t* s = src + x * 4;  // premultiplied B, G, R, A
      uint8_t* d = &b->pixels[(static_cast<size_t>(by) * b->width + bx) * 4];
      unsigned a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(s[c] + d[c] * (255 - a) / 255);
      d[3] = static_cast<uint8_t>(a + d[3] * (255 - a) / 255);
    }
  }
  if (flags & kReverseByteOrder)
    for (size_t i = 0; i + 3 < b->pixels.size(); i += 4) std::swap(b->pixels[i], b->pixels[i + 2]);
}
#endif

void* FPDFDOC_InitFormFillEnvironment(void* /*doc*/, void* /*info*/) { return &g_form_handle; }
void FPDF_FFLDraw(void*, void*, void*, int, int, int, int, int, int) {}
void FPDFDOC_ExitFormFillEnvironment(void*) {}

}  // extern "C"
