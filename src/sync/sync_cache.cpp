#include "sync/sync_cache.h"

#include <set>

#include "app/data_folder.h"
#include "app/logger.h"
#include "app/unreadable_file.h"
#include "core/env.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "sync/content_hash.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

namespace {

std::string at(std::string_view text, const core::JsonValue& v) { return core::json_position_suffix(text, v.end); }

core::Result<FileSyncInfo> read_entry(std::string_view text, const core::JsonValue& v) {
  FileSyncInfo info;
  auto read_opt_text = [&](const core::JsonValue& f, std::optional<std::string>& out) -> core::Status {
    if (f.is_null()) return {};
    if (!f.is_string()) return core::err("invalid type: expected a string" + at(text, f));
    out = f.text;
    return {};
  };
  auto read_text = [&](const core::JsonValue& f, std::string& out) -> core::Status {
    if (!f.is_string()) return core::err("invalid type: expected a string" + at(text, f));
    out = f.text;
    return {};
  };
  if (v.is_array()) {
    if (v.items.size() != 3)
      return core::err("invalid length " + std::to_string(v.items.size()) +
                       ", expected struct FileSyncInfo with 3 elements" + at(text, v));
    if (auto st = read_text(v.items[0], info.localHash); !st) return std::move(st).take_error();
    if (auto st = read_opt_text(v.items[1], info.cloudTimestamp); !st) return std::move(st).take_error();
    if (auto st = read_text(v.items[2], info.syncedAt); !st) return std::move(st).take_error();
    return info;
  }
  if (!v.is_object()) return core::err("invalid type: expected struct FileSyncInfo" + at(text, v));
  std::set<std::string_view> seen;
  for (const auto& m : v.members) {
    if (m.key != "localHash" && m.key != "cloudTimestamp" && m.key != "syncedAt") continue;
    if (!seen.insert(m.key).second)
      return core::err("duplicate field `" + m.key + "`" + core::json_position_suffix(text, m.key_end));
    core::Status st = m.key == "localHash"        ? read_text(m.value, info.localHash)
                      : m.key == "cloudTimestamp" ? read_opt_text(m.value, info.cloudTimestamp)
                                                  : read_text(m.value, info.syncedAt);
    if (!st) return std::move(st).take_error();
  }
  if (!seen.contains("localHash")) return core::err("missing field `localHash`" + at(text, v));
  if (!seen.contains("syncedAt")) return core::err("missing field `syncedAt`" + at(text, v));
  return info;
}

core::Result<SyncCache> read_files(std::string_view text, const core::JsonValue& files) {
  if (!files.is_object()) return core::err("invalid type: expected a map" + at(text, files));
  SyncCache cache;
  for (const auto& m : files.members) {
    auto entry = read_entry(text, m.value);
    if (!entry) return std::move(entry).take_error();
    cache.files[m.key] = std::move(*entry);
  }
  return cache;
}

}  // namespace

std::filesystem::path sync_cache_path() { return app::app_data_dir() / "sync_cache.json"; }
std::filesystem::path settings_sync_base_path() { return app::app_data_dir() / "settings_sync_base.json"; }
std::filesystem::path sync_local_path(SyncFileType kind) {
  return sync_kind_folder(kind) / std::string(sync_file_type_file_name(kind));
}

core::Result<SyncCache> sync_cache_from_json_str(std::string_view text) {
  auto parsed = core::parse_json(text, core::JsonForm::Text);
  if (!parsed) return core::err(core::json_error_text(parsed.error(), text));
  const core::JsonValue& doc = *parsed;
  if (doc.is_array()) {
    if (doc.items.size() != 1)
      return core::err("invalid length " + std::to_string(doc.items.size()) +
                       ", expected struct SyncCache with 1 element" + at(text, doc));
    return read_files(text, doc.items[0]);
  }
  if (!doc.is_object()) return core::err("invalid type: expected struct SyncCache" + at(text, doc));
  const core::JsonValue* files = nullptr;
  for (const auto& m : doc.members) {
    if (m.key != "files") continue;
    if (files) return core::err("duplicate field `files`" + core::json_position_suffix(text, m.key_end));
    files = &m.value;
  }
  if (!files) return core::err("missing field `files`" + at(text, doc));
  return read_files(text, *files);
}

std::string sync_cache_to_json_str(const SyncCache& cache) {
  std::string out;
  core::JsonWriter w(out, true);
  w.begin_object();
  w.key("files");
  w.begin_object();
  for (const auto& [kind, info] : cache.files) {
    w.key(kind);
    w.begin_object();
    w.key("localHash");
    w.string(info.localHash);
    w.key("cloudTimestamp");
    if (info.cloudTimestamp)
      w.string(*info.cloudTimestamp);
    else
      w.null();
    w.key("syncedAt");
    w.string(info.syncedAt);
    w.end_object();
  }
  w.end_object();
  w.end_object();
  return out;
}

SyncCache sync_cache_load() {
  auto text = core::env().read_file_if_exists(sync_cache_path());
  if (!text || !*text) return {};
  auto cache = sync_cache_from_json_str(**text);
  if (!cache) return {};
  return std::move(cache).value();
}

core::Status sync_cache_save(const SyncCache& cache) {
  if (auto dir = app::ensure_app_data_dir(); !dir) return core::err("Failed to create directory: " + dir.error());
  if (auto st = core::env().write_file_atomic(sync_cache_path(), sync_cache_to_json_str(cache)); !st)
    return core::err("Write error: " + st.error());
  return {};
}

std::optional<FileSyncInfo> sync_cache_entry(const SyncCache& cache, SyncFileType kind) {
  auto it = cache.files.find(std::string(sync_file_type_name(kind)));
  if (it == cache.files.end()) return std::nullopt;
  return it->second;
}

void sync_cache_insert(SyncCache& cache, SyncFileType kind, FileSyncInfo info) {
  cache.files[std::string(sync_file_type_name(kind))] = std::move(info);
}

void sync_cache_remove(SyncCache& cache, SyncFileType kind) { cache.files.erase(std::string(sync_file_type_name(kind))); }

void sync_cache_record(SyncCache& cache, SyncFileType kind, std::string_view bytes, const CloudSyncMetadata& metadata) {
  sync_cache_insert(cache, kind, {content_hash_v3(kind, bytes), sync_metadata_updated_at(metadata, kind), utc_stamp_now()});
}

void sync_cache_upgrade_hash(SyncCache& cache, SyncFileType kind, bool local_changed,
                             const std::optional<std::string>& current_hash) {
  if (local_changed || !current_hash) return;
  auto it = cache.files.find(std::string(sync_file_type_name(kind)));
  if (it == cache.files.end() || it->second.localHash.starts_with("v3:")) return;
  it->second.localHash = *current_hash;
}

namespace {

// One copy of the base: its JSON object, or none when the file is missing.
// A file that is there but does not read as a settings object is set aside
// and logged, and counts as missing.
std::optional<nlohmann::json> base_file_load(const std::filesystem::path& path) {
  auto text = core::env().read_file_if_exists(path);
  std::string problem;
  if (!text) {
    problem = text.error();
  } else if (!*text) {
    return std::nullopt;
  } else if ((*text)->empty()) {
    problem = "empty file";
  } else {
    auto doc = nlohmann::json::parse(**text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_object()) return doc;
    problem = doc.is_discarded() ? "not valid JSON" : "not a JSON object";
  }
  app::set_aside_unreadable_file(path, "sync", problem);
  return std::nullopt;
}

}  // namespace

std::filesystem::path settings_sync_base_copy_path() {
  return app::app_data_dir() / "settings_sync_base.copy.json";
}

std::optional<nlohmann::json> settings_sync_base_load() {
  if (auto base = base_file_load(settings_sync_base_path())) return base;
  auto copy = base_file_load(settings_sync_base_copy_path());
  if (copy)
    app::session_log_line(app::LogLevel::Warn, "sync",
                          "settings_sync_base.json could not be used; merging against its copy");
  return copy;
}

void settings_sync_base_save(std::string_view bytes) {
  core::Status st = {};
  if (auto dir = app::ensure_app_data_dir(); !dir) {
    st = core::err(dir.error());
  } else {
    st = core::env().write_file_atomic(settings_sync_base_path(), bytes);
    // The copy stands in when the base itself is lost or damaged.
    if (st) st = core::env().write_file_atomic(settings_sync_base_copy_path(), bytes);
  }
  if (!st) app::session_log_line(app::LogLevel::Warn, "sync", "Failed to write settings baseline: " + st.error());
}

}  // namespace quillon::sync
