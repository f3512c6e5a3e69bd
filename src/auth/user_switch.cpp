#include "auth/user_switch.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/atomic_write.h"
#include "app/data_folder.h"
#include "app/logger.h"
#include "app/store_files.h"
#include "auth/account_hooks.h"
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

// Removes `path` (a file, or a folder with everything in it) with up to three
// attempts 200 ms apart. A missing path counts as removed.
core::Status remove_with_retries(const fs::path& path, bool folder) {
  std::string last;
  for (int attempt = 1; attempt <= kRemoveAttempts; ++attempt) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return {};
    if (folder && fs::is_directory(fs::symlink_status(path, ec))) fs::remove_all(path, ec);
    else fs::remove(path, ec);
    if (!ec) return {};
    last = ec.message();
    if (attempt < kRemoveAttempts) core::clock().sleep_for(kRemovePause);
  }
  return core::err(last);
}

// Crash leftovers and set-aside copies of a store file ("<name>.tmp-*",
// "<name>.invalid-*") hold the same account's data; they go with the file.
std::vector<fs::path> leftovers_of(const fs::path& dir, const std::string& name) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (n.starts_with(name + ".tmp-") || n.starts_with(name + ".invalid-")) out.push_back(it->path());
  }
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
  std::ifstream in(last_user_id_path(), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

core::Status last_user_id_write(const std::string& user_id) {
  std::error_code ec;
  fs::create_directories(app::app_data_dir(), ec);
  if (ec) return core::err("Failed to create config dir: " + ec.message());
  if (auto st = app::atomic_write(last_user_id_path(), user_id); !st)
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
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) continue;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) continue;
    auto owner = json_owner_id(ss.str());
    if (!owner || *owner == user_id) continue;
    log(app::LogLevel::Warn, "ownership",
        "foreign data detected in " + name + " (owner=" + *owner + " current=" + user_id + ")");
    return std::make_pair(name, *owner);
  }
  return std::nullopt;
}

std::vector<std::string> user_switch_wipe(const std::string& label, const std::optional<std::string>& previous,
                                          const std::string& new_user_id) {
  AccountHooks hooks = account_hooks();
  fprintf(stderr, "[%s] User changed from %s to %s. Clearing local data...\n", label.c_str(),
          previous ? previous->c_str() : "(no marker)", new_user_id.c_str());

  // What runs for the previous account stops first (the autorun's
  // autologoff joins here with the autorun).
  account_reactions_run(account_reactions().user_switch);
  app::ownership_registry_clear();

  fs::path dir = app::app_data_dir();
  fprintf(stderr, "[Data] Clearing all local data from %s\n", dir.string().c_str());
  std::vector<std::string> failed;
  for (const auto& name : per_account_files()) {
    core::Status st = remove_with_retries(dir / name, false);
    for (const auto& extra : leftovers_of(dir, name))
      if (auto s = remove_with_retries(extra, false); !s && st) st = std::move(s);
    if (!st) {
      log(app::LogLevel::Error, "ownership", "wipe could not delete " + name + ": " + st.error());
      failed.push_back(name);
    }
  }
  // Emptying the references library's tables joins here with references.
  for (const auto& name : per_account_folders()) {
    if (auto st = remove_with_retries(dir / name, true); !st) {
      log(app::LogLevel::Error, "ownership", "wipe could not delete " + name + "/: " + st.error());
      failed.push_back(name + "/");
    }
  }
  if (failed.empty()) fprintf(stderr, "[Data] Local data cleared successfully\n");

  // Sync, zcrypt and tether state follow the files.
  log(app::LogLevel::Info, "sync", "Clearing all sync data for user switch");
  if (auto st = sync::sync_state_store_pending({}); !st)
    log(app::LogLevel::Warn, "sync", "Failed to reset sync state: " + st.error());
  if (std::error_code ec; fs::exists(dir / "tombstones.json", ec)) {
    if (fs::remove(dir / "tombstones.json", ec); ec)
      log(app::LogLevel::Warn, "sync", "Failed to clear tombstones: " + ec.message());
    else
      log(app::LogLevel::Info, "sync", "Cleared tombstones");
  }
  log(app::LogLevel::Info, "sync", "All sync data cleared");
  // The zcrypt and tether state is forgotten here with those features.

  // Every store reads what is left (normally nothing: its defaults).
  for (const auto& [name, reload] : hooks.store_reloads) call(reload);
  return failed;
}

}  // namespace quillon::auth
