// Single-column writes to a paper that upkeep makes outside the edit path:
// its kind (the start-up backfills) and its stored file's path (the move of
// the media folder). Each runs one UPDATE under the connection's lock and
// stamps `updated_at` with references_now_ms(); an id that names no paper
// changes nothing and succeeds. Errors are the database's texts. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "references/storage/paper.h"

namespace quillon::references {

// Sets the kind, then (after the lock) records a pending change of Papers.
core::Status papers_set_kind(std::string_view id, PaperKind kind);

// Points the paper at `file_path`. Records no sync change: a file path is
// this device's own.
core::Status paper_file_path_update(std::string_view id, const std::string& file_path);

}  // namespace quillon::references
