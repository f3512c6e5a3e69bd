// A PDF's document information (Title, Author, Subject, Keywords, Producer,
// Creator), read through PDFium. Without PDFium the information is empty,
// which is no error. Runs on the caller's thread; re-entrant.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "references/extract/pdfium_binding.h"

namespace quillon::references {

// Each entry trimmed; absent when empty or unreadable.
struct PdfMetadata {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> subject;
  std::optional<std::string> keywords;
  std::optional<std::string> producer;
  std::optional<std::string> creator;
  bool operator==(const PdfMetadata&) const = default;
};

// Errors: the bindings' error, "pdfium load: <PDFium's error>",
// "pdfium panicked while reading metadata".
core::Result<PdfMetadata> pdf_read_metadata(const std::filesystem::path& path);

// One entry of an open document ("Title", "Author", ...).
std::optional<std::string> pdf_metadata_entry(const Pdfium& pdfium, pdfium::FPDF_DOCUMENT document, const char* entry);

}  // namespace quillon::references
