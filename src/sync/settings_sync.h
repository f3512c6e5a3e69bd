// The settings route of per-file sync: a three-way merge of settings.json,
// key by key, against the base both sides last agreed on
// (settings_sync_base.json, or its copy when that is lost or damaged; the
// default settings until the first run).
//
//   a key one side changed since the base   takes that side's value
//   a key both sides changed                 a conflict: the local value
//                                            unless the cloud's settings time
//                                            is newer
//   "totalTimeSavedSeconds"                  the cloud's total plus what this
//                                            device saved since its last sync
//                                            ("lastSyncedTimeSavedSeconds"
//                                            moves with it)
//   "settingsUpdatedAt"                      the cloud's when the merge holds
//                                            nothing new for it, else now
// The merged file is uploaded before it is saved here, so a failed upload
// leaves this device's unsynced time saved counted as unsynced. The upload
// names the cloud copy the merge read (its SHA-256, or none); when another
// device wrote the file in between, the write is refused, both copies are
// read again and merged against the same base, up to three tries, after
// which the kind is left to the next pass. The base
// moves only after a run that wrote something (or confirmed the copies
// equal). Runs inside a pass; blocks its thread for the requests.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "sync/cloud_metadata.h"
#include "sync/sync_manager.h"

namespace quillon::sync {

// True when both sides hold the same members with equal values, the three
// bookkeeping keys left out (a value that is no object has no members).
bool settings_json_equivalent(const nlohmann::json& a, const nlohmann::json& b);

struct SettingsMergeCounts {
  size_t local_wins = 0, cloud_wins = 0, conflicts = 0, local_only = 0, cloud_only = 0;
  bool operator==(const SettingsMergeCounts&) const = default;
};

struct SettingsMerge {
  nlohmann::json merged;  // an object
  SettingsMergeCounts counts;
  std::vector<std::string> toggles_turned_off;  // in key order
  bool upload = false;
  bool save_local = false;
};

// What this device knows of its own changes, key by key
// (settings_sync_key_times.json beside the base): for each key the value it
// last held and, when this device set that value itself, when it did
// (`changed_at`; none for a value taken from the cloud).
struct SettingsKeyMark {
  nlohmann::json value;
  std::optional<std::string> changed_at;
  bool operator==(const SettingsKeyMark&) const = default;
};
using SettingsKeyMarks = std::map<std::string, SettingsKeyMark>;

std::filesystem::path settings_key_marks_path();
// Missing or unreadable: no marks.
SettingsKeyMarks settings_key_marks_load();
void settings_key_marks_save(const SettingsKeyMarks& marks);
// The marks with this device's copy noted: a key whose value differs from
// its mark (or has none) was changed here, at `saved_at` (the copy's own
// settings time, the time of its last save).
void settings_key_marks_note_local(SettingsKeyMarks& marks, const nlohmann::json& local, const std::string& saved_at);

// The merge of two parsed copies against a base, `now` the stamp for a
// merge that produced something the cloud lacks when nothing better is
// known. With `marks`, a key changed on both sides takes the later change:
// this device's time of its change against the cloud copy's settings time,
// and a local value the marks say came from the cloud counts as no local
// change (so a lost base cannot turn it into one); the merged stamp is then
// the time of the newest change it carries, later than the cloud copy's.
SettingsMerge settings_three_way_merge(const nlohmann::json& local, const nlohmann::json& cloud,
                                       const nlohmann::json& base, bool prefer_local, const std::string& now,
                                       const SettingsKeyMarks* marks = nullptr);
// The marks after a merge: a key whose merged value is the local one keeps
// its mark; every other key is marked as the cloud's value.
void settings_key_marks_after_merge(SettingsKeyMarks& marks, const nlohmann::json& local, const nlohmann::json& merged);

core::Result<SyncFileOutcome> sync_settings_route(SyncManager& m, CloudSyncMetadata& metadata);

}  // namespace quillon::sync
