// Tombstones: the record of deleted synced records, so that merging lists by
// id (a sync pass) does not bring them back from another device's copy.
//
// tombstones.json in the data folder, and the account's cloud copy:
//   {"tombstones": [{"id", "deletedAt", "fileType"}, …]}
// pretty, two-space indent; all keys required when reading, unknown keys
// ignored, a repeated key refused; the array forms [tombstones] and
// [id, deletedAt, fileType] are read too. "fileType" is a kind name, kept as
// any text. "deletedAt" is a utc_stamp.h time and compares as bytes.
//
// The four protected system chords never keep a tombstone: none survives a
// load, a record or a merge.
//
// Every read-change-write of the file holds one process-wide lock, so
// concurrent deletions never drop each other's tombstone. A file that exists
// but does not parse is set aside (logged at ERROR) and reads as empty.
// Any thread.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillon::sync {

struct Tombstone {
  std::string id;
  std::string deletedAt;
  std::string fileType;
  bool operator==(const Tombstone&) const = default;
};

// The four built-in chords kept in step with the settings, which sync never
// tombstones; compared exactly.
inline constexpr std::array<std::string_view, 4> kProtectedSystemChords = {
    "system:madness-toggle", "system:power-user-nav", "system:highlight-mode", "system:mouse-gestures"};
bool is_protected_system_chord(std::string_view id);

std::filesystem::path tombstones_path();

// Records that the record `id` of the kind named `file_type` was deleted now:
// any tombstone of that id is replaced. A protected system chord is refused
// (WARN) and the file is still rewritten without protected entries.
core::Status tombstone_record(std::string_view id, std::string_view file_type);
// The same for several records in one rewrite of the file (none for an
// empty list); an id given twice is recorded once.
core::Status tombstones_record(const std::vector<std::string>& ids, std::string_view file_type);
// Forgets the tombstones of these ids (a record was re-created); writes only
// when something was removed, and reads nothing for an empty list.
core::Status tombstones_forget(const std::vector<std::string>& ids);

// This device's tombstones without the protected ones; empty when the file
// is missing or unreadable.
std::vector<Tombstone> load_tombstones();
// Replaces tombstones.json. "Failed to create directory: …",
// "Failed to write tombstones: …".
core::Status tombstones_save(const std::vector<Tombstone>& list);

// The text forms; the reader answers the JSON reader's message.
core::Result<std::vector<Tombstone>> tombstones_from_json_str(std::string_view text);
std::string tombstones_to_json_str(const std::vector<Tombstone>& list);

// Merges the cloud's list into the local one by id: a cloud tombstone is
// taken when its id is new or its deletedAt is greater as bytes (equal keeps
// the local one). Protected system chords are dropped (WARN with the count).
// The order of the result is by id.
void tombstones_merge(std::vector<Tombstone>& local, const std::vector<Tombstone>& cloud);

}  // namespace quillon::sync
