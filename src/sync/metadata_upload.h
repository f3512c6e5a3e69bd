// Writing the account's cloud sync metadata: sync_metadata.json in its
// written form, uploaded as "application/json". The errors are the
// upload's. Blocks its thread for the request.
#pragma once

#include "core/result.h"
#include "sync/cloud_metadata.h"
#include "sync/sync_api.h"

namespace quillon::sync {

core::Status sync_metadata_read_write(const SyncApi& api, const CloudSyncMetadata& metadata);

}  // namespace quillon::sync
