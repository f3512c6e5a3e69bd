// The built-in PDF text extractor, poppler: the text of every page in
// reading order, used when PDFium is missing or fails. Its name labels the
// extraction method and prefixes its errors. Any thread; re-entrant.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace quillon::references {

inline constexpr const char* kBuiltInExtractor = "poppler";

// The document's text, each non-empty page followed by "\n". Errors:
// "poppler failed: <poppler's error>", or "poppler panicked: <text>" when
// the extractor ends abnormally (contained here).
core::Result<std::string> pdf_extract_fallback(const std::filesystem::path& path);

}  // namespace quillon::references
