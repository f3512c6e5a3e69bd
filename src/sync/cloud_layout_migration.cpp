#include "sync/cloud_layout_migration.h"

#include "app/logger.h"
#include "sync/conditional_write.h"
#include "sync/kind_merge.h"
#include "sync/kinds_enabled.h"
#include "sync/local_copy.h"
#include "sync/updated_at.h"

namespace quillon::sync {

namespace {

void info(const std::string& msg) { app::session_log_line(app::LogLevel::Info, "sync", msg); }

// A profile name from the cloud becomes one folder of a storage path.
bool plain_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// Settings and the vault's files are whole documents: a root copy another
// device's migration wrote stays as it is.
bool list_kind(SyncFileType kind) {
  return kind != SyncFileType::Settings && kind != SyncFileType::Vault && kind != SyncFileType::VaultConfig;
}

// Puts the profile's newest copy of `kind` at the root. With no root file yet
// it goes up as it is; when another device wrote one meanwhile, a list kind
// goes up merged with it (both copies' items, each item's newest version)
// and any other kind keeps the root copy.
core::Status migrate_kind_file(const SyncApi& api, SyncFileType kind, const std::string& file,
                               const std::string& held) {
  std::optional<std::string> base;  // none: no root file seen
  std::string content = held;
  for (int attempt = 1;; ++attempt) {
    auto w = sync_storage_upload_if(api, file, content, "application/json", base);
    if (!w) return std::move(w).take_error();
    if (!w->stale) return {};
    if (attempt >= kConditionalWriteAttempts) return core::err(file + " changed in the cloud at each try");
    conditional_write_log_refused(file);
    auto current = sync_storage_read_current(api, file);
    if (!current) return std::move(current).take_error();
    if (!*current) {
      base.reset();
      content = held;
      continue;
    }
    if (!list_kind(kind)) {
      info("Kept the root " + file + " another device wrote");
      return {};
    }
    auto merged = sync_merge_all(kind, **current, held, {}, {});
    if (!merged) return core::err(file + ": " + merged.error());
    base = sha256_hex(**current);
    content = std::move(merged->text);
  }
}

// The profiles' tombstones joined with any root tombstones.json another
// device wrote meanwhile.
core::Status migrate_tombstones(const SyncApi& api, const std::vector<Tombstone>& gathered) {
  std::optional<std::string> base;
  std::vector<Tombstone> list = gathered;
  for (int attempt = 1;; ++attempt) {
    auto w = sync_storage_upload_if(api, "tombstones.json", tombstones_to_json_str(list), "application/json", base);
    if (!w) return std::move(w).take_error();
    if (!w->stale) return {};
    if (attempt >= kConditionalWriteAttempts) return core::err("tombstones.json changed in the cloud at each try");
    conditional_write_log_refused("tombstones.json");
    auto current = sync_storage_read_current(api, "tombstones.json");
    if (!current) return std::move(current).take_error();
    list = gathered;
    base.reset();
    if (*current) {
      auto theirs = tombstones_from_json_str(**current);
      if (!theirs) return core::err("tombstones.json: " + theirs.error());
      tombstones_merge(list, *theirs);
      base = sha256_hex(**current);
    }
  }
}

}  // namespace

core::Result<MetadataWritten> cloud_layout_migrate(SyncManager& m, const CloudSyncMetadata& downloaded,
                                                   const std::optional<std::string>& downloaded_sha) {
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
    if (auto st = migrate_kind_file(m.api, kind, file, *held); !st) return std::move(st).take_error();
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
    if (auto st = migrate_tombstones(m.api, gathered); !st) return std::move(st).take_error();

  for (const auto& p : profiles) {
    info("Deleting old cloud profile folder: " + p);
    for (auto kind : kinds) (void)sync_storage_delete(m.api, p + "/" + std::string(sync_file_type_file_name(kind)));
    (void)sync_storage_delete(m.api, p + "/tombstones.json");
  }
  auto written = sync_metadata_write_if(m.api, downloaded, fresh, downloaded_sha, kConditionalWriteAttempts);
  if (!written) return std::move(written).take_error();
  info("Cloud migration complete");
  return written;
}

}  // namespace quillon::sync
