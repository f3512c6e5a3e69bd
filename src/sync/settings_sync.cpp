#include "sync/settings_sync.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/logger.h"
#include "core/env.h"
#include "core/rfc3339.h"
#include "sync/apply_downloads.h"
#include "sync/conditional_write.h"
#include "sync/local_copy.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

namespace {

constexpr const char* kUpdatedAt = "settingsUpdatedAt";
constexpr const char* kTotal = "totalTimeSavedSeconds";
constexpr const char* kLastSynced = "lastSyncedTimeSavedSeconds";
constexpr const char* kFile = "settings.json";

bool is_volatile(const std::string& key) { return key == kUpdatedAt || key == kTotal || key == kLastSynced; }

void log(app::LogLevel level, const std::string& msg) { app::session_log_line(level, "sync", msg); }

double number_or_zero(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : 0;
}

const nlohmann::json* member(const nlohmann::json& object, const std::string& key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<nlohmann::json> parse(const std::string& text, std::string& error) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

std::string pretty(const nlohmann::json& j) { return j.dump(2); }

}  // namespace

bool settings_json_equivalent(const nlohmann::json& a, const nlohmann::json& b) {
  auto members = [](const nlohmann::json& j) {
    std::map<std::string, const nlohmann::json*> out;
    if (!j.is_object()) return out;
    for (auto it = j.begin(); it != j.end(); ++it)
      if (!is_volatile(it.key())) out.emplace(it.key(), &it.value());
    return out;
  };
  const auto ma = members(a), mb = members(b);
  if (ma.size() != mb.size()) return false;
  for (const auto& [key, value] : ma) {
    auto it = mb.find(key);
    if (it == mb.end() || *value != *it->second) return false;
  }
  return true;
}

std::filesystem::path settings_key_marks_path() { return app::app_data_dir() / "settings_sync_key_times.json"; }

SettingsKeyMarks settings_key_marks_load() {
  SettingsKeyMarks marks;
  auto text = core::env().read_file_if_exists(settings_key_marks_path());
  if (!text || !*text) return marks;
  std::string ignored;
  auto doc = parse(**text, ignored);
  if (!doc || !doc->is_object() || !doc->contains("keys") || !(*doc)["keys"].is_object()) return marks;
  for (auto it = (*doc)["keys"].begin(); it != (*doc)["keys"].end(); ++it) {
    if (!it->is_object() || !it->contains("value")) continue;
    SettingsKeyMark m{(*it)["value"], std::nullopt};
    if (auto at = it->find("changedAt"); at != it->end() && at->is_string()) m.changed_at = at->get<std::string>();
    marks.emplace(it.key(), std::move(m));
  }
  return marks;
}

void settings_key_marks_save(const SettingsKeyMarks& marks) {
  nlohmann::json keys = nlohmann::json::object();
  for (const auto& [key, m] : marks)
    keys[key] = {{"value", m.value}, {"changedAt", m.changed_at ? nlohmann::json(*m.changed_at) : nlohmann::json()}};
  core::Status st = {};
  if (auto dir = app::ensure_app_data_dir(); !dir)
    st = core::err(dir.error());
  else
    st = core::env().write_file_atomic(settings_key_marks_path(), nlohmann::json{{"keys", keys}}.dump(2));
  if (!st) log(app::LogLevel::Warn, "Failed to write settings key times: " + st.error());
}

void settings_key_marks_note_local(SettingsKeyMarks& marks, const nlohmann::json& local, const std::string& saved_at) {
  if (!local.is_object()) return;
  for (auto it = local.begin(); it != local.end(); ++it) {
    if (is_volatile(it.key())) continue;
    auto m = marks.find(it.key());
    if (m == marks.end() || m->second.value != *it) marks[it.key()] = SettingsKeyMark{*it, saved_at};
  }
}

void settings_key_marks_after_merge(SettingsKeyMarks& marks, const nlohmann::json& local, const nlohmann::json& merged) {
  if (!merged.is_object()) return;
  for (auto it = merged.begin(); it != merged.end(); ++it) {
    if (is_volatile(it.key())) continue;
    const nlohmann::json* l = member(local, it.key());
    auto m = marks.find(it.key());
    const bool kept_local = l && *l == *it && m != marks.end() && m->second.value == *it;
    if (!kept_local) marks[it.key()] = SettingsKeyMark{*it, std::nullopt};
  }
}

SettingsMerge settings_three_way_merge(const nlohmann::json& local, const nlohmann::json& cloud,
                                       const nlohmann::json& base, bool prefer_local, const std::string& now,
                                       const SettingsKeyMarks* marks) {
  SettingsMerge out;
  const nlohmann::json* cloud_stamp_member = member(cloud, kUpdatedAt);
  const std::optional<std::string> cloud_stamp =
      cloud_stamp_member && cloud_stamp_member->is_string() ? std::optional(cloud_stamp_member->get<std::string>())
                                                            : std::nullopt;
  // This device's time of its change of the key; none when it did not
  // change it (the marks say its value came from the cloud) or is unknown.
  auto local_change = [&](const std::string& key, const nlohmann::json& value) -> std::optional<std::string> {
    if (!marks) return std::nullopt;
    auto m = marks->find(key);
    if (m == marks->end() || m->second.value != value) return std::nullopt;
    return m->second.changed_at;
  };
  auto from_cloud = [&](const std::string& key, const nlohmann::json& value) {
    if (!marks) return false;
    auto m = marks->find(key);
    return m != marks->end() && m->second.value == value && !m->second.changed_at;
  };
  std::optional<std::string> newest_local;  // the newest change of this device the merge carries
  out.merged = nlohmann::json::object();
  std::set<std::string> keys;
  if (local.is_object())
    for (auto it = local.begin(); it != local.end(); ++it) keys.insert(it.key());
  if (cloud.is_object())
    for (auto it = cloud.begin(); it != cloud.end(); ++it) keys.insert(it.key());

  for (const auto& key : keys) {
    const nlohmann::json* l = member(local, key);
    const nlohmann::json* c = member(cloud, key);
    const nlohmann::json* b = member(base, key);
    if (l && c) {
      if (*l == *c) {
        out.merged[key] = *l;
        continue;
      }
      const bool l_changed = (!b || *l != *b) && !from_cloud(key, *l);
      const bool c_changed = !b || *c != *b;
      const std::optional<std::string> l_at = local_change(key, *l);
      const nlohmann::json* pick = l;
      if (l_changed && c_changed) {
        ++out.counts.conflicts;
        // The later change wins: this device's against the cloud copy's time.
        bool local_later = prefer_local;
        if (l_at && cloud_stamp) local_later = updated_at_compare_dates(l_at, cloud_stamp) != DateOrder::SecondNewer;
        pick = local_later ? l : c;
      } else if (l_changed) {
        ++out.counts.local_wins;
      } else {
        ++out.counts.cloud_wins;
        pick = c;
      }
      if (pick == l && l_at && (!newest_local || updated_at_compare_dates(l_at, newest_local) == DateOrder::FirstNewer))
        newest_local = l_at;
      out.merged[key] = *pick;
      if (pick->is_boolean() && !pick->get<bool>() && l->is_boolean() && l->get<bool>())
        out.toggles_turned_off.push_back(key);
    } else if (l) {
      ++out.counts.local_only;
      out.merged[key] = *l;
      if (auto l_at = local_change(key, *l);
          l_at && (!newest_local || updated_at_compare_dates(l_at, newest_local) == DateOrder::FirstNewer))
        newest_local = l_at;
    } else {
      ++out.counts.cloud_only;
      out.merged[key] = *c;
    }
  }

  // What this device saved since its last sync joins the cloud's total once.
  const double unsynced = std::max(0.0, number_or_zero(local, kTotal) - number_or_zero(local, kLastSynced));
  const double total = number_or_zero(cloud, kTotal) + unsynced;
  out.merged[kTotal] = total;
  out.merged[kLastSynced] = total;

  const bool equals_cloud = settings_json_equivalent(out.merged, cloud);
  const bool equals_local = settings_json_equivalent(out.merged, local);
  if (equals_cloud) {
    if (const auto* t = member(cloud, kUpdatedAt)) out.merged[kUpdatedAt] = *t;
  } else if (marks) {
    // The time of the newest change the merged copy carries, so that a
    // device whose own change came later still wins it: this device's
    // newest change when it is later than the cloud copy's, else just after
    // the cloud copy's (the time must move for the other devices to look).
    std::string stamp = now;
    if (newest_local &&
        (!cloud_stamp || updated_at_compare_dates(newest_local, cloud_stamp) == DateOrder::FirstNewer)) {
      stamp = *newest_local;
    } else if (cloud_stamp) {
      if (auto t = core::parse_rfc3339(*cloud_stamp)) stamp = core::format_rfc3339(*t + std::chrono::milliseconds(1));
    }
    out.merged[kUpdatedAt] = stamp;
  } else {
    out.merged[kUpdatedAt] = now;
  }
  // Seconds this device brought go up even when no setting moved, or the
  // next merge (which starts from the cloud's total) would drop them.
  out.upload = !equals_cloud || unsynced > 0;
  const nlohmann::json* merged_stamp = member(out.merged, kUpdatedAt);
  const nlohmann::json* local_stamp = member(local, kUpdatedAt);
  const bool stamp_differs = (merged_stamp == nullptr) != (local_stamp == nullptr) ||
                             (merged_stamp && *merged_stamp != *local_stamp);
  out.save_local = !equals_local || stamp_differs || unsynced > 0;
  return out;
}

namespace {

// A save on this device came between the pass's read and its local write.
SyncFileOutcome left_to_next_pass(SyncFileOutcome o = {}) {
  log(app::LogLevel::Info, std::string(kFile) + " changed on this device during the sync pass; left to the next pass");
  o.deferred = true;
  return o;
}

struct SettingsTry {
  bool stale = false;  // the write was refused: another device wrote the cloud copy meanwhile
  SyncFileOutcome outcome;
};

// The route once, over this device's copy and the cloud copy just read
// (`cloud`, none when the cloud has no file): download, upload or merge. The
// upload names that copy by its hash, so it replaces nothing this pass did
// not merge.
core::Result<SettingsTry> settle(SyncManager& m, CloudSyncMetadata& metadata, const std::optional<LocalCopy>& local,
                                 const std::optional<std::string>& cloud, const std::optional<std::string>& cloud_time,
                                 const std::optional<nlohmann::json>& stored_base) {
  const SyncFileType kind = SyncFileType::Settings;
  const std::optional<std::string> expected_local = local ? std::optional<std::string>(local->bytes) : std::nullopt;
  const std::optional<std::string> cloud_sha = cloud ? std::optional<std::string>(sha256_hex(*cloud)) : std::nullopt;
  SettingsTry out;
  auto upload = [&](const std::string& bytes) -> core::Result<bool> {
    auto w = sync_storage_upload_if(m.api, kFile, bytes, "application/json", cloud_sha);
    if (!w) return std::move(w).take_error();
    return !w->stale;
  };

  SettingsKeyMarks marks = settings_key_marks_load();
  if (!local) {
    if (!cloud) return out;
    log(app::LogLevel::Info, fmt::format("Downloading {} (3way: no local data, {} bytes)", kFile, cloud->size()));
    auto applied = sync_apply_downloads_if_unchanged(kind, *cloud, expected_local);
    if (!applied) return std::move(applied).take_error();
    if (*applied == ApplyResult::LocalMoved) return SettingsTry{false, left_to_next_pass()};
    settings_sync_base_save(*cloud);
    std::string ignored;
    if (auto parsed = parse(*cloud, ignored)) {
      settings_key_marks_after_merge(marks, nlohmann::json(), *parsed);
      settings_key_marks_save(marks);
    }
    if (cloud_time) sync_metadata_set_updated_at(metadata, kind, *cloud_time);
    out.outcome.downloaded = true;
    return out;
  }

  std::string error;
  if (!cloud) {
    auto parsed = parse(local->bytes, error);
    if (!parsed) return core::err("Failed to parse settings for sync baseline: " + error);
    settings_key_marks_note_local(marks, *parsed, local->updated_at.value_or(utc_stamp_now()));
    (*parsed)[kLastSynced] = number_or_zero(*parsed, kTotal);
    const std::string bytes = pretty(*parsed);
    log(app::LogLevel::Info, fmt::format("Uploading {} (3way: no cloud data, {} bytes)", kFile, bytes.size()));
    auto written = upload(bytes);
    if (!written) return std::move(written).take_error();
    if (!*written) return SettingsTry{true, {}};
    out.outcome.uploaded = true;
    auto applied = sync_apply_downloads_if_unchanged(kind, bytes, expected_local);
    if (!applied) return std::move(applied).take_error();
    settings_sync_base_save(bytes);
    settings_key_marks_save(marks);
    if (local->updated_at) sync_metadata_set_updated_at(metadata, kind, *local->updated_at);
    if (*applied == ApplyResult::LocalMoved) out.outcome = left_to_next_pass(out.outcome);
    return out;
  }

  auto local_json = parse(local->bytes, error);
  if (!local_json) return core::err("Failed to parse local settings: " + error);
  auto cloud_json = parse(*cloud, error);
  if (!cloud_json) return core::err("Failed to parse cloud settings: " + error);
  const bool prefer_local = updated_at_compare_dates(local->updated_at, cloud_time) != DateOrder::SecondNewer;
  nlohmann::json base;
  std::string base_kind = "stored";
  if (stored_base) {
    base = *stored_base;
  } else {
    const auto services = sync_services();
    base = services.settings_default_json ? services.settings_default_json() : nlohmann::json::object();
    base_kind = "default-implicit";
  }

  settings_key_marks_note_local(marks, *local_json, local->updated_at.value_or(utc_stamp_now()));
  SettingsMerge merge =
      settings_three_way_merge(*local_json, *cloud_json, base, prefer_local, utc_stamp_now(), &marks);
  if (!merge.toggles_turned_off.empty()) {
    std::string joined;
    for (const auto& k : merge.toggles_turned_off) joined += (joined.empty() ? "" : ",") + k;
    log(app::LogLevel::Warn, fmt::format("Settings 3way: {} local toggle(s) turned off by merge: {}",
                                         merge.toggles_turned_off.size(), joined));
  }
  const auto& c = merge.counts;
  log(app::LogLevel::Info,
      fmt::format("Settings 3way: local_wins={} cloud_wins={} conflicts={} local_only={} cloud_only={} "
                  "prefer_local={} base={} upload={} save_local={}",
                  c.local_wins, c.cloud_wins, c.conflicts, c.local_only, c.cloud_only, prefer_local, base_kind,
                  merge.upload, merge.save_local));
  const std::string bytes = pretty(merge.merged);

  // The cloud first: a local save before a failed upload would count this
  // device's time saved as synced when the cloud never got it.
  if (merge.upload) {
    if (merge.save_local && sync_local_moved(kind, expected_local)) return SettingsTry{false, left_to_next_pass()};
    auto written = upload(bytes);
    if (!written) return std::move(written).take_error();
    if (!*written) return SettingsTry{true, {}};
    out.outcome.uploaded = true;
  }
  if (merge.save_local) {
    (void)sync_local_backup(kFile);
    auto applied = sync_apply_downloads_if_unchanged(kind, bytes, expected_local);
    if (!applied) return std::move(applied).take_error();
    if (*applied == ApplyResult::LocalMoved) {
      // The base stays: the next pass merges the new save against it.
      out.outcome = left_to_next_pass(out.outcome);
      return out;
    }
    out.outcome.downloaded = true;
  }
  settings_sync_base_save(bytes);
  settings_key_marks_after_merge(marks, *local_json, merge.merged);
  settings_key_marks_save(marks);
  if (const auto* t = member(merge.merged, kUpdatedAt); t && t->is_string())
    sync_metadata_set_updated_at(metadata, kind, t->get<std::string>());
  return out;
}

}  // namespace

core::Result<SyncFileOutcome> sync_settings_route(SyncManager& m, CloudSyncMetadata& metadata) {
  const SyncFileType kind = SyncFileType::Settings;
  auto local_read = sync_local_read(kind);
  if (!local_read) return std::move(local_read).take_error();
  std::optional<LocalCopy> local = std::move(*local_read);
  std::optional<std::string> cloud_time = sync_metadata_updated_at(metadata, kind);
  const std::optional<nlohmann::json> stored_base = settings_sync_base_load();

  // Skip: nothing moved on either side since the base.
  if (local && stored_base && updated_at_compare_dates(local->updated_at, cloud_time) == DateOrder::Same) {
    std::string ignored;
    if (auto parsed = parse(local->bytes, ignored); parsed && settings_json_equivalent(*parsed, *stored_base)) {
      log(app::LogLevel::Warn, std::string("Skipping ") + kFile + " (3way: no local/cloud change)");
      return SyncFileOutcome{};
    }
  }

  auto cloud_read = sync_storage_download_optional(m.api, kind, kFile, local && cloud_time, m.missing_file_counts);
  if (!cloud_read) return std::move(cloud_read).take_error();
  std::optional<std::string> cloud = std::move(*cloud_read);

  // When another device wrote the file between this pass's read and its
  // write, the write is refused: both copies are read again and merged
  // against the same base, a bounded number of times.
  return conditional_write_retry(
      kFile, [&] { return settle(m, metadata, local, cloud, cloud_time, stored_base); },
      [&]() -> core::Status {
        auto again = sync_storage_read_current(m.api, kFile);
        if (!again) return std::move(again).take_error();
        cloud = std::move(*again);
        // The other device's copy carries the time its metadata announces.
        std::string ignored;
        if (cloud)
          if (auto parsed = parse(*cloud, ignored))
            if (const auto* t = member(*parsed, kUpdatedAt); t && t->is_string()) cloud_time = t->get<std::string>();
        auto local_again = sync_local_read(kind);
        if (!local_again) return std::move(local_again).take_error();
        local = std::move(*local_again);
        return {};
      });
}

}  // namespace quillon::sync
