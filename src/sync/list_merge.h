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
#include <cstdint>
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

// One side's list as the merge reads it, built in one pass over the items:
// each item's "id" and "updatedAt" (as json_item_text gives them) and the
// position of each id's last item, in an open-addressed table. It points
// into the items' members, which stay where they are while the list is not
// changed (the document holding it may move). Built where the list was just
// read, its members are still in the cache.
// An item's "id" and "updatedAt" as json_item_text gives them.
struct ListItemKeys {
  std::string_view id;
  std::string_view updated_at;
};

class ListIndex {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  explicit ListIndex(const std::vector<core::JsonValue>& items);
  // From the items' keys already read, in order (the texts they point to
  // stay where they are while the index is used).
  explicit ListIndex(const std::vector<ListItemKeys>& keys);

  size_t size() const { return keys_.size(); }
  std::string_view id(size_t i) const { return keys_[i].id; }
  std::string_view updated_at(size_t i) const { return keys_[i].updated_at; }
  size_t hash(size_t i) const { return keys_[i].hash; }
  // The position of the id's last item (`hash` its hash), or kNone.
  size_t find(std::string_view id, size_t hash) const;

 private:
  struct Keys {
    std::string_view id;
    std::string_view updated_at;
    size_t hash = 0;
  };
  // The slot that holds the id, or the empty one where it would go.
  size_t probe(std::string_view id, size_t hash) const;
  void add(size_t i);

  std::vector<Keys> keys_;
  std::vector<size_t> slots_;  // positions; kNone where empty
};

// The same merge with the two sides' lists already indexed (`local_index`
// built from `local`, `cloud_index` from `cloud`).
ListMergeResult merge_lists_by_id(const std::vector<core::JsonValue>& local, const ListIndex& local_index,
                                  const std::vector<core::JsonValue>& cloud, const ListIndex& cloud_index,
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
