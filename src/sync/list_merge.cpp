#include "sync/list_merge.h"

#include <chrono>
#include <functional>

#include "app/logger.h"
#include "core/clock.h"
#include "sync/updated_at.h"
#include "core/rfc3339.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

std::string_view json_item_text(const core::JsonValue& item, std::string_view key) {
  const core::JsonValue* v = item.find(key);
  return v && v->is_string() ? std::string_view(v->text) : std::string_view();
}

namespace {

size_t bucket_count(size_t items) {
  size_t buckets = 16;
  while (buckets < items * 2) buckets *= 2;
  return buckets;
}

}  // namespace

void ListIndex::add(size_t i) {
  Keys& keys = keys_[i];
  keys.hash = std::hash<std::string_view>{}(keys.id);
  slots_[probe(keys.id, keys.hash)] = i;  // a later item of the id takes the slot
}

ListIndex::ListIndex(const std::vector<ListItemKeys>& keys) : keys_(keys.size()) {
  slots_.assign(bucket_count(keys.size()), kNone);
  for (size_t i = 0; i < keys.size(); ++i) {
    keys_[i].id = keys[i].id;
    keys_[i].updated_at = keys[i].updated_at;
    add(i);
  }
}

ListIndex::ListIndex(const std::vector<core::JsonValue>& items) : keys_(items.size()) {
  slots_.assign(bucket_count(items.size()), kNone);
  for (size_t i = 0; i < items.size(); ++i) {
    // The next items' members are blocks of their own: asked for ahead, they
    // arrive while this one is read.
    if (i + 4 < items.size()) {
      const auto& ahead = items[i + 4].members;
      const char* from = reinterpret_cast<const char*>(ahead.data());
      const char* to = reinterpret_cast<const char*>(ahead.data() + ahead.size());
      for (const char* p = from; p < to; p += 64) __builtin_prefetch(p);
    }
    const core::JsonValue& item = items[i];
    Keys& keys = keys_[i];
    if (item.is_object()) {
      // The last member of each key, as find() takes it; read front to back,
      // the order the memory is fetched in.
      const core::JsonValue* id = nullptr;
      const core::JsonValue* time = nullptr;
      for (const auto& m : item.members) {
        if (m.key == "id") {
          id = &m.value;
        } else if (m.key == "updatedAt") {
          time = &m.value;
        }
      }
      if (id && id->is_string()) keys.id = id->text;
      if (time && time->is_string()) keys.updated_at = time->text;
    }
    add(i);
  }
}

size_t ListIndex::probe(std::string_view id, size_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const size_t i = slots_[at];
    if (i == kNone || (keys_[i].hash == hash && keys_[i].id == id)) return at;
  }
}

size_t ListIndex::find(std::string_view id, size_t hash) const { return slots_[probe(id, hash)]; }

ListMergeResult merge_lists_by_id(const std::vector<core::JsonValue>& local, const std::vector<core::JsonValue>& cloud,
                                  const IdSet& local_tombstones, const IdSet& cloud_tombstones) {
  return merge_lists_by_id(local, ListIndex(local), cloud, ListIndex(cloud), local_tombstones, cloud_tombstones);
}

ListMergeResult merge_lists_by_id(const std::vector<core::JsonValue>& local, const ListIndex& local_index,
                                  const std::vector<core::JsonValue>& cloud, const ListIndex& cloud_index,
                                  const IdSet& local_tombstones, const IdSet& cloud_tombstones) {
  auto tombstoned = [&](std::string_view id) {
    return (!local_tombstones.empty() && local_tombstones.contains(id)) ||
           (!cloud_tombstones.empty() && cloud_tombstones.contains(id));
  };
  ListMergeResult out;
  out.items.reserve(local.size() + cloud.size());
  for (size_t i = 0; i < local.size(); ++i) {
    const std::string_view id = local_index.id(i);
    const size_t hash = local_index.hash(i);
    if (local_index.find(id, hash) != i || tombstoned(id)) continue;
    const size_t c = cloud_index.find(id, hash);
    if (c == ListIndex::kNone) {
      out.items.push_back(&local[i]);
      ++out.counts.only_local;
      continue;
    }
    const bool cloud_newer = updated_at_is_newer(cloud_index.updated_at(c), local_index.updated_at(i));
    out.items.push_back(cloud_newer ? &cloud[c] : &local[i]);
    ++out.counts.both;
  }
  for (size_t i = 0; i < cloud.size(); ++i) {
    const std::string_view id = cloud_index.id(i);
    const size_t hash = cloud_index.hash(i);
    if (cloud_index.find(id, hash) != i || local_index.find(id, hash) != ListIndex::kNone || tombstoned(id)) continue;
    out.items.push_back(&cloud[i]);
    ++out.counts.only_cloud;
  }
  return out;
}

IdSet tombstone_ids_without_stash(const IdSet& ids) {
  IdSet out = ids;
  out.erase(kStashFolderId);
  return out;
}

IdSet tombstone_ids_without_system_chords(const IdSet& ids, std::string_view side) {
  IdSet out = ids;
  for (auto id : kProtectedSystemChords) {
    auto it = out.find(id);
    if (it == out.end()) continue;
    out.erase(it);
    app::session_log_line(app::LogLevel::Warn, "sync",
                          "chords merge: ignoring " + std::string(side) + " tombstone for system chord " +
                              std::string(id));
  }
  return out;
}

void tombstones_prune_expired(std::vector<Tombstone>& list) {
  const std::string cutoff = core::format_rfc3339(core::clock().utc_now() - std::chrono::hours(24 * kTombstoneLifetimeDays));
  std::erase_if(list, [&](const Tombstone& t) { return !updated_at_is_newer(t.deletedAt, cutoff); });
}

}  // namespace quillon::sync
