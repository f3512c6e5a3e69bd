// libpdfium.so as the build ships it: PDFium's functions, each handed to the
// poppler-backed stand-in (pdfium_stand_in.cpp, built as
// libquillon_pdfium_poppler.so beside this library), which is loaded at the
// first call. Binding this library costs no poppler: the program binds
// PDFium at start-up to find out whether it is there and lets it go again,
// and poppler, with the font, colour, image and network libraries it pulls
// in, stays in the process once loaded (about 7 MiB resident).
//
// Where the stand-in cannot be loaded, FPDF_LoadDocument fails with
// FPDF_ERR_UNKNOWN and every other function answers nothing (0, null).
#include <dlfcn.h>

#include <mutex>
#include <string>

#define QUILLON_PDFIUM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kBackendFile = "libquillon_pdfium_poppler.so";
constexpr unsigned long kErrUnknown = 1;

struct Backend {
  std::once_flag once;
  void* handle = nullptr;
} g_backend;

// The stand-in beside this library, by this library's own path (never the
// loader's search path).
void* load_backend() {
  Backend& b = g_backend;
  std::call_once(b.once, [&b] {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&load_backend), &info) || !info.dli_fname) return;
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1)) + kBackendFile;
    b.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  });
  return b.handle;
}

template <typename Fn>
Fn resolve(const char* name) {
  void* handle = load_backend();
  return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

// Closes the stand-in when this library is unloaded.
struct Unload {
  ~Unload() {
    if (g_backend.handle) dlclose(g_backend.handle);
  }
} g_unload;

}  // namespace

// Each function resolves its counterpart once; a missing one answers
// `fallback` (void() for a function without a value).
#define QUILLON_FORWARD(ret, name, fallback, params, args) \
  QUILLON_PDFIUM_EXPORT ret name params {                  \
    using Fn = ret(*) params;                              \
    static const Fn fn = resolve<Fn>(#name);               \
    if (!fn) return fallback;                              \
    return fn args;                                        \
  }

QUILLON_FORWARD(void, FPDF_InitLibrary, void(), (), ())
QUILLON_FORWARD(void, FPDF_DestroyLibrary, void(), (), ())
QUILLON_FORWARD(unsigned long, FPDF_GetLastError, kErrUnknown, (), ())
QUILLON_FORWARD(void*, FPDF_LoadDocument, nullptr, (const char* path, const char* password), (path, password))
QUILLON_FORWARD(void, FPDF_CloseDocument, void(), (void* doc), (doc))
QUILLON_FORWARD(int, FPDF_GetPageCount, 0, (void* doc), (doc))
QUILLON_FORWARD(void*, FPDF_LoadPage, nullptr, (void* doc, int index), (doc, index))
QUILLON_FORWARD(void, FPDF_ClosePage, void(), (void* page), (page))
QUILLON_FORWARD(float, FPDF_GetPageWidthF, 0.0f, (void* page), (page))
QUILLON_FORWARD(float, FPDF_GetPageHeightF, 0.0f, (void* page), (page))
QUILLON_FORWARD(void*, FPDFText_LoadPage, nullptr, (void* page), (page))
QUILLON_FORWARD(void, FPDFText_ClosePage, void(), (void* text_page), (text_page))
QUILLON_FORWARD(int, FPDFText_GetBoundedText, 0,
                (void* text_page, double left, double top, double right, double bottom, unsigned short* buffer,
                 int buflen),
                (text_page, left, top, right, bottom, buffer, buflen))
QUILLON_FORWARD(unsigned long, FPDF_GetMetaText, 0ul, (void* doc, const char* tag, void* buffer, unsigned long buflen),
                (doc, tag, buffer, buflen))
QUILLON_FORWARD(void*, FPDFBitmap_Create, nullptr, (int width, int height, int alpha), (width, height, alpha))
QUILLON_FORWARD(int, FPDFBitmap_FillRect, 0,
                (void* bitmap, int left, int top, int width, int height, unsigned long color),
                (bitmap, left, top, width, height, color))
QUILLON_FORWARD(void*, FPDFBitmap_GetBuffer, nullptr, (void* bitmap), (bitmap))
QUILLON_FORWARD(int, FPDFBitmap_GetStride, 0, (void* bitmap), (bitmap))
QUILLON_FORWARD(void, FPDFBitmap_Destroy, void(), (void* bitmap), (bitmap))
QUILLON_FORWARD(void, FPDF_RenderPageBitmap, void(),
                (void* bitmap, void* page, int start_x, int start_y, int size_x, int size_y, int rotate, int flags),
                (bitmap, page, start_x, start_y, size_x, size_y, rotate, flags))
QUILLON_FORWARD(void*, FPDFDOC_InitFormFillEnvironment, nullptr, (void* doc, void* info), (doc, info))
QUILLON_FORWARD(void, FPDF_FFLDraw, void(),
                (void* form, void* bitmap, void* page, int start_x, int start_y, int size_x, int size_y, int rotate,
                 int flags),
                (form, bitmap, page, start_x, start_y, size_x, size_y, rotate, flags))
QUILLON_FORWARD(void, FPDFDOC_ExitFormFillEnvironment, void(), (void* form), (form))
