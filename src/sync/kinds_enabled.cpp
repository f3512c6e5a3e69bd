#include "sync/kinds_enabled.h"

#include "sync/sync_services.h"

namespace quillon::sync {

namespace {

enum class Needs { Nothing, VaultCloudSync, References };

Needs needs(SyncFileType kind) {
  switch (kind) {
    case SyncFileType::UnprotectedPasswords:
    case SyncFileType::Vault:
    case SyncFileType::VaultConfig:
      return Needs::VaultCloudSync;
    case SyncFileType::Papers:
    case SyncFileType::ReferenceFolders:
      return Needs::References;
    default:
      return Needs::Nothing;
  }
}

bool enabled_with(SyncFileType kind, const core::Result<SyncSettingsFlags>& flags) {
  const Needs n = needs(kind);
  if (n == Needs::Nothing) return true;
  if (!flags) return false;
  return n == Needs::VaultCloudSync ? flags->vault_cloud_sync : flags->references;
}

core::Result<SyncSettingsFlags> read_flags() {
  const auto services = sync_services();
  if (!services.settings_flags) return core::err("settings not connected");
  return services.settings_flags();
}

}  // namespace

bool sync_file_type_enabled(SyncFileType kind) {
  if (needs(kind) == Needs::Nothing) return true;
  return enabled_with(kind, read_flags());
}

std::vector<SyncFileType> sync_file_types_enabled() {
  const auto flags = read_flags();
  std::vector<SyncFileType> out;
  for (auto kind : sync_file_types_all())
    if (enabled_with(kind, flags)) out.push_back(kind);
  return out;
}

}  // namespace quillon::sync
