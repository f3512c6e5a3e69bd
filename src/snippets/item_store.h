// What the snippet store and the genius store have in common: each keeps one
// JSON file of the data folder (app/json_file_store.h) whose value holds a
// list of items (`snippets`), their folders (`folders`, SnippetFolder) and
// the file's owner (`ownerId`), per user. The stores differ only in the
// item's record and the file's name and form (item_store_spec).
//
// Loading keeps an item's folder link and a folder's parent link as stored,
// also one that names no folder (a folder deleted on another device while an
// item was moved into it there, a shared item from the sender's folder): the
// lists show such an item or folder at the top level, and since no device
// rewrites the record at load, every device keeps the same copy and nothing
// is lost. Loading warns once about a file of another account; a save stamps the signed-in user as the owner and records the
// kind's pending sync change after a successful write. Any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/json_file_store.h"
#include "app/store_files.h"
#include "core/result.h"
#include "sync/sync_file_type.h"

namespace quillon::snippets {

// Records the kind's pending sync change (sync_record_change, kept out of
// this header).
void item_store_record_change(sync::SyncFileType kind);

// The store's file: its name, the target of its log lines, its sync kind,
// its form, and the value of a missing file (none: Data{}).
template <class Data>
app::JsonFileSpec<Data> item_store_spec(std::string file_name, std::string log_target, sync::SyncFileType kind,
                                        core::Result<Data> (*parse)(std::string_view),
                                        std::string (*serialize)(const Data&), Data (*empty)() = nullptr) {
  app::JsonFileSpec<Data> spec;
  spec.file_name = file_name;
  spec.log_target = std::move(log_target);
  spec.parse = parse;
  spec.serialize = serialize;
  if (empty) spec.empty = empty;
  spec.after_load = [label = std::move(file_name)](Data& d) {
    app::ownership_check_foreign(label, d.ownerId);
    return false;
  };
  spec.stamp_owner = [](Data& d, const std::string& user) { d.ownerId = user; };
  spec.after_save = [kind] { item_store_record_change(kind); };
  return spec;
}

// A copy of the first item with exactly this id, none when absent.
template <class Data>
auto item_with_id(app::JsonFileStore<Data>& store, std::string_view id)
    -> std::optional<typename decltype(Data::snippets)::value_type> {
  auto snap = store.snapshot();
  for (const auto& s : snap->snippets)
    if (s.id == id) return s;
  return std::nullopt;
}

// How a use count reaches the file: saved at once, or kept in memory and
// written with the others of its second (JsonFileStore::save_soon).
enum class CountSave { Now, Soon };

// Adds one to the use count of the first item with this id and saves
// (updatedAt stays); an unknown id writes nothing.
template <class Data>
core::Status item_use_count_increment(app::JsonFileStore<Data>& store, std::string_view id,
                                      CountSave when = CountSave::Now) {
  auto w = store.write();
  auto& items = w.data().snippets;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].id != id) continue;
    items[i].useCount += 1;
    w.name_stretch({i, 1, 1});
    if (when == CountSave::Soon) {
      store.save_soon(std::move(w));
      return {};
    }
    if (auto r = store.save(std::move(w)); !r) return core::err("Save error: " + r.error());
    return {};
  }
  w.discard();
  return {};
}

}  // namespace quillon::snippets
