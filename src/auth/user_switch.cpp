#include "auth/user_switch.h"

#include <chrono>

#include "core/console.h"
#include "core/env.h"
#include "app/data_folder.h"
#include "core/env.h"
#include "app/logger.h"
#include "app/store_files.h"
#include "app/user_store_registry.h"
#include "auth/account_reactions.h"
#include "core/clock.h"
#include "core/strict_json.h"
#include "sync/sync_file_type.h"
#include "sync/sync_record_change.h"

namespace quillon::auth {

namespace fs = std::filesystem;

namespace {

constexpr int kRemoveAttempts = 3;
constexpr std::chrono::milliseconds kRemovePause{200};

void log(app::LogLevel level, std::string_view target, const std::string& msg) {
  app::session_log_line(level, target, msg);
}

// What a wipe removes at a path: a file, or a folder with everything in it.
enum class Removal { File, Tree };

// Removes `path` with up to three attempts 200 ms apart. A missing path counts
// as removed.
core::Status remove_with_retries(const fs::path& path, Removal what) {
  const bool folder = what == Removal::Tree;
  std::string last;
  for (int attempt = 1; attempt <= kRemoveAttempts; ++attempt) {
    core::Env& e = core::env();
    auto info = e.stat(path);
    if (info && !info->exists) return {};
    core::Status st = folder && info && info->is_dir && !info->is_symlink ? e.remove_tree(path) : e.remove_file(path);
    if (st) return {};
    last = st.error();
    if (attempt < kRemoveAttempts) core::clock().sleep_for(kRemovePause);
  }
  return core::err(last);
}

// Crash leftovers and set-aside copies of a store file ("<name>.tmp-*",
// "<name>.invalid-*") hold the same account's data; they go with the file.
std::vector<fs::path> leftovers_of(const fs::path& dir, const std::string& name) {
  std::vector<fs::path> out;
  auto entries = core::env().list_dir(dir);
  if (!entries) return out;
  for (const auto& e : *entries)
    if (e.name.starts_with(name + ".tmp-") || e.name.starts_with(name + ".invalid-")) out.push_back(dir / e.name);
  return out;
}

template <class F>
void call(const F& f) {
  if (f) f();
}

}  // namespace

const std::vector<std::string>& per_account_files() {
  static const std::vector<std::string> kFiles = [] {
    std::vector<std::string> files;
    // The synced data files; the vault's live in its own per-account folder.
    for (int i = 0; i < sync::kSyncFileTypeCount; ++i) {
      auto t = static_cast<sync::SyncFileType>(i);
      if (t == sync::SyncFileType::Vault || t == sync::SyncFileType::VaultConfig) continue;
      files.emplace_back(sync::sync_file_type_file_name(t));
    }
    for (const char* name :
         {"tombstones.json", "sync_state.json", "sync_cache.json", "settings_sync_base.json", "holy_snippets.json",
          "pending_changes.json", "accountability_log.json", "remember_screenshot.png",
          "remember_screenshot_meta.json", "autorun_ledger.json", "notes_images_sync.json",
          "unprotected_seal_rollout.json", "zc_rollout.json", "tether_pairs.zc", "tether_identity.zc",
          "quicklaunch_query_cache.json", "prettify_boxes.json", "profiles.json"})
      files.emplace_back(name);
    return files;
  }();
  return kFiles;
}

const std::vector<std::string>& per_account_folders() {
  static const std::vector<std::string> kFolders = {"profiles", "sync_backups"};
  return kFolders;
}

const std::vector<std::string>& owner_stamped_files() {
  static const std::vector<std::string> kFiles = [] {
    std::vector<std::string> files;
    for (int i = 0; i < sync::kSyncFileTypeCount; ++i) {
      auto t = static_cast<sync::SyncFileType>(i);
      if (t == sync::SyncFileType::Vault || t == sync::SyncFileType::VaultConfig ||
          t == sync::SyncFileType::Papers || t == sync::SyncFileType::ReferenceFolders)
        continue;
      files.emplace_back(sync::sync_file_type_file_name(t));
    }
    return files;
  }();
  return kFiles;
}

fs::path last_user_id_path() { return app::app_data_dir() / "last_user_id.txt"; }

std::optional<std::string> last_user_id_read() {
  auto text = core::env().read_file(last_user_id_path());
  if (!text) return std::nullopt;
  return std::move(*text);
}

core::Status last_user_id_write(const std::string& user_id) {
  if (auto made = app::ensure_app_data_dir(); !made) return core::err("Failed to create config dir: " + made.error());
  if (auto st = core::env().write_file_atomic(last_user_id_path(), user_id); !st)
    return core::err("Failed to save user ID: " + st.error());
  return {};
}

std::optional<std::string> json_owner_id(std::string_view text) {
  auto v = core::parse_json(text, core::JsonForm::Value);
  if (!v || !v->is_object()) return std::nullopt;
  const core::JsonValue* owner = v->find("ownerId");
  if (!owner || !owner->is_string()) return std::nullopt;
  return owner->text;
}

std::optional<std::pair<std::string, std::string>> foreign_data_scan(const std::string& user_id) {
  fs::path dir = app::app_data_dir();
  for (const auto& name : owner_stamped_files()) {
    auto text = core::env().read_file(dir / name);
    if (!text) continue;
    auto owner = json_owner_id(*text);
    if (!owner || *owner == user_id) continue;
    log(app::LogLevel::Warn, "ownership",
        "foreign data detected in " + name + " (owner=" + *owner + " current=" + user_id + ")");
    return std::make_pair(name, *owner);
  }
  return std::nullopt;
}

std::vector<std::string> user_switch_wipe(const std::string& label, const std::optional<std::string>& previous,
                                          const std::string& new_user_id) {
  AccountReactions reactions = account_reactions();
  core::print_err("[{}] User changed from {} to {}. Clearing local data...", label,
                  previous ? *previous : "(no marker)", new_user_id);

  // What runs for the previous account stops first (the autorun's
  // autologoff joins here with the autorun).
  account_reactions_run(reactions.user_switch);
  app::ownership_registry_clear();

  fs::path dir = app::app_data_dir();
  core::print_err("[Data] Clearing all local data from {}", dir.string());
  std::vector<std::string> failed;
  for (const auto& name : per_account_files()) {
    core::Status st = remove_with_retries(dir / name, Removal::File);
    for (const auto& extra : leftovers_of(dir, name))
      if (auto s = remove_with_retries(extra, Removal::File); !s && st) st = std::move(s);
    if (!st) {
      log(app::LogLevel::Error, "ownership", "wipe could not delete " + name + ": " + st.error());
      failed.push_back(name);
    }
  }
  for (const auto& w : reactions.user_switch_wipe) {
    if (auto st = w.wipe(); !st) {
      log(app::LogLevel::Error, "ownership", "wipe could not clear " + w.what + ": " + st.error());
      failed.push_back(w.name);
    }
  }
  for (const auto& name : per_account_folders()) {
    if (auto st = remove_with_retries(dir / name, Removal::Tree); !st) {
      log(app::LogLevel::Error, "ownership", "wipe could not delete " + name + "/: " + st.error());
      failed.push_back(name + "/");
    }
  }
  if (failed.empty()) core::print_err("[Data] Local data cleared successfully");

  // Sync, zcrypt and tether state follow the files.
  log(app::LogLevel::Info, "sync", "Clearing all sync data for user switch");
  if (auto st = sync::sync_state_store_pending({}); !st)
    log(app::LogLevel::Warn, "sync", "Failed to reset sync state: " + st.error());
  if (core::env().exists(dir / "tombstones.json")) {
    if (auto st = core::env().remove_file(dir / "tombstones.json"); !st)
      log(app::LogLevel::Warn, "sync", "Failed to clear tombstones: " + st.error());
    else
      log(app::LogLevel::Info, "sync", "Cleared tombstones");
  }
  log(app::LogLevel::Info, "sync", "All sync data cleared");
  // The zcrypt key and tether's state went with the user-switch reactions.

  // Every store reads what is left (normally nothing: its defaults).
  app::user_stores_reset_all();
  return failed;
}

}  // namespace quillon::auth
