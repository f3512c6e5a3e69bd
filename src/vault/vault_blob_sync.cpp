#include "vault/vault_blob_sync.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/env.h"
#include "core/rfc3339.h"
#include "crypto/bytes.h"
#include "net/http_client.h"
#include "sync/local_copy.h"
#include "sync/sync_api.h"
#include "sync/sync_file_type.h"
#include "sync/utc_stamp.h"
#include "vault/storage/vault_data.h"
#include "vault/storage/vault_paths.h"
#include "vault/vault_session.h"

namespace quillon::vault {

namespace {

constexpr std::string_view kVaultFile = "vault.json";

void log(app::LogLevel level, const std::string& msg) { app::session_log_line(level, "sync", msg); }

void emit(const sync::SyncEmitter& e, const std::string& event) {
  if (e) e(event, nlohmann::ordered_json());
}

sync::SyncFileOutcome outcome(bool uploaded, bool downloaded) {
  sync::SyncFileOutcome o;
  o.uploaded = uploaded;
  o.downloaded = downloaded;
  return o;
}

uint32_t epoch_ceiling(uint32_t local) {
  const uint64_t sum = uint64_t{local} + 256;
  return sum > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : static_cast<uint32_t>(sum);
}

// The hash of vault.json now; none when it does not exist.
core::Result<std::optional<std::string>> local_blob_hash() {
  auto path = vault_data_path();
  if (!path) return core::err(path.error());
  auto text = core::env().read_file_if_exists(*path);
  if (!text) return core::err("Read data error: " + text.error());
  if (!*text) return std::optional<std::string>();
  return std::optional<std::string>(sync::sha256_hex(**text));
}

void session_refresh_after_sync(const sync::SyncEmitter& e, SessionRefresh r) {
  if (r == SessionRefresh::Reloaded) log(app::LogLevel::Info, "vault: unlocked session reloaded from the synced blob");
  if (r == SessionRefresh::Locked) log(app::LogLevel::Warn, "vault: synced blob is under a different key — session locked");
  emit(e, "refresh-vault");
  if (r == SessionRefresh::Locked) emit(e, "vault-sync-locked");
  if (r == SessionRefresh::Reloaded) emit(e, "vault-sync-reloaded");
}

std::string short_hash(const std::optional<std::string>& h) { return h ? sync::hash_short(*h) : "-"; }

// Stamps vault.json with the cloud time it now agrees with, so that the
// file's modification time (the vault kind's content time) names that copy.
// None, or a time that does not read, leaves the file as it is.
void vault_file_set_mtime(const std::optional<std::string>& time) {
  if (!time) return;
  const auto when = core::parse_rfc3339(*time);
  if (!when) return;
  auto path = vault_data_path();
  core::Status st = path ? core::env().set_modified_time(*path, *when) : core::err(path.error());
  if (!st) log(app::LogLevel::Warn, "vault: could not set mtime after sync write: " + st.error());
}

}  // namespace

std::filesystem::path vault_sync_base_path() {
  return sync::sync_kind_folder(sync::SyncFileType::Vault) / "vault_sync_base.json";
}

std::optional<VaultBase> vault_sync_base_load() {
  auto text = core::env().read_file_if_exists(vault_sync_base_path());
  if (!text || !*text) return std::nullopt;
  auto j = nlohmann::json::parse(**text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto sha = j.find("sha256");
  auto ts = j.find("cloudTs");
  if (sha == j.end() || ts == j.end() || !sha->is_string() || !ts->is_string()) return std::nullopt;
  return VaultBase{sha->get<std::string>(), ts->get<std::string>()};
}

void vault_sync_base_save(const VaultBase& base) {
  nlohmann::ordered_json j;
  j["sha256"] = base.sha256;
  j["cloudTs"] = base.cloudTs;
  if (auto st = core::env().write_file_atomic(vault_sync_base_path(), j.dump(2)); !st)
    log(app::LogLevel::Error, "vault: failed to save sync base: " + st.error());
}

uint32_t vault_blob_epoch(std::string_view bytes) {
  auto j = nlohmann::json::parse(bytes, nullptr, false);
  if (!j.is_object()) return 0;
  auto e = j.find("epoch");
  if (e == j.end() || !e->is_number_unsigned()) return 0;
  const uint64_t v = e->get<uint64_t>();
  return v > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(v);
}

std::optional<std::vector<VaultEntry>> vault_blob_open_entries(std::string_view bytes) {
  auto key = vault_unlocked_key();
  if (!key) return std::nullopt;
  crypto::WipeOnExit wipe_key(*key);
  const SessionEpoch session = vault_session_epoch();
  auto d = encrypted_vault_data_from_json_str(bytes);
  if (!d || d->epoch != session.epoch) return std::nullopt;
  VaultDataFile file;
  file.present = true;
  file.envelope = std::move(*d);
  auto entries = vault_data_open(file, *key);
  if (!entries) return std::nullopt;
  return std::move(*entries);
}

bool vault_entry_is_newer(std::string_view a, std::string_view b) {
  auto ta = core::parse_rfc3339(a);
  auto tb = core::parse_rfc3339(b);
  if (ta && tb) return *ta > *tb;
  return a > b;
}

std::string entry_merge_stats_text(const EntryMergeStats& s) {
  return fmt::format("EntryMergeStats {{ only_local: {}, only_cloud: {}, local_newer: {}, cloud_newer: {} }}",
                     s.only_local, s.only_cloud, s.local_newer, s.cloud_newer);
}

EntryMerge vault_entries_merge(const std::vector<VaultEntry>& local, const std::vector<VaultEntry>& cloud) {
  EntryMerge out;
  // By id; a repeated id answers its first entry on either side.
  std::unordered_map<std::string_view, const VaultEntry*> local_by_id;
  std::unordered_set<std::string_view> cloud_ids;
  for (const auto& e : local) local_by_id.emplace(e.id, &e);
  for (const auto& c : cloud) cloud_ids.insert(c.id);
  out.entries.reserve(cloud.size() + local.size());
  for (const auto& c : cloud) {
    auto found = local_by_id.find(c.id);
    const VaultEntry* l = found == local_by_id.end() ? nullptr : found->second;
    if (!l) {
      out.entries.push_back(c);
      ++out.stats.only_cloud;
    } else if (vault_entry_is_newer(l->updatedAt, c.updatedAt)) {
      out.entries.push_back(*l);
      ++out.stats.local_newer;
    } else {
      out.entries.push_back(c);
      if (vault_entry_is_newer(c.updatedAt, l->updatedAt)) ++out.stats.cloud_newer;
    }
  }
  for (const auto& l : local) {
    if (cloud_ids.contains(l.id)) continue;
    out.entries.push_back(l);
    ++out.stats.only_local;
  }
  return out;
}

core::Status vault_conflict_copy_save(const sync::SyncEmitter& e, std::string_view bytes, std::string_view tag) {
  const std::string stamp = fmt::format("{:%Y%m%dT%H%M%SZ}", std::chrono::floor<std::chrono::seconds>(core::clock().utc_now()));
  const std::string name = "vault.conflict-" + stamp + "-" + std::string(tag) + ".json";
  core::Status st;
  if (auto dir = vault_user_dir(); !dir) {
    st = core::err(dir.error());
  } else if (auto w = core::env().write_file_atomic(*dir / name, bytes); !w) {
    st = core::err("Write error: " + w.error());
  }
  if (!st) {
    log(app::LogLevel::Error, "vault: FAILED to save conflict copy (" + std::string(tag) + "): " + st.error());
    return st;
  }
  log(app::LogLevel::Warn, fmt::format("vault: conflict copy saved ({}, {} bytes)", name, bytes.size()));
  emit(e, "vault-sync-conflict");
  return {};
}

core::Result<bool> vault_blob_upload(VaultSyncContext& ctx, const std::string& blob, const std::string& hash,
                                     std::string_view reason, const std::optional<std::string>& expected) {
  log(app::LogLevel::Info, fmt::format("Uploading {} ({} bytes, epoch {}, {})", kVaultFile, blob.size(),
                                       vault_blob_epoch(blob), reason));
  net::HeaderList extra;
  if (expected) extra.emplace_back("x-expected-sha", *expected);
  auto r = sync::sync_storage_upload_response(ctx.manager.api, kVaultFile, blob, "application/json", extra);
  if (!r) return core::err(r.error());
  auto answer = nlohmann::json::parse(r->body, nullptr, false);
  if (answer.is_discarded()) answer = nullptr;
  const bool ok = r->status >= 200 && r->status <= 299;
  if (r->status == 409 && answer.is_object() && answer.value("error_code", nlohmann::json()) == "VAULT_STALE_BASE") {
    log(app::LogLevel::Warn, "vault: server refused the upload (cloud changed since our base) — reconciling next pass");
    return false;
  }
  if (!ok) return core::err("Upload failed (" + net::http_status_text(r->status) + "): " + answer.dump());
  if (answer.is_object() && answer.value("unchanged", nlohmann::json()) == true) {
    log(app::LogLevel::Info, "vault: server already holds these bytes — nothing written");
    const std::string t =
        sync::sync_metadata_updated_at(ctx.metadata, sync::SyncFileType::Vault).value_or(sync::utc_stamp_now());
    sync::sync_metadata_set_updated_at(ctx.metadata, sync::SyncFileType::Vault, t);
    vault_sync_base_save({hash, t});
    return false;
  }
  if (answer.is_object() && answer.contains("ignored")) {
    log(app::LogLevel::Warn, "vault: server dropped the upload as a superseded version — re-planning next pass");
    return false;
  }
  const std::string now = sync::utc_stamp_now();
  sync::sync_metadata_set_updated_at(ctx.metadata, sync::SyncFileType::Vault, now);
  vault_sync_base_save({hash, now});
  vault_file_set_mtime(now);
  return true;
}

VaultSyncOutcome vault_blob_download(const sync::SyncEmitter& e, const std::string& cloud,
                                     const std::optional<std::string>& cloud_time,
                                     const std::optional<std::string>& expected_local_hash) {
  log(app::LogLevel::Info,
      fmt::format("Downloading {} ({} bytes, epoch {})", kVaultFile, cloud.size(), vault_blob_epoch(cloud)));
  // A blob that does not parse never replaces the local one.
  if (auto parsed = encrypted_vault_data_from_json_str(cloud); !parsed)
    return core::err("Cloud vault.json does not parse: " + parsed.error());
  SessionRefresh refresh = SessionRefresh::Untouched;
  {
    // The entries lock first, as the vault's own edits take it: an edit
    // from a snapshot taken before this write cannot save over it.
    auto entries_lock = vault_entries_lock();
    auto file_lock = vault_file_lock();
    auto h = local_blob_hash();
    if (!h) return core::err(h.error());
    if (*h != expected_local_hash) {
      log(app::LogLevel::Info, "vault: local blob changed during this pass — download deferred to the next pass");
      sync::SyncFileOutcome o;
      o.deferred = true;
      return o;
    }
    std::optional<std::vector<VaultEntry>> old_entries;
    auto path = vault_data_path();
    if (!path) return core::err(path.error());
    if (auto old = core::env().read_file_if_exists(*path); old && *old) old_entries = vault_blob_open_entries(**old);
    if (auto st = core::env().write_file_atomic(*path, cloud); !st) return core::err("Write error: " + st.error());
    vault_file_set_mtime(cloud_time);
    if (vault_auto_lock_check()) {
      auto fresh = vault_blob_open_entries(cloud);
      if (!fresh) {
        vault_lock_session();
        refresh = SessionRefresh::Locked;
      } else {
        auto session = vault_entries_snapshot();
        if (old_entries && *old_entries == session) {
          vault_session_replace_entries(std::move(*fresh));
        } else {
          auto merged = vault_entries_merge(session, *fresh);
          log(app::LogLevel::Warn, "vault: session differed from the replaced blob — merged instead of replacing (" +
                                       entry_merge_stats_text(merged.stats) + ")");
          vault_session_replace_entries(std::move(merged.entries));
        }
        refresh = SessionRefresh::Reloaded;
      }
    }
  }
  vault_sync_base_save({sync::sha256_hex(cloud), cloud_time.value_or("")});
  session_refresh_after_sync(e, refresh);
  return outcome(false, true);
}

VaultSyncOutcome vault_sync_blob(VaultSyncContext& ctx, const std::string& local, const std::string& local_hash,
                                 const std::string& cloud, const std::optional<std::string>& cloud_time) {
  const sync::SyncEmitter& e = ctx.manager.emit;
  const std::string cloud_hash = sync::sha256_hex(cloud);
  if (cloud_hash == local_hash) {
    log(app::LogLevel::Info, "vault: local and cloud blobs identical — base recorded, nothing transferred");
    vault_sync_base_save({cloud_hash, cloud_time.value_or("")});
    vault_file_set_mtime(cloud_time);
    return outcome(false, false);
  }
  const uint32_t el = vault_blob_epoch(local), ec = vault_blob_epoch(cloud);
  auto upload = [&](const std::string& blob, const std::string& hash, std::string_view reason) -> VaultSyncOutcome {
    auto up = vault_blob_upload(ctx, blob, hash, reason, cloud_hash);
    if (!up) return std::move(up).take_error();
    return outcome(*up, false);
  };
  if (ec > epoch_ceiling(el)) {
    log(app::LogLevel::Warn, fmt::format("vault epoch CLAMP: cloud epoch {} implausibly far above local {} — treating "
                                         "as poisoning, keeping local",
                                         ec, el));
    return upload(local, local_hash, "epoch clamp");
  }
  if (el == ec) {
    auto local_entries = vault_blob_open_entries(local);
    auto cloud_entries = local_entries ? vault_blob_open_entries(cloud) : std::nullopt;
    if (local_entries && cloud_entries) {
      auto merged = vault_entries_merge(*local_entries, *cloud_entries);
      log(app::LogLevel::Warn,
          fmt::format("vault: both sides changed — merged entries (local {} / cloud {} -> {}; {})", local_entries->size(),
                      cloud_entries->size(), merged.entries.size(), entry_merge_stats_text(merged.stats)));
      auto key = vault_unlocked_key();
      if (!key) return core::err("Vault is locked");
      crypto::WipeOnExit wipe_key(*key);
      const SessionEpoch session = vault_session_epoch();
      auto blob = vault_entry_serialize(merged.entries, *key, session.epoch, session.twofa);
      if (!blob) return std::move(blob).take_error();
      {
        auto entries_lock = vault_entries_lock();
        auto file_lock = vault_file_lock();
        auto h = local_blob_hash();
        if (!h) return core::err(h.error());
        if (*h != local_hash) {
          log(app::LogLevel::Info, "vault: local blob changed during merge — retrying next pass");
          sync::SyncFileOutcome o;
          o.deferred = true;
          return o;
        }
        auto path = vault_data_path();
        if (!path) return core::err(path.error());
        if (auto st = core::env().write_file_atomic(*path, *blob); !st) return core::err("Write error: " + st.error());
        vault_session_replace_entries(std::move(merged.entries));
      }
      session_refresh_after_sync(e, SessionRefresh::Reloaded);
      auto up = vault_blob_upload(ctx, *blob, sync::sha256_hex(*blob), "merged", cloud_hash);
      if (!up) return std::move(up).take_error();
      return outcome(*up, true);
    }
  }
  if (ec >= el) {
    log(app::LogLevel::Error,
        fmt::format("vault conflict: both sides changed and the entries could not be merged (vault locked or epochs "
                    "differ: local {} cloud {}) — keeping cloud, local blob saved as a conflict copy",
                    el, ec));
    // Without its copy the local blob is not replaced: the kind fails and
    // the next pass tries again.
    if (auto st = vault_conflict_copy_save(e, local, "local"); !st)
      return core::err("vault: conflict copy not saved, cloud blob not installed: " + st.error());
    return vault_blob_download(e, cloud, cloud_time, local_hash);
  }
  log(app::LogLevel::Error, fmt::format("vault conflict: both sides changed; local epoch {} > cloud {} — keeping local, "
                                        "cloud blob saved as a conflict copy",
                                        el, ec));
  if (auto st = vault_conflict_copy_save(e, cloud, "cloud"); !st)
    return core::err("vault: conflict copy not saved, cloud blob not replaced: " + st.error());
  return upload(local, local_hash, "conflict, higher epoch");
}

VaultSyncOutcome vault_sync_route(sync::SyncManager& m, sync::CloudSyncMetadata& metadata) {
  VaultSyncContext ctx{m, metadata};
  auto read = sync::sync_local_read(sync::SyncFileType::Vault);
  if (!read) return std::move(read).take_error();
  std::optional<std::string> local;
  if (*read) local = std::move((*read)->bytes);
  const std::optional<std::string> local_hash = local ? std::optional<std::string>(sync::sha256_hex(*local)) : std::nullopt;
  const std::optional<std::string> cloud_time = sync::sync_metadata_updated_at(metadata, sync::SyncFileType::Vault);
  const std::optional<VaultBase> base = vault_sync_base_load();

  enum class Plan { NoChange, Upload, Download, Reconcile } plan;
  if (!local) plan = cloud_time ? Plan::Download : Plan::NoChange;
  else if (!cloud_time || !base) plan = cloud_time ? Plan::Reconcile : Plan::Upload;
  else {
    const bool local_moved = *local_hash != base->sha256, cloud_moved = *cloud_time != base->cloudTs;
    plan = local_moved && cloud_moved ? Plan::Reconcile
           : local_moved              ? Plan::Upload
           : cloud_moved              ? Plan::Download
                                      : Plan::NoChange;
  }
  static constexpr std::string_view kPlanNames[] = {"NoChange", "Upload", "Download", "Reconcile"};
  log(app::LogLevel::Info, fmt::format("sync_vault_blob {} — plan={} local={} base={} cloud_ts={}", kVaultFile,
                                       kPlanNames[static_cast<int>(plan)], short_hash(local_hash),
                                       base ? sync::hash_short(base->sha256) : "-",
                                       cloud_time ? "Some(\"" + *cloud_time + "\")" : std::string("None")));
  const std::optional<std::string> base_hash = base ? std::optional<std::string>(base->sha256) : std::nullopt;
  auto upload = [&](std::string_view reason, const std::optional<std::string>& expected) -> VaultSyncOutcome {
    auto up = vault_blob_upload(ctx, *local, *local_hash, reason, expected);
    if (!up) return std::move(up).take_error();
    return outcome(*up, false);
  };
  auto not_found = [](const sync::DownloadResult& r) { return r.error.find("not found") != std::string::npos; };

  switch (plan) {
    case Plan::NoChange:
      return outcome(false, false);
    case Plan::Upload: {
      if (!cloud_time) return upload("local edit", base_hash);
      auto got = sync::sync_storage_download(m.api, kVaultFile);
      if (!got && not_found(got)) return upload("local edit", base_hash);
      if (!got) return core::err(got.error);
      if (sync::sha256_hex(*got.bytes) != base_hash) {
        log(app::LogLevel::Warn,
            "vault: cloud blob differs from base although its timestamp did not move — reconciling instead of uploading");
        return vault_sync_blob(ctx, *local, *local_hash, *got.bytes, cloud_time);
      }
      return upload("local edit", base_hash);
    }
    case Plan::Download: {
      auto got = sync::sync_storage_download(m.api, kVaultFile);
      if (!got && not_found(got)) {
        log(app::LogLevel::Warn, std::string(kVaultFile) + " not found on cloud, skipping download");
        return outcome(false, false);
      }
      if (!got) return core::err(got.error);
      const std::string cloud_hash = sync::sha256_hex(*got.bytes);
      if (local && cloud_hash == *local_hash) {
        log(app::LogLevel::Info, "vault: cloud timestamp moved but bytes are identical — base updated, nothing written");
        vault_sync_base_save({*local_hash, cloud_time.value_or("")});
        return outcome(false, false);
      }
      if (local) {
        const uint32_t el = vault_blob_epoch(*local), ec = vault_blob_epoch(*got.bytes);
        const char* reason = ec < el ? "regression" : ec > epoch_ceiling(el) ? "implausibly high, poisoning" : nullptr;
        if (reason) {
          log(app::LogLevel::Warn, fmt::format("vault epoch guard BLOCKED on download: cloud epoch {} vs local {} ({}) — "
                                               "uploading local blob instead",
                                               ec, el, reason));
          if (ec < el)
            if (auto st = vault_conflict_copy_save(m.emit, *got.bytes, "cloud-old-epoch"); !st)
              return core::err("vault: conflict copy not saved, cloud blob not replaced: " + st.error());
          return upload("epoch guard", cloud_hash);
        }
      }
      return vault_blob_download(m.emit, *got.bytes, cloud_time, local_hash);
    }
    case Plan::Reconcile: {
      auto got = sync::sync_storage_download(m.api, kVaultFile);
      if (!got && not_found(got)) return upload("cloud missing", std::nullopt);
      if (!got) return core::err(got.error);
      return vault_sync_blob(ctx, *local, *local_hash, *got.bytes, cloud_time);
    }
  }
  return outcome(false, false);
}

}  // namespace quillon::vault
