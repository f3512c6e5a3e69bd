#include "sync/list_merge.h"

#include <chrono>
#include <unordered_map>

#include "app/logger.h"
#include "core/clock.h"
#include "sync/updated_at.h"
#include "core/rfc3339.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

namespace {

// Each id's last item on one side.
std::unordered_map<std::string_view, size_t> index_by_id(const std::vector<core::JsonValue>& items) {
  std::unordered_map<std::string_view, size_t> index;
  index.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) index.insert_or_assign(json_item_text(items[i], "id"), i);
  return index;
}

}  // namespace

std::string_view json_item_text(const core::JsonValue& item, std::string_view key) {
  const core::JsonValue* v = item.find(key);
  return v && v->is_string() ? std::string_view(v->text) : std::string_view();
}

ListMergeResult merge_lists_by_id(const std::vector<core::JsonValue>& local, const std::vector<core::JsonValue>& cloud,
                                  const IdSet& local_tombstones, const IdSet& cloud_tombstones) {
  auto text_member = [](const core::JsonValue& item, std::string_view key) { return json_item_text(item, key); };
  const auto local_index = index_by_id(local);
  const auto cloud_index = index_by_id(cloud);
  auto tombstoned = [&](std::string_view id) {
    return local_tombstones.contains(id) || cloud_tombstones.contains(id);
  };
  ListMergeResult out;
  out.items.reserve(local_index.size() + cloud_index.size());
  for (size_t i = 0; i < local.size(); ++i) {
    const std::string_view id = text_member(local[i], "id");
    if (local_index.at(id) != i || tombstoned(id)) continue;
    auto c = cloud_index.find(id);
    if (c == cloud_index.end()) {
      out.items.push_back(&local[i]);
      ++out.counts.only_local;
      continue;
    }
    const auto& cloud_item = cloud[c->second];
    const bool cloud_newer =
        updated_at_is_newer(text_member(cloud_item, "updatedAt"), text_member(local[i], "updatedAt"));
    out.items.push_back(cloud_newer ? &cloud_item : &local[i]);
    ++out.counts.both;
  }
  for (size_t i = 0; i < cloud.size(); ++i) {
    const std::string_view id = text_member(cloud[i], "id");
    if (cloud_index.at(id) != i || local_index.contains(id) || tombstoned(id)) continue;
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
