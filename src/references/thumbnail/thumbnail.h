// First-page thumbnails of the stored PDFs: a 500-pixel-wide JPEG per paper
// in the folder "thumbnails" of the storage folder, named by the paper's
// SHA-256 digest (64 lower-case hex digits; no other key names a file).
// Rendered through PDFium; written atomically and 0600, so a crash or a full
// disk never leaves a truncated picture behind. Thumbnails are plain files:
// nothing records them in references.db.
//
// Any thread; rendering runs on the caller's thread and holds no lock of the
// library (the database lock is taken only to read papers).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"

namespace quillon::references {

inline constexpr int kThumbnailWidth = 500;

struct ThumbnailSize {
  int width = 0;
  int height = 0;
};

// 500 wide and 500 × h / w high (rounded, halves away from zero, at least
// 1); "page has non-positive dimensions" when w or h is not positive.
core::Result<ThumbnailSize> thumbnail_size(double page_width, double page_height);
// RGBA pixels (rows of `stride` bytes) composited over white into RGB.
std::vector<uint8_t> composite_over_white(const uint8_t* rgba, int width, int height, int stride);

// "data:image/jpeg;base64,<the file's bytes>", or "read thumbnail: <error>".
core::Result<std::string> references_thumbnail_read(const std::filesystem::path& path);

// Renders the first page of the PDF at `pdf_path` into the thumbnail of
// `key` (an existing one is replaced) and answers its path. Errors: "pdfium
// not available", the bindings' error, "pdfium load: …", "pdfium first page:
// …", "page has non-positive dimensions", "pdfium render: …", "pdfium
// panicked while rendering thumbnail", "jpeg encode: …", "create thumbnail: …",
// and "invalid thumbnail key" for a key that may not name a file.
core::Result<std::filesystem::path> references_render_thumbnail(std::string_view key,
                                                               const std::filesystem::path& pdf_path);

// The paper's thumbnail as a data URL: the existing file (even when its PDF
// has gone), else one rendered now; none when the paper has no usable key
// or none can be made (a failed render is logged, never an error). Errors:
// the database's, "Paper not found: <id>", "read thumbnail: …".
core::Result<std::optional<std::string>> references_thumbnail_task(const std::string& id);

// The body of references_thumbnail (run on the blocking pool): the data URL
// or null; a task that ends abnormally answers "thumbnail task failed: …".
core::Result<core::JsonText> cmd_references_thumbnail(const std::string& id);

// The start-up thread's body: renders every missing thumbnail, newest paper
// first, and logs how many it made. It belongs to the account signed in when
// it began: once that account ends it renders no further paper.
void references_thumbnail_backfill();
// The account's end: the running backfill stops before its next paper and is
// waited for, so none of its thumbnails lands in the next account's folder.
void references_thumbnail_backfill_stop();

}  // namespace quillon::references
