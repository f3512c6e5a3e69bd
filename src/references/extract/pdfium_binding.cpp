#include "references/extract/pdfium_binding.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "core/loaded_library.h"

namespace quillon::references {

namespace {

// How many initialised bindings each loaded library has.
struct InitCounts {
  std::mutex mu;
  std::map<void*, int> counts;
};

InitCounts& init_counts() {
  static auto* c = new InitCounts;
  return *c;
}

}  // namespace

Pdfium::~Pdfium() {
  if (initialised_) {
    auto& c = init_counts();
    std::lock_guard lock(c.mu);
    if (--c.counts[handle_] == 0) {
      c.counts.erase(handle_);
      api_.FPDF_DestroyLibrary();
    }
  }
  if (handle_) dlclose(handle_);
}

void Pdfium::initialise() {
  if (initialised_) return;
  auto& c = init_counts();
  std::lock_guard lock(c.mu);
  if (c.counts[handle_]++ == 0) api_.FPDF_InitLibrary();
  initialised_ = true;
}

std::string Pdfium::last_error() const { return pdfium_error_text(api_.FPDF_GetLastError()); }

std::string Pdfium::page_error() const {
  unsigned long code = api_.FPDF_GetLastError();
  return pdfium_error_text(code == pdfium::kErrSuccess ? pdfium::kErrPage : code);
}

core::Result<std::shared_ptr<Pdfium>> pdfium_bind(const char* name) {
  std::shared_ptr<Pdfium> p(new Pdfium);
  p->handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!p->handle_) {
    const char* e = dlerror();
    return core::err(e ? e : "cannot load library");
  }
  std::string error;
  auto& a = p->api_;
#define QUILLON_PDFIUM_RESOLVE(fn) \
  if (!core::library_resolve(p->handle_, #fn, a.fn, error)) return core::err(error);
  QUILLON_PDFIUM_RESOLVE(FPDF_InitLibrary)
  QUILLON_PDFIUM_RESOLVE(FPDF_DestroyLibrary)
  QUILLON_PDFIUM_RESOLVE(FPDF_GetLastError)
  QUILLON_PDFIUM_RESOLVE(FPDF_LoadDocument)
  QUILLON_PDFIUM_RESOLVE(FPDF_CloseDocument)
  QUILLON_PDFIUM_RESOLVE(FPDF_GetPageCount)
  QUILLON_PDFIUM_RESOLVE(FPDF_LoadPage)
  QUILLON_PDFIUM_RESOLVE(FPDF_ClosePage)
  QUILLON_PDFIUM_RESOLVE(FPDF_GetPageWidthF)
  QUILLON_PDFIUM_RESOLVE(FPDF_GetPageHeightF)
  QUILLON_PDFIUM_RESOLVE(FPDFText_LoadPage)
  QUILLON_PDFIUM_RESOLVE(FPDFText_ClosePage)
  QUILLON_PDFIUM_RESOLVE(FPDFText_GetBoundedText)
  QUILLON_PDFIUM_RESOLVE(FPDF_GetMetaText)
  QUILLON_PDFIUM_RESOLVE(FPDFBitmap_Create)
  QUILLON_PDFIUM_RESOLVE(FPDFBitmap_FillRect)
  QUILLON_PDFIUM_RESOLVE(FPDFBitmap_GetBuffer)
  QUILLON_PDFIUM_RESOLVE(FPDFBitmap_GetStride)
  QUILLON_PDFIUM_RESOLVE(FPDFBitmap_Destroy)
  QUILLON_PDFIUM_RESOLVE(FPDF_RenderPageBitmap)
  QUILLON_PDFIUM_RESOLVE(FPDFDOC_InitFormFillEnvironment)
  QUILLON_PDFIUM_RESOLVE(FPDF_FFLDraw)
  QUILLON_PDFIUM_RESOLVE(FPDFDOC_ExitFormFillEnvironment)
#undef QUILLON_PDFIUM_RESOLVE
  return p;
}

core::Result<std::shared_ptr<Pdfium>> pdfium_bind_file(const std::filesystem::path& file) {
  // A path with a slash, so the loader never searches for it by name.
  std::error_code ec;
  std::filesystem::path p = file.is_absolute() ? file : std::filesystem::absolute(file, ec);
  if (ec) p = std::filesystem::path(".") / file;
  return pdfium_bind(p.c_str());
}

core::Result<std::shared_ptr<Pdfium>> pdfium_bind_system() { return pdfium_bind(kPdfiumSystemLibrary); }

std::string pdfium_error_text(unsigned long code) {
  switch (code) {
    case pdfium::kErrSuccess: return "no error";
    case pdfium::kErrFile: return "file not found or could not be opened";
    case pdfium::kErrFormat: return "file not in PDF format or corrupted";
    case pdfium::kErrPassword: return "password required or incorrect password";
    case pdfium::kErrSecurity: return "unsupported security scheme";
    case pdfium::kErrPage: return "page not found or content error";
    default: return "unknown error";
  }
}

}  // namespace quillon::references
