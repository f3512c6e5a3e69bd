// The earlier cloud layout kept one folder per profile ("<profile>/<file>"),
// listed in the metadata's "profiles". A pass that finds such a metadata
// moves to the current layout once: the newest copy of every enabled kind
// among the profile folders goes to the root, the profiles' tombstones are
// merged into one root tombstones.json, the old folders are deleted, and a
// fresh metadata without "profiles" is uploaded.
//
// Two devices may find the old layout at once, so every write names the copy
// it replaces: a root file another device wrote meanwhile is merged with the
// profile's copy (a list kind) or kept as it is (settings and the vault's
// files), and the metadata takes this device's kind times over the other
// device's copy. Runs inside a pass; one request at a time.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "sync/cloud_metadata.h"
#include "sync/metadata_upload.h"
#include "sync/sync_manager.h"

namespace quillon::sync {

// The new metadata as uploaded, with its hash, or the first failed write's
// error text. `downloaded_sha` is the hash of the metadata the pass read.
core::Result<MetadataWritten> cloud_layout_migrate(SyncManager& m, const CloudSyncMetadata& downloaded,
                                                   const std::optional<std::string>& downloaded_sha);

}  // namespace quillon::sync
