#include "references/extract/pdf_metadata.h"

#include <exception>
#include <vector>

#include "core/utf8.h"
#include "references/extract/pdfium_locate.h"
#include "references/extract/text_util.h"

namespace quillon::references {

std::optional<std::string> pdf_metadata_entry(const Pdfium& pdfium, pdfium::FPDF_DOCUMENT document, const char* entry) {
  const auto& api = pdfium.api();
  // The length in bytes, with the two-byte terminator.
  unsigned long bytes = api.FPDF_GetMetaText(document, entry, nullptr, 0);
  if (bytes <= 2) return std::nullopt;
  std::vector<char16_t> units((bytes + 1) / 2);
  unsigned long got = api.FPDF_GetMetaText(document, entry, units.data(), units.size() * 2);
  if (got != bytes) return std::nullopt;
  while (!units.empty() && units.back() == 0) units.pop_back();
  std::u16string_view meta(units.data(), units.size());
  if (!core::utf16_valid(meta)) return std::nullopt;
  std::string text = core::u16_to_utf8(meta);
  std::string_view t = trim(text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

core::Result<PdfMetadata> pdf_read_metadata(const std::filesystem::path& path) {
  if (!pdfium_available()) return PdfMetadata{};
  auto bound = pdfium_bindings();
  if (!bound) return core::err(bound.error());
  const Pdfium& lib = **bound;
  const auto& api = lib.api();
  pdfium::FPDF_DOCUMENT doc = api.FPDF_LoadDocument(path.c_str(), nullptr);
  if (!doc) return core::err("pdfium load: " + lib.last_error());
  PdfMetadata meta;
  try {
    meta.title = pdf_metadata_entry(lib, doc, "Title");
    meta.author = pdf_metadata_entry(lib, doc, "Author");
    meta.subject = pdf_metadata_entry(lib, doc, "Subject");
    meta.keywords = pdf_metadata_entry(lib, doc, "Keywords");
    meta.producer = pdf_metadata_entry(lib, doc, "Producer");
    meta.creator = pdf_metadata_entry(lib, doc, "Creator");
  } catch (...) {
    api.FPDF_CloseDocument(doc);
    return core::err("pdfium panicked while reading metadata");
  }
  api.FPDF_CloseDocument(doc);
  return meta;
}

}  // namespace quillon::references
