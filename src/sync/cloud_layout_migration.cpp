#include "sync/cloud_layout_migration.h"

#include "app/logger.h"
#include "sync/kinds_enabled.h"
#include "sync/metadata_upload.h"
#include "sync/updated_at.h"

namespace quillon::sync {

namespace {

void info(const std::string& msg) { app::session_log_line(app::LogLevel::Info, "sync", msg); }

// A profile name from the cloud becomes one folder of a storage path.
bool plain_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

core::Result<CloudSyncMetadata> cloud_layout_migrate(SyncManager& m, const CloudSyncMetadata& downloaded) {
  CloudSyncMetadata fresh = sync_metadata_default();
  std::vector<std::string> profiles;
  if (downloaded.profiles)
    for (const auto& [name, value] : *downloaded.profiles)
      if (plain_component(name)) profiles.push_back(name);
  const auto kinds = sync_file_types_enabled();

  for (auto kind : kinds) {
    const std::string file(sync_file_type_file_name(kind));
    std::optional<std::string> held, held_time;
    for (const auto& p : profiles) {
      auto got = sync_storage_download(m.api, p + "/" + file);
      if (!got) continue;
      auto t = sync_latest_updated_at(kind, *got.bytes);
      if (!held) {
        held = std::move(*got.bytes);
        held_time = t.value_or("");
      } else if (t && updated_at_is_newer(*t, *held_time)) {
        held = std::move(*got.bytes);
        held_time = *t;
      }
    }
    if (!held) continue;
    if (auto st = sync_storage_upload(m.api, file, *held, "application/json"); !st) return std::move(st).take_error();
    if (!held_time->empty()) sync_metadata_set_updated_at(fresh, kind, *held_time);
    info("Migrated " + file + " to root");
  }

  std::vector<Tombstone> gathered;
  for (const auto& p : profiles) {
    auto got = sync_storage_download(m.api, p + "/tombstones.json");
    if (!got) continue;
    auto list = tombstones_from_json_str(*got.bytes);
    if (!list) continue;
    tombstones_merge(gathered, *list);
  }
  if (!gathered.empty())
    if (auto st = sync_storage_upload(m.api, "tombstones.json", tombstones_to_json_str(gathered), "application/json");
        !st)
      return std::move(st).take_error();

  for (const auto& p : profiles) {
    info("Deleting old cloud profile folder: " + p);
    for (auto kind : kinds) (void)sync_storage_delete(m.api, p + "/" + std::string(sync_file_type_file_name(kind)));
    (void)sync_storage_delete(m.api, p + "/tombstones.json");
  }
  if (auto st = sync_metadata_read_write(m.api, fresh); !st) return std::move(st).take_error();
  info("Cloud migration complete");
  return fresh;
}

}  // namespace quillon::sync
