// The empowered_alt_profiles.json store: the user's profiles as their own synced file
// ({"profiles": [...], "ownerId": ...}), with the store's lock and save
// (list_store.h tells the pattern). Any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "core/result.h"
#include "settings/key_layers.h"
#include "settings/list_stores/list_store.h"
#include "sync/sync_file_type.h"

namespace quillon::settings {

using EmpoweredAltData = ListRoot<EmpoweredAltProfile>;

template <>
struct ListStoreTraits<EmpoweredAltProfile> {
  static constexpr std::string_view kFileName = "empowered_alt_profiles.json";
  static constexpr sync::SyncFileType kSyncKind = sync::SyncFileType::EmpoweredAltProfiles;
  static core::Result<EmpoweredAltData> parse(std::string_view text);
  static std::string serialize(const EmpoweredAltData& root);
};

std::filesystem::path empowered_alt_profiles_path();
core::Result<EmpoweredAltData> empowered_alt_profiles_load();
// The store's lock (first use loads the file).
ListStoreGuard<EmpoweredAltProfile> empowered_alt_store_lock();
// Publishes the guard's root and writes it; releases the lock.
core::Status empowered_alt_profiles_save(ListStoreGuard<EmpoweredAltProfile> guard);
// The running features' read-only copy.
std::shared_ptr<const EmpoweredAltData> empowered_alt_published();
// A copy of the stored list, taken under the store's lock.
std::vector<EmpoweredAltProfile> empowered_alt_profiles_snapshot();
// Forgets the store's value; the next use loads the file (sign-out, user
// switch, tests).
void empowered_alt_store_reset();
void empowered_alt_store_reset_for_testing();

}  // namespace quillon::settings
