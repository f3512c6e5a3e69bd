// The library's copy of an ingested PDF: <storage folder>/<digest>.pdf,
// 0600. The copy is written to a unique temporary name beside it
// ("<digest>.pdf.tmp-<random>"), its digest checked against the one the
// file was ingested under (a source that changed in between is refused),
// synced, and renamed into place; the folder is synced too. So a crash or a
// full disk never leaves a truncated copy under the final name. An existing
// copy is kept only when its own digest matches; anything else there is
// replaced. Runs through the environment; any thread (the ingest lock
// serialises copies of one digest).
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace quillon::references {

// Ensures `dest` holds the bytes of `source` whose digest is `digest`.
// Errors: the system's reason (the caller prefixes "Copy PDF: "), or
// "the file changed while it was copied".
core::Status store_pdf_copy(const std::filesystem::path& source, const std::string& digest,
                            const std::filesystem::path& dest);

}  // namespace quillon::references
