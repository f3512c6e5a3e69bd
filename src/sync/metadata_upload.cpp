#include "sync/metadata_upload.h"

#include <algorithm>

#include "app/logger.h"
#include "sync/local_copy.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

CloudSyncMetadata sync_metadata_overlay(CloudSyncMetadata theirs, const CloudSyncMetadata& start,
                                        const CloudSyncMetadata& mine) {
  for (auto kind : sync_file_types_all()) {
    const auto was = sync_metadata_updated_at(start, kind);
    const auto now_mine = sync_metadata_updated_at(mine, kind);
    if (now_mine == was) continue;
    const auto now_theirs = sync_metadata_updated_at(theirs, kind);
    std::optional<std::string> t = now_mine;
    // Later than theirs and than the one this device's cache holds.
    if (now_theirs != was && now_mine) t = utc_stamp_after({now_theirs, now_mine});
    sync_metadata_set_updated_at(theirs, kind, t);
  }
  for (const auto& name : mine.zc_containers)
    if (std::find(theirs.zc_containers.begin(), theirs.zc_containers.end(), name) == theirs.zc_containers.end())
      theirs.zc_containers.push_back(name);
  std::sort(theirs.zc_containers.begin(), theirs.zc_containers.end());
  return theirs;
}

core::Result<MetadataWritten> sync_metadata_write_if(const SyncApi& api, const CloudSyncMetadata& start,
                                                     const CloudSyncMetadata& mine, std::optional<std::string> base,
                                                     int attempts,
                                                     const std::function<void(CloudSyncMetadata&)>& stamp) {
  CloudSyncMetadata out = mine;
  for (int attempt = 1;; ++attempt) {
    if (stamp) stamp(out);
    const std::string text = sync_metadata_to_json_str(out);
    auto w = sync_storage_upload_if(api, kSyncMetadataFileName, text, "application/json", base);
    if (!w) return std::move(w).take_error();
    // The hash of the bytes written, which the cloud now holds.
    if (!w->stale) return MetadataWritten{std::move(out), sha256_hex(text)};
    if (attempt >= attempts) return core::err(std::string(kSyncMetadataFileName) + " changed in the cloud at each try");
    app::session_log_line(app::LogLevel::Info, "sync",
                          "sync_metadata.json changed in the cloud during the pass; laying this pass's changes over it");
    auto got = sync_storage_download(api, kSyncMetadataFileName);
    CloudSyncMetadata theirs = sync_metadata_default();
    base.reset();
    if (got) {
      auto read = sync_metadata_from_json_str(*got.bytes);
      if (!read) return core::err("Failed to parse JSON: " + read.error());
      theirs = std::move(*read);
      base = sha256_hex(*got.bytes);
    } else if (!is_not_found_error(got)) {
      return core::err(got.error);
    }
    out = sync_metadata_overlay(std::move(theirs), start, mine);
  }
}

}  // namespace quillon::sync
