// Reference folders in references.db: the list, the front end's create, edit
// and delete, and the upsert and delete that sync uses.
//
// Folders nest through `parentId`; neither a parent nor a paper's folder is a
// foreign key, and no cycle is refused. The edits run without a transaction,
// as separate statements: a failure part way leaves the earlier ones applied.
// Deleting a folder makes its papers unfiled and its direct subfolders
// top-level. Each operation (other than the `_locked` ones, which run inside
// a lock the caller holds) takes the connection's lock for its statements
// and records tombstones and sync changes after releasing it. Any thread.
#pragma once

#include <string_view>
#include <vector>

#include "core/result.h"
#include "references/storage/paper.h"
#include "references/storage/sqlite_db.h"
#include "references/storage/update_records.h"

namespace quillon::references {

// Ordered by `sortOrder`, then `name`; unreadable rows are skipped.
core::Result<std::vector<ReferenceFolder>> reference_folders_list();
core::Result<std::vector<ReferenceFolder>> reference_folders_list_locked(Db& db);
// A new top-level or nested folder (sort order 0); records a pending change.
core::Result<ReferenceFolder> reference_folders_create(const ReferenceFolderCreate& create);
// Applies the present fields and stamps `updatedAt`, then answers the folder
// read back ("Query returned no rows" for an id that names no folder) and
// records a pending change.
core::Result<ReferenceFolder> reference_folders_update(std::string_view id, const ReferenceFolderUpdate& update);
// Records a tombstone and a pending change of ReferenceFolders (and of
// Papers when papers were filed in it), also for an id that names no folder.
core::Status reference_folders_delete(std::string_view id);
// Only the statements of the deletion (`now` stamps the detached papers and
// subfolders), inside a lock the caller holds; answers whether papers were
// filed in the folder.
core::Result<bool> reference_folders_delete_locked(Db& db, std::string_view id, int64_t now);
// Writes a folder that came from sync as it is; the earlier creation time of
// the two survives. Records no sync change.
core::Status reference_folders_upsert(const ReferenceFolder& folder);
core::Status reference_folders_upsert_locked(Db& db, const ReferenceFolder& folder);

}  // namespace quillon::references
