// The two documents in which sync carries the library: "references_papers.json"
// (`PapersData` {papers: [SyncPaper]}) and "references_folders.json"
// (`ReferenceFoldersData` {folders: [SyncReferenceFolder]}). They are never
// files in the data folder: sync asks for a snapshot built from the database
// (export) and hands a merged document back to be written into it (import).
//
// A `SyncPaper` is a `Paper` without `filePath`, its two times as synced time
// texts (synced_time.h); `id`, `title`, `ocrStatus`, `crossrefStatus`,
// `addedAt` and `updatedAt` are required, the lists default to [] and `kind`
// to "paper". A `SyncReferenceFolder` is a `ReferenceFolder` with text times;
// `id`, `name`, `createdAt` and `updatedAt` are required, `sortOrder`
// defaults to 0. Both documents follow the JSON rules of paper_json.h and
// are written in the pretty layout (two spaces, no final newline).
//
// Import reads the whole document first: one that does not read as a whole
// is refused and nothing is written. (A large papers document is read paper
// by paper, and a paper whose bytes the last document imported held is known
// by their digest, and read again only when it is written: paper_digests.h.)
// Then, in one transaction, local records
// missing from the document are deleted, records that are new or whose
// `updatedAt` is strictly newer are written (the full-text index follows
// each paper written or deleted, through the table's triggers, so an import
// costs what changed): a failure part way rolls all of it back and is
// answered.
// After the commit the deletions are recorded as a deletion by the user would
// be (tombstones, a pending change). An imported paper's file path is derived
// from its `sha256` only when that is a valid digest (storage_dir.h).
//
// Any thread; export and import each hold the connection's lock while they
// read or write the database.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/strict_json.h"
#include "references/storage/paper.h"

namespace quillon::references {

core::Result<std::string> papers_snapshot();
core::Result<std::string> reference_folders_snapshot();

// With `base` (the snapshot the caller's merge started from) only records
// that base holds are deleted: one added since (an ingest while a sync pass
// ran) stays. Without it every record the document lacks is deleted.
core::Status papers_import(std::string_view content, std::optional<std::string_view> base = std::nullopt);
core::Status reference_folders_import(std::string_view content, std::optional<std::string_view> base = std::nullopt);

// The writers and readers of the two documents (readers leave `filePath`
// unset; errors carry their position in the text).
std::string papers_data_serialize(const std::vector<Paper>& papers);
std::string reference_folders_data_serialize(const std::vector<ReferenceFolder>& folders);
core::Result<std::vector<Paper>> papers_data_read(std::string_view text);
core::Result<std::vector<ReferenceFolder>> reference_folders_data_read(std::string_view text);

}  // namespace quillon::references
