#include "settings/list_stores/list_merge.h"

#include <map>
#include <set>
#include <string>

#include "app/logger.h"
#include "core/console.h"
#include "settings/list_stores/chords_store.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"

namespace quillon::settings {

namespace {

void print_failure(std::string_view name, const std::string& error) {
  core::print_err("[Settings] {} storage write failed: {}", name, error);
}

template <class T>
bool equal_but_updated_at(T a, T b) {
  a.updatedAt.clear();
  b.updatedAt.clear();
  return a == b;
}

template <class T>
std::map<std::string, T> index_by_id(const std::vector<T>& stored) {
  std::map<std::string, T> index;
  for (const auto& r : stored) index[r.id] = r;  // a repeated id: the later one
  return index;
}

template <class T>
std::vector<std::string> removed_ids(const std::vector<T>& stored, const std::vector<T>& incoming) {
  std::set<std::string> in;
  for (const auto& r : incoming) in.insert(r.id);
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& r : stored)
    if (!in.count(r.id) && seen.insert(r.id).second) out.push_back(r.id);
  return out;
}

// Profiles and layers.
template <class T, class LockFn, class SaveFn>
void merge_records(std::vector<T> incoming, std::string_view name, std::string_view file_type, LockFn lock,
                   SaveFn save) {
  const std::string now = sync::utc_stamp_now();
  std::vector<std::string> removed;
  {
    auto guard = lock();
    auto& stored = guard->items;
    auto index = index_by_id(stored);
    removed = removed_ids(stored, incoming);
    bool changed = !removed.empty();
    std::vector<T> merged;
    merged.reserve(incoming.size());
    for (auto& r : incoming) {
      auto it = index.find(r.id);
      if (it != index.end() && equal_but_updated_at(it->second, r) && !it->second.updatedAt.empty()) {
        merged.push_back(it->second);
        continue;
      }
      r.updatedAt = now;
      merged.push_back(std::move(r));
      changed = true;
    }
    if (merged.size() != stored.size()) changed = true;
    for (size_t i = 0; !changed && i < merged.size(); ++i) changed = merged[i].id != stored[i].id;
    if (!changed) return;
    stored = std::move(merged);
    if (auto s = save(std::move(guard)); !s) {
      print_failure(name, s.error());
      return;
    }
  }
  for (const auto& id : removed) (void)sync::tombstone_record(id, file_type);
}

}  // namespace

void empowered_alt_profiles_merge(std::vector<EmpoweredAltProfile> incoming) {
  merge_records(std::move(incoming), "empowered_alt", "EmpoweredAltProfiles", empowered_alt_store_lock,
                empowered_alt_profiles_save);
}

void keyboard_layers_merge(std::vector<KeyboardLayer> incoming) {
  merge_records(std::move(incoming), "keyboard_layers", "KeyboardLayers", keyboard_layers_store_lock,
                keyboard_layers_save);
}

void chords_merge(std::vector<Chord> incoming) {
  const std::string now = sync::utc_stamp_now();
  std::vector<std::string> removed;
  {
    auto guard = chords_store_lock();
    auto& stored = guard->items;
    auto index = index_by_id(stored);
    removed = removed_ids(stored, incoming);
    std::set<std::string> incoming_ids;
    for (const auto& c : incoming) incoming_ids.insert(c.id);
    std::vector<Chord> merged;
    merged.reserve(incoming.size());
    for (auto& c : incoming) {
      auto it = index.find(c.id);
      if (it == index.end()) {
        c.updatedAt = now;
        if (c.createdAt.empty()) c.createdAt = now;
      } else {
        const Chord& old = it->second;
        bool equal = equal_but_updated_at(old, c);
        c.updatedAt = equal && !old.updatedAt.empty() ? old.updatedAt : now;
        if (c.createdAt.empty()) c.createdAt = old.createdAt;
      }
      merged.push_back(std::move(c));
    }
    for (auto id : sync::kProtectedSystemChords) {
      auto it = index.find(std::string(id));
      if (incoming_ids.count(std::string(id)) || it == index.end()) continue;
      app::session_log_line(app::LogLevel::Warn, "chords",
                            "set_all: incoming list omitted protected system chord " + std::string(id) +
                                " — preserving stored row");
      merged.push_back(it->second);
    }
    stored = std::move(merged);
    if (auto s = chords_save(std::move(guard)); !s) {
      print_failure("chords", s.error());
      return;
    }
  }
  for (const auto& id : removed)
    if (!sync::is_protected_system_chord(id)) (void)sync::tombstone_record(id, "Chords");
}

}  // namespace quillon::settings
