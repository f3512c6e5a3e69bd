#include "sync/backup_restore.h"

#include <set>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/strict_json.h"
#include "crypto/uuid.h"
#include "sync/apply_downloads.h"
#include "sync/conditional_write.h"
#include "sync/containers.h"
#include "sync/kinds_enabled.h"
#include "sync/local_copy.h"
#include "sync/sync_api.h"
#include "sync/sync_cache.h"
#include "sync/sync_loop.h"
#include "sync/sync_manager.h"
#include "sync/sync_record_change.h"
#include "sync/sync_services.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

namespace {

using nlohmann::ordered_json;

constexpr const char* kTarget = "sync/restore";
constexpr size_t kPreRestoreFolderMax = 64;
constexpr std::string_view kPreRestorePrefix = "pre-restore-";
constexpr std::string_view kContainerMagic = "ZCRY";
constexpr const char* kRestoreSyncBusy = "A sync is in progress — try again in a moment";

void log(app::LogLevel level, const std::string& msg) { app::session_log_line(level, kTarget, msg); }

bool gate_open() {
  auto s = sync_services();
  return s.session_verified_recently && s.session_verified_recently();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::optional<std::string> item_id(const ordered_json& item) {
  if (!item.is_object()) return std::nullopt;
  auto it = item.find("id");
  if (it == item.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A parse failure is told in plain words with its place, never in the JSON
// library's own text.
core::Result<ordered_json> parse(std::string_view text) {
  ordered_json doc = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_discarded()) return doc;
  if (auto strict = core::parse_json(text, core::JsonForm::Text); !strict)
    return core::err("not valid JSON (" + core::json_error_text(strict.error(), text) + ")");
  return core::err("not valid JSON");
}

core::Result<std::string> serialize(const ordered_json& doc) {
  try {
    return doc.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return core::err(e.what());
  }
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// Puts restored bytes in place after keeping a copy of the current file. With
// `expected`, a file saved on this device since the restore read it is left
// alone (its save would otherwise be lost).
core::Status put_in_place(SyncFileType kind, std::string_view bytes,
                          const std::optional<std::optional<std::string>>& expected) {
  if (auto kept = sync_local_backup(sync_file_type_file_name(kind)); !kept) return std::move(kept).take_error();
  if (!expected) return sync_apply_downloads(kind, bytes);
  auto applied = sync_apply_downloads_if_unchanged(kind, bytes, *expected);
  if (!applied) return std::move(applied).take_error();
  if (*applied == ApplyResult::LocalMoved)
    return core::err("it changed on this device during the restore — try again");
  return {};
}

// The top-level "epoch" of a vault blob (its key epoch); 0 when absent.
uint64_t vault_epoch(std::string_view blob) {
  auto j = nlohmann::json::parse(blob, nullptr, false);
  if (!j.is_object()) return 0;
  auto e = j.find("epoch");
  return e != j.end() && e->is_number_unsigned() ? e->get<uint64_t>() : 0;
}

// A file restored whole (settings, vault, vault configuration), ready to put
// in place.
struct WholeFile {
  std::string file;
  SyncFileType kind;
  std::string bytes;
  // vault.json: the cloud holds a blob of this newer key epoch, which the
  // server would keep over the restored one.
  std::optional<uint64_t> cloud_epoch;
  // settings.json: the hash of the cloud copy read before the safety
  // snapshot (none: no cloud file), the only copy its upload may replace.
  std::optional<std::string> cloud_sha;
};

// Asks the backend for a safety snapshot of the cloud as it is now; its
// folder, or why there is none.
core::Result<std::string> take_safety_snapshot(const SyncApi& api) {
  auto pre = backup_api_call("POST", api, "pre_restore");
  if (!pre) return std::move(pre).take_error();
  if (!pre->is_object() || !pre->contains("folder") || !(*pre)["folder"].is_string())
    return core::err("pre_restore response missing folder");
  std::string folder = (*pre)["folder"].get<std::string>();
  log(app::LogLevel::Info, "Pre-restore snapshot: " + folder);
  return folder;
}

// An item-list file merged in memory, waiting to be put in place.
struct PendingDocument {
  std::string file;
  SyncFileType kind;
  RestoredDocument restored;
  std::optional<std::string> local;  // the bytes the restore read
};

// Everything one restore works with. The first stage prepares every file in
// memory; nothing is put in place before the safety snapshot.
struct Restore {
  const SyncApi& api;
  bool replace;
  RestoreReport& report;
  IdSet tombstoned;
  std::string time;
  IdMap reassigned;
  std::vector<WholeFile> whole;
  std::vector<PendingDocument> pending;

  void warn(std::string text) { report.warnings.push_back(std::move(text)); }
  void restored(const std::string& file, const RestoredFileReport& counts) {
    RestoredFileReport entry = counts;
    entry.file = file;
    report.files.push_back(std::move(entry));
  }

  void settings(const std::string& file, std::string_view content) {
    auto fail = [&](const std::string& error) { warn(file + ": " + error); };
    auto doc = parse(content);
    if (!doc) return fail("snapshot parse failed: " + doc.error());
    if (!doc->is_object()) return fail("snapshot settings is not an object");
    // These lists live in their own files.
    for (const char* key : {"empoweredAltProfiles", "keyboardLayers", "chords"})
      if (doc->contains(key)) (*doc)[key] = ordered_json::array();
    (*doc)["settingsUpdatedAt"] = time;
    auto bytes = serialize(*doc);
    if (!bytes) return fail("serialize failed: " + bytes.error());
    auto cloud = sync_storage_read_current(api, "settings.json");
    if (!cloud) return fail("cloud read failed: " + cloud.error());
    std::optional<std::string> sha = *cloud ? std::optional<std::string>(sha256_hex(**cloud)) : std::nullopt;
    whole.push_back({file, SyncFileType::Settings, std::move(*bytes), std::nullopt, std::move(sha)});
  }

  // The roll-back's upload replaces only the cloud copy read before the
  // safety snapshot. When another device wrote settings.json since, its copy
  // is first kept in a new safety snapshot, then replaced (the person asked
  // for the roll-back); without that snapshot the cloud keeps it.
  core::Status upload_settings(const WholeFile& w) {
    std::optional<std::string> expected = w.cloud_sha;
    for (int attempt = 1;; ++attempt) {
      auto up = sync_storage_upload_if(api, "settings.json", w.bytes, "application/json", expected);
      if (!up) return std::move(up).take_error();
      if (!up->stale) return {};
      if (attempt == kConditionalWriteAttempts)
        return core::err(fmt::format("the cloud copy changed at each of {} tries", kConditionalWriteAttempts));
      auto now = sync_storage_read_current(api, "settings.json");
      if (!now) return std::move(now).take_error();
      auto kept = take_safety_snapshot(api);
      if (!kept)
        return core::err("the cloud copy changed during the restore and could not be kept aside (" + kept.error() + ")");
      warn(w.file + ": the cloud copy changed during the restore; it is kept in the pre-restore snapshot " + *kept);
      expected = *now ? std::optional<std::string>(sha256_hex(**now)) : std::nullopt;
    }
  }

  bool vault_unlocked() {
    auto s = sync_services();
    return !s.vault_unlocked || s.vault_unlocked();
  }

  void vault(const std::string& file, std::string_view content) {
    if (vault_unlocked()) return warn("vault.json: skipped — lock the vault before restoring it");
    WholeFile w{file, SyncFileType::Vault, std::string(content), std::nullopt, std::nullopt};
    // The server keeps a blob of a higher key epoch over a lower one, so a
    // roll-back to an older epoch would never reach the cloud.
    if (sync_file_type_enabled(SyncFileType::Vault))
      if (auto cloud = sync_storage_download(api, sync_file_type_file_name(SyncFileType::Vault)))
        if (const uint64_t ec = vault_epoch(*cloud.bytes); ec > vault_epoch(content)) w.cloud_epoch = ec;
    whole.push_back(std::move(w));
  }

  void vault_config(const std::string& file, std::string_view content) {
    std::string merged(content);
    auto local = sync_local_read(SyncFileType::VaultConfig);
    if (local && *local) {
      auto s = sync_services();
      if (!s.vault_config_restore_merge) return warn(file + ": merge failed: the vault is not available");
      auto m = s.vault_config_restore_merge((*local)->bytes, content);
      if (!m) return warn(file + ": merge failed: " + m.error());
      merged = std::move(*m);
    }
    whole.push_back({file, SyncFileType::VaultConfig, std::move(merged), std::nullopt, std::nullopt});
  }

  void item_lists(const std::string& file, SyncFileType kind, std::string_view content) {
    std::optional<std::string> local;
    if (auto read = sync_local_read(kind); read && *read) local = std::move((*read)->bytes);
    auto doc = restore_item_list_document(kind, content, local, replace, tombstoned, time, reassigned);
    if (!doc) return warn(file + ": " + doc.error());
    pending.push_back({file, kind, std::move(*doc), std::move(local)});
  }

  // The first stage for one requested file: download and prepare.
  void first_stage(const std::string& file) {
    auto kind = restore_file_kind(file);
    if (!kind) return warn(file + ": not a restorable file");
    const std::string folder = report.snapshot;
    auto got = sync_storage_download(api, "backups/" + folder + "/" + file);
    if (!got) return warn(file + ": download failed: " + got.error);
    std::string content = std::move(*got.bytes);
    if (content.size() >= kContainerMagic.size() && std::string_view(content).starts_with(kContainerMagic)) {
      auto opened = zc_container_open(*kind, content);
      if (!opened) return warn(file + ": could not open container: " + opened.error());
      content = std::move(*opened);
    }
    const bool is_whole = *kind == SyncFileType::Vault || *kind == SyncFileType::VaultConfig ||
                          *kind == SyncFileType::Settings;
    if (is_whole && !replace) return warn(file + ": only available in roll-back mode");
    switch (*kind) {
      case SyncFileType::Vault: return vault(file, content);
      case SyncFileType::VaultConfig: return vault_config(file, content);
      case SyncFileType::Settings: return settings(file, content);
      case SyncFileType::Autorun: return warn(file + ": unsupported file type");
      default: return item_lists(file, *kind, content);
    }
  }

  // Ids reassigned anywhere reach every prepared document.
  void remap() {
    if (reassigned.empty()) return;
    for (auto& p : pending) restore_remap_references(p.restored, reassigned, time);
  }

  // Whether putting the prepared files in place changes anything: a file
  // restored whole always does, an item-list document when it differs from
  // the device's own.
  bool changes_anything() const {
    if (!whole.empty()) return true;
    for (const auto& p : pending) {
      // A merge only adds the snapshot's items the device lacks: with none to
      // add, every list stays as it is (a file or list the device did not
      // have reads as empty), whatever the document's form.
      if (!replace && p.restored.counts.addedItems == 0) continue;
      if (!p.local) return true;
      auto mine = parse(*p.local);
      if (!mine || *mine != p.restored.doc) return true;
    }
    return false;
  }

  void put_whole(const WholeFile& w) {
    switch (w.kind) {
      case SyncFileType::Settings: {
        if (auto st = put_in_place(w.kind, w.bytes, std::nullopt); !st) return warn(w.file + ": " + st.error());
        if (auto st = upload_settings(w); !st) return warn(w.file + ": cloud upload failed: " + st.error());
        settings_sync_base_save(w.bytes);
        log(app::LogLevel::Info, "settings.json rolled back (local + cloud + baseline)");
        return restored(w.file, {});
      }
      case SyncFileType::Vault: {
        if (vault_unlocked()) return warn("vault.json: skipped — lock the vault before restoring it");
        if (auto st = put_in_place(w.kind, w.bytes, std::nullopt); !st)
          return warn(w.file + ": write failed: " + st.error());
        if (w.cloud_epoch) {
          // The user asked for this copy: the cloud's newer-epoch blob (kept
          // in the safety snapshot) goes, once, so that the pass uploads it.
          const std::string name(sync_file_type_file_name(w.kind));
          if (auto st = sync_storage_delete(api, name); !st)
            warn(fmt::format("vault.json: the cloud keeps its copy of key epoch {}, newer than the restored one ({}): {}",
                             *w.cloud_epoch, vault_epoch(w.bytes), st.error()));
          else
            warn(fmt::format("vault.json: the restored copy (key epoch {}) replaces the cloud's newer one (key epoch {})",
                             vault_epoch(w.bytes), *w.cloud_epoch));
        }
        return restored(w.file, {});
      }
      default:
        if (auto st = put_in_place(w.kind, w.bytes, std::nullopt); !st)
          return warn(w.file + ": write failed: " + st.error());
        return restored(w.file, {});
    }
  }

  // Puts every prepared file in place: the whole files in request order,
  // then the item-list documents.
  void put_all(const std::string& mode) {
    for (const auto& w : whole) put_whole(w);
    for (auto& p : pending) {
      auto bytes = serialize(p.restored.doc);
      if (!bytes) {
        warn(p.file + ": serialize failed: " + bytes.error());
        continue;
      }
      if (auto st = put_in_place(p.kind, *bytes, std::optional<std::optional<std::string>>(p.local)); !st) {
        warn(p.file + ": write failed: " + st.error());
        continue;
      }
      const auto& c = p.restored.counts;
      log(app::LogLevel::Info, fmt::format("{} restored ({}): added={} reassigned={} kept_local={}", p.file, mode,
                                           c.addedItems, c.reassignedIds, c.keptLocalItems));
      restored(p.file, c);
    }
  }
};

// The ids tombstoned on this device and in the cloud's tombstones.json (a
// cloud copy that cannot be had or read adds nothing).
IdSet tombstoned_ids(const SyncApi& api) {
  IdSet ids;
  for (const auto& t : load_tombstones()) ids.insert(t.id);
  if (auto cloud = sync_storage_download(api, "tombstones.json"))
    if (auto list = tombstones_from_json_str(*cloud.bytes))
      for (const auto& t : *list) ids.insert(t.id);
  return ids;
}

}  // namespace

nlohmann::ordered_json restore_report_json(const RestoreReport& r) {
  ordered_json files = ordered_json::array();
  for (const auto& f : r.files)
    files.push_back({{"file", f.file},
                     {"addedItems", f.addedItems},
                     {"reassignedIds", f.reassignedIds},
                     {"keptLocalItems", f.keptLocalItems}});
  return {{"mode", r.mode},
          {"snapshot", r.snapshot},
          {"preRestoreFolder", r.preRestoreFolder ? ordered_json(*r.preRestoreFolder) : ordered_json(nullptr)},
          {"files", std::move(files)},
          {"warnings", r.warnings},
          {"syncTriggered", r.syncTriggered}};
}

std::optional<SyncFileType> restore_file_kind(std::string_view file_name) {
  if (file_name == "notes.zc") return SyncFileType::Notes;
  if (file_name == "unprotected_passwords.zc") return SyncFileType::UnprotectedPasswords;
  for (auto kind : sync_file_types_all())
    if (sync_file_type_file_name(kind) == file_name) return kind;
  return std::nullopt;
}

bool restore_folder_valid(std::string_view folder) {
  if (folder.size() == 10) {
    bool date = true;
    for (size_t i = 0; i < folder.size() && date; ++i) date = (i == 4 || i == 7) ? folder[i] == '-' : is_digit(folder[i]);
    if (date) return true;
  }
  if (!folder.starts_with(kPreRestorePrefix) || folder.size() > kPreRestoreFolderMax) return false;
  for (char c : folder)
    if (!is_letter(c) && !is_digit(c) && c != '-') return false;
  return true;
}

const std::vector<std::string>& restore_item_lists(SyncFileType kind) {
  using K = SyncFileType;
  static const std::map<K, std::vector<std::string>> kLists = {
      {K::Snippets, {"snippets", "folders"}},
      {K::GeniusSnippets, {"snippets", "folders"}},
      {K::UnprotectedPasswords, {"passwords"}},
      {K::Templates, {"templates"}},
      {K::WorkspaceProfiles, {"profiles"}},
      {K::QuickLaunchApps, {"apps"}},
      {K::MonitorProfiles, {"profiles"}},
      {K::FocusProfiles, {"profiles"}},
      {K::MouseMenu, {"items"}},
      {K::Notes, {"notes", "folders"}},
      {K::EmpoweredAltProfiles, {"profiles"}},
      {K::KeyboardLayers, {"layers"}},
      {K::Chords, {"chords"}},
      {K::DidivovuvHotswaps, {"hotswaps"}},
      {K::Chains, {"chains"}},
      {K::MouseGestures, {"gestures"}},
      {K::OsSettings, {"items"}},
      {K::Papers, {"papers"}},
      {K::ReferenceFolders, {"folders"}},
  };
  static const std::vector<std::string> kNone;
  auto it = kLists.find(kind);
  return it == kLists.end() ? kNone : it->second;
}

nlohmann::ordered_json restore_merge_items(const nlohmann::ordered_json& item, const IdSet& tombstoned,
                                           const std::string& restore_time, IdMap& reassigned,
                                           uint64_t& reassigned_count) {
  ordered_json out = item;
  if (!out.is_object()) return out;
  if (auto id = item_id(out);
      id && tombstoned.contains(*id) && *id != kStashFolderId && !is_protected_system_chord(*id)) {
    auto it = reassigned.find(*id);
    if (it == reassigned.end()) it = reassigned.emplace(*id, crypto::new_uuid_v4()).first;
    out["id"] = it->second;
    ++reassigned_count;
  }
  out["updatedAt"] = restore_time;
  return out;
}

void json_remap_ids(nlohmann::ordered_json& value, const IdMap& reassigned) {
  if (value.is_string()) {
    auto it = reassigned.find(value.get_ref<const std::string&>());
    if (it != reassigned.end()) value = it->second;
    return;
  }
  if (value.is_array() || value.is_object())
    for (auto& member : value) json_remap_ids(member, reassigned);
}

void restore_remap_references(RestoredDocument& d, const IdMap& reassigned, const std::string& restore_time) {
  for (auto& [key, positions] : d.restored_positions) {
    auto list = d.doc.find(key);
    if (list == d.doc.end() || !list->is_array()) continue;
    const std::set<size_t> restored(positions.begin(), positions.end());
    for (size_t at = 0; at < list->size(); ++at) {
      auto& item = (*list)[at];
      if (restored.contains(at)) {
        json_remap_ids(item, reassigned);
        continue;
      }
      // A device item that refers to a deleted item now restored under a
      // new id follows it; its own id stays, and the restore time makes the
      // repaired reference the newest version at the next sync.
      if (!item.is_object()) continue;
      bool changed = false;
      for (auto it = item.begin(); it != item.end(); ++it) {
        if (it.key() == "id") continue;
        ordered_json before = it.value();
        json_remap_ids(it.value(), reassigned);
        changed = changed || before != it.value();
      }
      if (changed) item["updatedAt"] = restore_time;
    }
  }
}

core::Result<RestoredDocument> restore_item_list_document(SyncFileType kind, std::string_view snapshot,
                                                          const std::optional<std::string>& local, bool replace,
                                                          const IdSet& tombstoned, const std::string& restore_time,
                                                          IdMap& reassigned) {
  auto snap = parse(snapshot);
  if (!snap) return core::err("snapshot parse failed: " + snap.error());
  if (!snap->is_object()) return core::err("snapshot is not a JSON object");
  // A local copy that does not read as an object counts as none (the file is
  // kept in sync_backups before it is replaced).
  std::optional<ordered_json> mine;
  if (local)
    if (auto parsed = parse(*local); parsed && parsed->is_object()) mine = std::move(*parsed);

  const auto& lists = restore_item_lists(kind);
  auto snapshot_items = [&](const std::string& key) {
    auto it = snap->find(key);
    return it != snap->end() && it->is_array() ? *it : ordered_json::array();
  };
  RestoredDocument out;
  auto& counts = out.counts;
  if (replace) {
    out.doc = *snap;
    if (mine)
      for (const char* key : {"settings", "ownerId"})
        if (mine->contains(key)) out.doc[key] = (*mine)[key];
    for (const auto& key : lists) {
      const ordered_json items = snapshot_items(key);
      IdSet snapshot_ids;
      ordered_json list = ordered_json::array();
      auto& positions = out.restored_positions[key];
      for (const auto& item : items) {
        if (!item.is_object()) continue;
        if (auto id = item_id(item)) snapshot_ids.insert(*id);
        positions.push_back(list.size());
        list.push_back(restore_merge_items(item, tombstoned, restore_time, reassigned, counts.reassignedIds));
        ++counts.addedItems;
      }
      if (mine)
        if (auto it = mine->find(key); it != mine->end() && it->is_array())
          for (const auto& item : *it) {
            auto id = item_id(item);
            if (!id || id->empty() || snapshot_ids.contains(*id)) continue;
            list.push_back(item);
            ++counts.keptLocalItems;
          }
      out.doc[key] = std::move(list);
    }
    return out;
  }
  if (mine) {
    out.doc = std::move(*mine);
  } else {
    out.doc = *snap;
    for (const auto& key : lists) out.doc[key] = ordered_json::array();
  }
  for (const auto& key : lists) {
    auto& list = out.doc[key];
    if (!list.is_array()) list = ordered_json::array();
    IdSet present;
    for (const auto& item : list)
      if (auto id = item_id(item)) present.insert(*id);
    auto& positions = out.restored_positions[key];
    for (const auto& item : snapshot_items(key)) {
      auto id = item_id(item);
      if (!id || present.contains(*id)) continue;
      present.insert(*id);
      positions.push_back(list.size());
      list.push_back(restore_merge_items(item, tombstoned, restore_time, reassigned, counts.reassignedIds));
      ++counts.addedItems;
    }
  }
  return out;
}

core::Result<core::JsonText> backup_restore(std::string folder, std::vector<std::string> files, std::string mode) {
  if (!gate_open()) return core::err("Not authenticated");
  if (!restore_folder_valid(folder)) return core::err("Invalid snapshot folder");
  if (mode != "merge" && mode != "replace") return core::err("Invalid restore mode");
  if (files.empty()) return core::err("No files selected");
  auto guard = sync_pass_guard_begin();
  if (!guard) return core::err(kRestoreSyncBusy);

  RestoreReport report;
  report.mode = mode;
  report.snapshot = folder;
  {
    SyncManagerRead held;
    if (!held.slot()) return core::err(kSyncNotInitialized);
    Restore r{held.slot()->api, mode == "replace", report, {}, {}, {}, {}, {}};
    r.tombstoned = tombstoned_ids(r.api);
    r.time = utc_stamp_now();
    for (const auto& file : files) r.first_stage(file);
    r.remap();

    // The way back: the cloud as it is now, taken only when the restore is
    // about to change something.
    if (r.changes_anything()) {
      auto pre = take_safety_snapshot(r.api);
      std::string pre_error;
      if (pre)
        report.preRestoreFolder = std::move(*pre);
      else
        pre_error = pre.error();
      if (!pre_error.empty()) {
        if (r.replace) return core::err("Aborted: could not take the pre-restore safety snapshot (" + pre_error + ")");
        log(app::LogLevel::Warn, "Pre-restore snapshot failed (merge mode, continuing): " + pre_error);
        // Its warning comes first, as the reason for everything after it.
        report.warnings.insert(report.warnings.begin(), "Pre-restore snapshot failed: " + pre_error);
      }
    }
    r.put_all(mode);
  }
  if (report.files.empty()) return core::err("Nothing restored. " + joined(report.warnings, "; "));

  for (const auto& f : report.files)
    if (auto kind = restore_file_kind(f.file)) sync_record_change(*kind);
  guard.reset();
  auto pass = sync_run_pass_now();
  if (!pass) {
    report.warnings.push_back("post-restore sync failed: " + pass.error());
  } else {
    report.syncTriggered = true;
    if (!pass->success)
      for (const auto& e : pass->errors) report.warnings.push_back("post-restore sync: " + e);
  }
  return core::JsonText{restore_report_json(report).dump()};
}

}  // namespace quillon::sync
