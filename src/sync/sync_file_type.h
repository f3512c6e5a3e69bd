// SyncFileType: the kinds of user data that sync carries, numbered in their
// fixed order, each with its name (written in sync_state.json and in log
// lines) and the name of its data file, and the folder that file lives in on
// this device. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quillon::sync {

enum class SyncFileType : uint8_t {
  Snippets = 0,
  GeniusSnippets = 1,
  UnprotectedPasswords = 2,
  Vault = 3,
  VaultConfig = 4,
  Templates = 5,
  Settings = 6,
  WorkspaceProfiles = 7,
  QuickLaunchApps = 8,
  MonitorProfiles = 9,
  FocusProfiles = 10,
  MouseMenu = 11,
  Notes = 12,
  EmpoweredAltProfiles = 13,
  KeyboardLayers = 14,
  Chords = 15,
  DidivovuvHotswaps = 16,
  Chains = 17,
  Autorun = 18,
  MouseGestures = 19,
  OsSettings = 20,
  Papers = 21,
  ReferenceFolders = 22,
};

inline constexpr int kSyncFileTypeCount = 23;

std::string_view sync_file_type_name(SyncFileType t);
std::string_view sync_file_type_file_name(SyncFileType t);
std::optional<SyncFileType> sync_file_type_from_name(std::string_view name);

// The 23 kinds in order 0 to 22.
std::array<SyncFileType, kSyncFileTypeCount> sync_file_types_all();

// The folder of a kind's file: the data folder, except for the vault kinds:
// vault/<user id> in it, the id of the signed-in user, else the one the last
// sign-in recorded in last_user_id.txt, else "unknown" (also for an id that
// is not one plain path component).
std::filesystem::path sync_kind_folder(SyncFileType t);

}  // namespace quillon::sync
