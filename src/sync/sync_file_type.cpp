#include "sync/sync_file_type.h"

#include <array>

#include "app/current_user.h"
#include "app/data_folder.h"
#include "core/env.h"

namespace quillon::sync {

namespace {

struct Kind {
  std::string_view name, file;
};

constexpr std::array<Kind, kSyncFileTypeCount> kKinds = {{
    {"Snippets", "snippets.json"},
    {"GeniusSnippets", "genius_snippets.json"},
    {"UnprotectedPasswords", "unprotected_passwords.json"},
    {"Vault", "vault.json"},
    {"VaultConfig", "vault_config.json"},
    {"Templates", "templates.json"},
    {"Settings", "settings.json"},
    {"WorkspaceProfiles", "workspace_profiles.json"},
    {"QuickLaunchApps", "quicklaunch_apps.json"},
    {"MonitorProfiles", "monitor_profiles.json"},
    {"FocusProfiles", "focus_profiles.json"},
    {"MouseMenu", "mouse_menu.json"},
    {"Notes", "notes.json"},
    {"EmpoweredAltProfiles", "empowered_alt_profiles.json"},
    {"KeyboardLayers", "keyboard_layers.json"},
    {"Chords", "chords.json"},
    {"DidivovuvHotswaps", "didivovuv_hotswaps.json"},
    {"Chains", "chains.json"},
    {"Autorun", "autorun.json"},
    {"MouseGestures", "mouse_gestures.json"},
    {"OsSettings", "os_settings.json"},
    {"Papers", "references_papers.json"},
    {"ReferenceFolders", "references_folders.json"},
}};

}  // namespace

std::string_view sync_file_type_name(SyncFileType t) { return kKinds[static_cast<size_t>(t)].name; }
std::string_view sync_file_type_file_name(SyncFileType t) { return kKinds[static_cast<size_t>(t)].file; }

std::optional<SyncFileType> sync_file_type_from_name(std::string_view name) {
  for (size_t i = 0; i < kKinds.size(); ++i)
    if (kKinds[i].name == name) return static_cast<SyncFileType>(i);
  return std::nullopt;
}

std::array<SyncFileType, kSyncFileTypeCount> sync_file_types_all() {
  std::array<SyncFileType, kSyncFileTypeCount> all{};
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<SyncFileType>(i);
  return all;
}

namespace {

bool plain_component(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string vault_user_id() {
  if (auto id = app::current_user_id(); id && plain_component(*id)) return *id;
  if (auto text = core::env().read_file(app::app_data_dir() / "last_user_id.txt"); text && plain_component(*text))
    return *text;
  return "unknown";
}

}  // namespace

std::filesystem::path sync_kind_folder(SyncFileType t) {
  if (t == SyncFileType::Vault || t == SyncFileType::VaultConfig) return app::app_data_dir() / "vault" / vault_user_id();
  return app::app_data_dir();
}

}  // namespace quillon::sync
