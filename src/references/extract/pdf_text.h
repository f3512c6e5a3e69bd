// A PDF file's text and what can be read from it without any outside
// service: the cleaned plain text, a Markdown rendering with "## " section
// headings, the abstract, the first DOI, a guess at the title and, when
// PDFium read the text, the page count.
//
// The text comes from PDFium when it is found, else from poppler; a PDFium
// failure is logged once ("references/extract") and poppler is used
// instead. Runs on the caller's thread and may take seconds for a long
// document; re-entrant.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::references {

struct ExtractedText {
  std::string plain_text;
  std::string markdown_body;
  std::optional<std::string> abstract;
  std::optional<std::string> doi;
  std::optional<std::string> title_guess;
  std::optional<uint32_t> page_count;
  // "pdfium", "poppler" or "poppler (fallback)".
  std::string method;
};

// Errors: poppler's ("poppler failed: …", "poppler panicked: …").
core::Result<ExtractedText> pdf_extract_text(const std::filesystem::path& path);

// The PDFium half alone: the raw text and the page count, or the failure
// text ("pdfium load: …", "pdfium page text: …", "pdfium panicked: …", or
// the bindings' error).
core::Result<std::pair<std::string, uint32_t>> pdfium_extract_raw_text(const std::filesystem::path& path);

// The text steps, in the order pdf_extract_text runs them.
// Hyphenation joined, page-number lines and extra blank lines removed, trimmed.
std::string clean_text(std::string_view raw);
// Paragraphs and "## " headings, each followed by a blank line.
std::string markdown_body(std::string_view plain);
// The first DOI of the text, with DOIs broken by white space joined first.
std::optional<std::string> find_doi(std::string_view plain);
// Trailing punctuation and a ".pdf", ".html" or ".xml" ending removed.
std::string tidy_doi(std::string_view doi);
std::optional<std::string> guess_title(std::string_view plain);
// The text under the "## Abstract" heading of a Markdown body.
std::optional<std::string> find_abstract(std::string_view markdown);

}  // namespace quillon::references
