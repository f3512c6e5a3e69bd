// The chords.json store: the user's chords as their own synced file
// ({"chords": [...], "ownerId": ...}), with the store's lock and save
// (list_store.h tells the pattern). Any thread.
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
// Publishes the guard's root and writes it; releases the lock.
core::Status chords_save(ListStoreGuard<Chord> guard);
// The running features' read-only copy.
std::shared_ptr<const ChordsData> chords_published();
// A copy of the stored list, taken under the store's lock.
std::vector<Chord> chords_snapshot();
// Forgets the store's value; the next use loads the file (sign-out, user
// switch, tests).
void chords_store_reset();
void chords_store_reset_for_testing();

}  // namespace quillon::settings

namespace quillon::settings {

// Inserts or replaces the chord with this id (an empty `updatedAt` becomes
// now, an empty `createdAt` that `updatedAt`), publishes and saves
// chords.json. A failed save keeps the change for the next save.
core::Status chords_upsert(Chord chord);

}  // namespace quillon::settings
