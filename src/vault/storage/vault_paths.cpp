#include "vault/storage/vault_paths.h"

#include <mutex>

#include "app/current_user.h"
#include "app/data_folder.h"
#include "auth/user_switch.h"
#include "core/console.h"
#include "core/env.h"

namespace quillon::vault {

namespace fs = std::filesystem;

namespace {

bool usable_id(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

std::optional<std::string> vault_user_id() {
  if (auto id = app::current_user_id(); id && usable_id(*id)) return id;
  if (app::current_user_id()) return std::nullopt;  // signed in under an unusable id
  if (auto id = auth::last_user_id_read(); id && usable_id(*id)) return id;
  return std::nullopt;
}

// Moves <data folder>/<name> into the folder unless one is already there.
void migrate_legacy(const fs::path& folder, const char* name) {
  static std::mutex mu;  // two resolvers never race one rename
  std::lock_guard g(mu);
  fs::path legacy = app::app_data_dir() / name;
  fs::path target = folder / name;
  core::Env& env = core::env();
  if (!env.exists(legacy) || env.is_dir(legacy) || env.exists(target)) return;
  if (auto st = env.rename(legacy, target); !st) {
    core::print_err("[Vault] Failed to migrate legacy {}: {}", name, st.error());
    return;
  }
  (void)env.sync_dir(folder);
  core::print_err("[Vault] Migrated {} to user-scoped directory", name);
}

}  // namespace

core::Result<fs::path> vault_user_dir() {
  auto id = vault_user_id();
  if (!id) return core::err(std::string(kNoUserId));
  fs::path folder = app::app_data_dir() / "vault" / *id;
  if (auto st = core::env().create_dirs(folder, core::kPrivateDirMode); !st)
    return core::err("Failed to create vault directory: " + st.error());
  migrate_legacy(folder, "vault_config.json");
  migrate_legacy(folder, "vault.json");
  return folder;
}

core::Result<fs::path> vault_config_path() {
  auto dir = vault_user_dir();
  if (!dir) return dir;
  return *dir / "vault_config.json";
}

core::Result<fs::path> vault_data_path() {
  auto dir = vault_user_dir();
  if (!dir) return dir;
  return *dir / "vault.json";
}

bool vault_config_exists() {
  auto p = vault_config_path();
  return p && core::env().exists(*p);
}

}  // namespace quillon::vault
