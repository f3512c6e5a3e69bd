// The earlier cloud layout kept one folder per profile ("<profile>/<file>"),
// listed in the metadata's "profiles". A pass that finds such a metadata
// moves to the current layout once: the newest copy of every enabled kind
// among the profile folders goes to the root, the profiles' tombstones are
// merged into one root tombstones.json, the old folders are deleted, and a
// fresh metadata without "profiles" is uploaded. Runs inside a pass; one
// request at a time.
#pragma once

#include "core/result.h"
#include "sync/cloud_metadata.h"
#include "sync/sync_manager.h"

namespace quillon::sync {

// The new metadata (already uploaded), or the first upload's error text.
core::Result<CloudSyncMetadata> cloud_layout_migrate(SyncManager& m, const CloudSyncMetadata& downloaded);

}  // namespace quillon::sync
