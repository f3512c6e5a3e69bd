// The chords.json store: the user's chords as their own synced file
// ({"chords": [...], "ownerId": ...}), with the store's lock, save and
// publish (list_store.h tells the pattern). Any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "core/result.h"
#include "settings/chords.h"
#include "settings/list_stores/list_store.h"
#include "sync/sync_file_type.h"

namespace quillon::settings {

using ChordsData = ListRoot<Chord>;

template <>
struct ListStoreTraits<Chord> {
  static constexpr std::string_view kFileName = "chords.json";
  static constexpr sync::SyncFileType kSyncKind = sync::SyncFileType::Chords;
  static core::Result<ChordsData> parse(std::string_view text);
  static std::string serialize(const ChordsData& root);
};

std::filesystem::path chords_path();
core::Result<ChordsData> chords_load();
// The store's lock (first use loads the file).
ListStoreGuard<Chord> chords_store_lock();
// Writes the root (the caller holds the lock and passes the store's root).
core::Status chords_save(const ChordsData& root);
// Replaces the running features' read-only copy.
void chords_publish(const ChordsData& root);
// The running features' read-only copy.
std::shared_ptr<const ChordsData> chords_published();
// A copy of the stored list, taken under the store's lock.
std::vector<Chord> chords_snapshot();
void chords_store_reset_for_testing();

}  // namespace quillon::settings

namespace quillon::settings {

// The four built-in chords that sync never tombstones.
bool is_protected_system_chord(std::string_view id);

// Inserts or replaces the chord with this id (an empty `updatedAt` becomes
// now, an empty `createdAt` that `updatedAt`), saves chords.json and
// publishes. A failed save leaves the store in memory changed and unpublished.
core::Status chords_upsert(Chord chord);

}  // namespace quillon::settings
