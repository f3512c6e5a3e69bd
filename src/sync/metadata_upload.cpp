#include "sync/metadata_upload.h"

namespace quillon::sync {

core::Status sync_metadata_read_write(const SyncApi& api, const CloudSyncMetadata& metadata) {
  return sync_storage_upload(api, kSyncMetadataFileName, sync_metadata_to_json_str(metadata), "application/json");
}

}  // namespace quillon::sync
