#include "sync/sync_file_type.h"

#include <array>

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

}  // namespace quillon::sync
