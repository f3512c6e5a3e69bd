// Writing the account's cloud sync metadata, sync_metadata.json, in its
// written form ("application/json"), as a conditional write: it names the
// copy it replaces, and when another device wrote the file in between, the
// copy is read again and this device's changes are laid over it. Blocks its
// thread for the requests.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "sync/cloud_metadata.h"
#include "sync/sync_api.h"

namespace quillon::sync {

// This device's changes of the metadata (`start` as read, `mine` as changed)
// laid over the copy another device wrote meanwhile. A kind's time this
// device moved and the other device moved too gets a time of its own, later
// than both, so that every device that took in either copy sees the kind
// change again. Sealed container names are joined.
CloudSyncMetadata sync_metadata_overlay(CloudSyncMetadata theirs, const CloudSyncMetadata& start,
                                        const CloudSyncMetadata& mine);

struct MetadataWritten {
  CloudSyncMetadata metadata;  // what the cloud holds now
  std::string sha256;          // its hash, which the next write names
};

// Writes `mine` over the copy whose hash is `base` (none: the writer read no
// file), at most `attempts` times; after a refused try the copy is read
// again and `sync_metadata_overlay(theirs, start, mine)` is written over it.
// `stamp` changes the copy before each try (a pass's device time). Errors:
// the upload's, a download's, "Failed to parse JSON: …", and
// "sync_metadata.json changed in the cloud at each try".
core::Result<MetadataWritten> sync_metadata_write_if(const SyncApi& api, const CloudSyncMetadata& start,
                                                     const CloudSyncMetadata& mine, std::optional<std::string> base,
                                                     int attempts,
                                                     const std::function<void(CloudSyncMetadata&)>& stamp = {});

}  // namespace quillon::sync
