// The item-list merge of two copies of a synced list, record by record: an id
// on one side only is kept, an id on both sides takes the copy with the newer
// "updatedAt" (compared as bytes; equal keeps the local copy), and an id that
// either side has tombstoned is left out whatever its time. Records are
// taken whole; fields are never mixed.
//
// Items are JSON objects matched by their "id" text; a missing "updatedAt"
// counts as the empty text (it loses to any dated copy). Within one side a
// repeated id keeps its later item. The merged list holds the local items in
// local order, then the cloud-only items in cloud order.
//
// Also the two tombstone exemptions (the stash folder, the protected system
// chords) and the 30-day expiry of tombstones. Pure apart from log lines;
// any thread.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.h"
#include "sync/tombstones.h"

namespace quillon::sync {

using IdSet = std::set<std::string, std::less<>>;

// The system folder that holds stashed snippets.
inline constexpr const char* kStashFolderId = "__system_stashed__";
inline constexpr int kTombstoneLifetimeDays = 30;

struct ListMergeCounts {
  size_t only_local = 0;
  size_t only_cloud = 0;
  size_t both = 0;
  bool operator==(const ListMergeCounts&) const = default;
};

struct ListMergeResult {
  std::vector<const core::JsonValue*> items;  // point into the two lists
  ListMergeCounts counts;
};

ListMergeResult merge_lists_by_id(const std::vector<core::JsonValue>& local, const std::vector<core::JsonValue>& cloud,
                                  const IdSet& local_tombstones, const IdSet& cloud_tombstones);

// A text member of an item; "" when absent or not text.
std::string_view json_item_text(const core::JsonValue& item, std::string_view key);

IdSet tombstone_ids_without_stash(const IdSet& ids);
// Without the four protected system chords; each one found is logged WARN
// "chords merge: ignoring <side> tombstone for system chord <id>".
IdSet tombstone_ids_without_system_chords(const IdSet& ids, std::string_view side);

// Drops every tombstone whose deletedAt is not newer (as bytes) than now
// minus 30 days, in the stored time form; the rest keep their order.
void tombstones_prune_expired(std::vector<Tombstone>& list);

}  // namespace quillon::sync
