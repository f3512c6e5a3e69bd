#include "references/thumbnail/thumbnail.h"

#include <cmath>
#include <exception>

#include "app/logger.h"
#include "clipboard/base64.h"
#include "core/console.h"
#include "core/env.h"
#include "core/heap.h"
#include "core/stoppable_runs.h"
#include "references/extract/pdfium_locate.h"
#include "references/storage/connection.h"
#include "references/storage/papers.h"
#include "references/storage/storage_dir.h"
#include "references/thumbnail/jpeg.h"

namespace quillon::references {

namespace {

constexpr const char* kTarget = "references/thumbnail";
constexpr const char* kDataUrlPrefix = "data:image/jpeg;base64,";
constexpr pdfium::FPDF_DWORD kOpaqueWhite = 0xFFFFFFFF;
constexpr double kMaxThumbnailHeight = 1 << 24;

void log_info(const std::string& message) { app::session_log_line(app::LogLevel::Info, kTarget, message); }

// The backfill of the signed-in account: the account's end stops it.
core::StoppableRuns& backfill_runs() {
  static auto* r = new core::StoppableRuns();  // never destroyed: a pass may end at exit
  return *r;
}

// The first page drawn and composited over white.
struct Rendered {
  ThumbnailSize size;
  std::vector<uint8_t> rgb;
};

core::Result<Rendered> render_first_page(const Pdfium& lib, pdfium::FPDF_DOCUMENT doc, pdfium::FPDF_PAGE page) {
  const auto& api = lib.api();
  auto size = thumbnail_size(api.FPDF_GetPageWidthF(page), api.FPDF_GetPageHeightF(page));
  if (!size) return core::err(size.error());
  pdfium::FPDF_BITMAP bitmap = api.FPDFBitmap_Create(size->width, size->height, 1);
  if (!bitmap) return core::err("pdfium render: " + lib.last_error());
  api.FPDFBitmap_FillRect(bitmap, 0, 0, size->width, size->height, kOpaqueWhite);
  pdfium::FormFillInfo form_info;
  pdfium::FPDF_FORMHANDLE form = api.FPDFDOC_InitFormFillEnvironment(doc, &form_info);
  const int flags = pdfium::kRenderAnnotations | pdfium::kRenderReverseBytes;
  api.FPDF_RenderPageBitmap(bitmap, page, 0, 0, size->width, size->height, 0, flags);
  if (form) {
    api.FPDF_FFLDraw(form, bitmap, page, 0, 0, size->width, size->height, 0, flags);
    api.FPDFDOC_ExitFormFillEnvironment(form);
  }
  const auto* pixels = static_cast<const uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap));
  int stride = api.FPDFBitmap_GetStride(bitmap);
  if (!pixels || stride < size->width * 4) {
    api.FPDFBitmap_Destroy(bitmap);
    return core::err("pdfium render: the bitmap has no pixels");
  }
  Rendered r{*size, composite_over_white(pixels, size->width, size->height, stride)};
  api.FPDFBitmap_Destroy(bitmap);
  return r;
}

bool usable_key(const std::optional<std::string>& sha256) { return sha256 && is_sha256_hex(*sha256); }

}  // namespace

core::Result<ThumbnailSize> thumbnail_size(double page_width, double page_height) {
  if (!(page_width > 0) || !(page_height > 0)) return core::err("page has non-positive dimensions");
  double h = std::round(kThumbnailWidth / page_width * page_height);  // halves away from zero
  if (!(h >= 1)) h = 1;
  if (h > kMaxThumbnailHeight) h = kMaxThumbnailHeight;  // keeps the row count an int
  return ThumbnailSize{kThumbnailWidth, static_cast<int>(h)};
}

std::vector<uint8_t> composite_over_white(const uint8_t* rgba, int width, int height, int stride) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  uint8_t* out = rgb.data();
  for (int y = 0; y < height; ++y) {
    const uint8_t* px = rgba + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < width; ++x, px += 4) {
      unsigned a = px[3];
      for (int c = 0; c < 3; ++c) *out++ = static_cast<uint8_t>((px[c] * a + (255 - a) * 255) / 255);
    }
  }
  return rgb;
}

core::Result<std::string> references_thumbnail_read(const std::filesystem::path& path) {
  auto bytes = core::env().read_file(path);
  if (!bytes) return core::err("read thumbnail: " + bytes.error());
  return kDataUrlPrefix + clipboard::base64_encode(clipboard::Bytes(bytes->begin(), bytes->end()));
}

core::Result<std::filesystem::path> references_render_thumbnail(std::string_view key,
                                                               const std::filesystem::path& pdf_path) {
  if (!pdfium_available()) return core::err("pdfium not available");
  auto target = references_thumbnail_path(key);
  if (!target) return core::err("invalid thumbnail key");
  auto bound = pdfium_bindings();
  if (!bound) return core::err(bound.error());
  const Pdfium& lib = **bound;
  const auto& api = lib.api();
  pdfium::FPDF_DOCUMENT doc = api.FPDF_LoadDocument(pdf_path.c_str(), nullptr);
  if (!doc) return core::err("pdfium load: " + lib.last_error());
  pdfium::FPDF_PAGE page = api.FPDF_LoadPage(doc, 0);
  if (!page) {
    std::string e = lib.page_error();
    api.FPDF_CloseDocument(doc);
    return core::err("pdfium first page: " + e);
  }
  core::Result<Rendered> rendered = core::err("");
  try {
    rendered = render_first_page(lib, doc, page);
  } catch (...) {
    rendered = core::err("pdfium panicked while rendering thumbnail");
  }
  api.FPDF_ClosePage(page);
  api.FPDF_CloseDocument(doc);
  if (!rendered) return core::err(rendered.error());

  auto jpeg = jpeg_encode_rgb(rendered->rgb, rendered->size.width, rendered->size.height, kThumbnailJpegQuality);
  if (!jpeg) return core::err("jpeg encode: " + jpeg.error());
  (void)core::env().create_dirs(target->parent_path(), core::kPrivateDirMode);
  if (auto st = core::env().write_file_atomic(*target, *jpeg, core::kPrivateFileMode); !st)
    return core::err("create thumbnail: " + st.error());
  log_info("generated " + target->string() + " (" + std::to_string(rendered->size.width) + "x" +
           std::to_string(rendered->size.height) + ")");
  return *target;
}

core::Result<std::optional<std::string>> references_thumbnail_task(const std::string& id) {
  auto paper = papers_get_by_id(id);
  if (!paper) return core::err(paper.error());
  if (!*paper) return core::err("Paper not found: " + id);
  const Paper& p = **paper;
  if (!usable_key(p.sha256)) return std::optional<std::string>();
  const std::string& key = *p.sha256;
  auto thumb = references_thumbnail_path(key);
  if (thumb && core::env().exists(*thumb)) {
    auto url = references_thumbnail_read(*thumb);
    if (!url) return core::err(url.error());
    return std::optional<std::string>(std::move(*url));
  }
  if (p.filePath && core::env().exists(*p.filePath) && pdfium_available()) {
    auto made = references_render_thumbnail(key, *p.filePath);
    if (!made) {
      log_info("generate failed for " + key + ": " + made.error());
      return std::optional<std::string>();
    }
    auto url = references_thumbnail_read(*made);
    if (!url) return core::err(url.error());
    return std::optional<std::string>(std::move(*url));
  }
  return std::optional<std::string>();
}

core::Result<core::JsonText> cmd_references_thumbnail(const std::string& id) {
  try {
    auto url = references_thumbnail_task(id);
    if (!url) return core::err(url.error());
    if (!*url) return core::JsonText{"null"};
    // Base64 and the prefix need no JSON escaping.
    return core::JsonText{"\"" + **url + "\""};
  } catch (const std::exception& e) {
    return core::err(std::string("thumbnail task failed: ") + e.what());
  } catch (...) {
    return core::err("thumbnail task failed: unknown panic payload");
  }
}

void references_thumbnail_backfill() {
  const uint64_t generation = backfill_runs().begin();
  struct Counted {
    ~Counted() { backfill_runs().end(); }
  } counted;
  if (!pdfium_available()) {
    log_info("backfill skipped: pdfium unavailable");
    return;
  }
  auto papers = papers_list_all();
  if (!papers) {
    core::print_err("[Startup] references thumbnail backfill failed: {}", papers.error());
    return;
  }
  size_t generated = 0;
  for (const Paper& p : *papers) {
    if (!backfill_runs().current(generation)) {
      log_info("thumbnail backfill stopped: the account ended after " + std::to_string(generated) + " of " +
               std::to_string(papers->size()) + " paper(s)");
      return;
    }
    if (!usable_key(p.sha256)) continue;
    auto thumb = references_thumbnail_path(*p.sha256);
    if (!thumb || core::env().exists(*thumb)) continue;
    if (!p.filePath || !core::env().exists(*p.filePath)) continue;
    auto made = references_render_thumbnail(*p.sha256, *p.filePath);
    if (made) ++generated;
    else log_info("backfill: " + *p.sha256 + " failed: " + made.error());
  }
  log_info("thumbnail backfill complete: generated " + std::to_string(generated) + " of " +
           std::to_string(papers->size()) + " paper(s)");
  // The pass read every paper: neither the papers nor the pages SQLite
  // cached for them are needed once it ends.
  papers->clear();
  papers->shrink_to_fit();
  references_db_release_memory();
  core::return_free_heap();
}

void references_thumbnail_backfill_stop() { backfill_runs().stop(); }

}  // namespace quillon::references
