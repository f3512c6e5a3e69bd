// A binding to a PDFium shared library: the library loaded with dlopen and
// every function of pdfium::Api resolved with dlsym. A library that lacks one
// of them fails to bind, with the loader's text naming the function.
//
// A binding is initialised before use (initialise); bindings of the same
// loaded library share one initialisation, which is undone when the last
// initialised binding of it goes away. Releasing a binding unloads the
// library when nothing else holds it. A binding may be used from any thread;
// PDFium's own calls are not serialised here.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/result.h"
#include "references/extract/pdfium_api.h"

namespace quillon::references {

// The name under which the loader's search finds the system's PDFium.
inline constexpr const char* kPdfiumSystemLibrary = "libpdfium.so";

class Pdfium {
 public:
  ~Pdfium();
  Pdfium(const Pdfium&) = delete;
  Pdfium& operator=(const Pdfium&) = delete;

  const pdfium::Api& api() const { return api_; }
  // FPDF_InitLibrary, once per loaded library.
  void initialise();
  // PDFium's last error as a text.
  std::string last_error() const;
  // Why a page or its text did not load: PDFium records no error for those,
  // so the last error is only used when one is set.
  std::string page_error() const;

 private:
  friend core::Result<std::shared_ptr<Pdfium>> pdfium_bind(const char* name);
  Pdfium() = default;
  void* handle_ = nullptr;
  pdfium::Api api_{};
  bool initialised_ = false;
};

// Binds the library file at `file`, or the system library for the name
// kPdfiumSystemLibrary. Errors are the loader's texts.
core::Result<std::shared_ptr<Pdfium>> pdfium_bind_file(const std::filesystem::path& file);
core::Result<std::shared_ptr<Pdfium>> pdfium_bind_system();
core::Result<std::shared_ptr<Pdfium>> pdfium_bind(const char* name);

// The text of an FPDF_GetLastError code.
std::string pdfium_error_text(unsigned long code);

}  // namespace quillon::references
