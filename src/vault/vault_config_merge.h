// vault_config.json in sync. Each device may enrol or remove security keys,
// so two copies merge list by list: the YubiKey wraps and PIV wraps by
// "label", the content keys by "keyId"; an item on both sides keeps the one
// with the greater "createdAt" (the local one on a tie); a wrap whose label
// either side tombstoned ("VaultConfig" tombstones) is dropped, a content key
// never is. The other members come from the preferred side. Lists are
// ordered by id then "createdAt", so equal content gives equal text: the
// route compares the merged text with each side's canonical text to decide
// whether to save locally and whether to upload.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "sync/cloud_metadata.h"
#include "sync/list_merge.h"
#include "sync/sync_manager.h"

namespace quillon::vault {

struct VaultConfigMerge {
  std::string text;
  unsigned local_added = 0, cloud_added = 0, conflicts = 0;  // YubiKey wraps only
};

core::Result<VaultConfigMerge> vault_config_merge(std::string_view local, std::string_view cloud,
                                                  const sync::IdSet& local_removed, const sync::IdSet& cloud_removed,
                                                  bool prefer_local);
core::Result<std::string> vault_config_canonical(std::string_view text);

// The "VaultConfig" kind of the sync pass.
core::Result<sync::SyncFileOutcome> vault_config_sync_route(sync::SyncManager& m, sync::CloudSyncMetadata& metadata);

}  // namespace quillon::vault
