// ItemListStore: one synced list kind (hotswaps, mouse gestures, templates,
// the mouse menu, ...) kept in a per-user JSON file of the data folder whose
// value holds the list and the file's owner (`ownerId`), over
// app::JsonFileStore (an unreadable file is set aside, one published value
// for readers, one save path).
//
//   - Loading warns once about a file of another account, then runs the
//     kind's own repair; a save stamps the signed-in user as the owner and
//     records the kind's sync change after a successful write.
//   - create, update and remove change one item by its id: a new item gets a
//     random UUID and its createdAt = updatedAt; an update moves updatedAt; a
//     remove records the item's tombstone after a successful save. An unknown
//     id answers "<not_found><id>" and changes nothing.
//   - A failed save answers "<save_error><cause>" ("Save error: <cause>") and
//     keeps the change in memory, published, for the next save.
//   - With `keep_committed`, committed() is the value as last saved or
//     loaded: it moves only after a successful save or reload, so readers on
//     the keyboard's threads keep matching the previous list when a save
//     fails. Without it, committed() is the published value.
//
// What differs between the kinds is their ItemListSpec. Any thread; a thread
// holds at most one store's writer at a time.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/json_file_store.h"
#include "app/store_files.h"
#include "core/result.h"
#include "crypto/uuid.h"
#include "sync/sync_file_type.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

// Records the kind's pending sync change and a deleted item's tombstone
// (sync_record_change.h and tombstones.h, kept out of this header).
void item_list_record_change(SyncFileType kind);
void item_list_tombstone(const std::string& id, const std::string& kind);

template <class Data, class Item>
struct ItemListSpec {
  std::string file_name;            // "didivovuv_hotswaps.json"
  std::string log_target;           // "didivovuv"
  SyncFileType kind{};              // the sync change a save records
  std::string tombstone_kind;       // "DidivovuvHotswaps"
  std::vector<Item> Data::*items{};  // the list within the file's value
  std::string not_found;            // "Hotswap not found: "
  std::string save_error = "Save error: ";  // the prefix of a failed save's cause
  core::Result<Data> (*parse)(std::string_view) = nullptr;
  std::string (*serialize)(const Data&) = nullptr;
  // After loading (and the owner check): true when the file should be
  // written back at once.
  bool (*repair)(Data&) = nullptr;
  // Keeps a copy of the last saved value for committed() (above).
  bool keep_committed = false;
};

template <class Data, class Item>
class ItemListStore {
 public:
  using Spec = ItemListSpec<Data, Item>;
  using Store = app::JsonFileStore<Data>;
  using Writer = typename Store::Writer;
  using Snapshot = std::shared_ptr<const Data>;

  explicit ItemListStore(Spec spec) : spec_(std::move(spec)), store_(file_spec(spec_)) {}

  Store& file_store() { return store_; }
  const Spec& spec() const { return spec_; }

  // Saves the writer's change; on success, the committed value moves too.
  core::Status save(Writer w) {
    if (!spec_.keep_committed) {
      if (auto r = store_.save(std::move(w)); !r) return core::err(spec_.save_error + r.error());
      return {};
    }
    Data copy = w.data();
    if (auto r = store_.save(std::move(w)); !r) return core::err(spec_.save_error + r.error());
    commit(std::make_shared<const Data>(std::move(copy)));
    return {};
  }

  core::Result<Item> create(const std::function<void(Item&)>& fill) {
    auto w = store_.write();
    Item item;
    item.id = crypto::new_uuid_v4();
    item.createdAt = utc_stamp_now();
    item.updatedAt = item.createdAt;
    fill(item);
    (w.data().*spec_.items).push_back(item);
    if (auto r = save(std::move(w)); !r) return core::err(r.error());
    return item;
  }

  core::Result<Item> update(const std::string& id, const std::function<void(Item&)>& apply) {
    auto w = store_.write();
    for (auto& item : w.data().*spec_.items) {
      if (item.id != id) continue;
      apply(item);
      item.updatedAt = utc_stamp_now();
      Item copy = item;
      if (auto r = save(std::move(w)); !r) return core::err(r.error());
      return copy;
    }
    w.discard();
    return core::err(spec_.not_found + id);
  }

  core::Status remove(const std::string& id) {
    auto w = store_.write();
    if (std::erase_if(w.data().*spec_.items, [&](const Item& item) { return item.id == id; }) == 0) {
      w.discard();
      return core::err(spec_.not_found + id);
    }
    if (auto r = save(std::move(w)); !r) return r;
    item_list_tombstone(id, spec_.tombstone_kind);
    return {};
  }

  // The value as last saved or loaded; loaded on first use, never null.
  Snapshot committed() {
    if (!spec_.keep_committed) return store_.snapshot();
    {
      std::shared_lock g(committed_mu_);
      if (committed_) return committed_;
    }
    // First use: the store's own load (a file that cannot be read is set
    // aside there, once; nothing here writes it).
    auto loaded = store_.snapshot();
    std::unique_lock g(committed_mu_);
    if (!committed_) committed_ = std::move(loaded);
    return committed_;
  }
  // Puts a value in place of the committed one without saving it.
  void commit(Snapshot value) {
    std::unique_lock g(committed_mu_);
    committed_ = std::move(value);
  }

  // Reloads the file into the store and the committed value; on an error
  // keeps both.
  core::Status reload() {
    if (auto r = store_.reload(); !r) return r;
    commit(store_.snapshot());
    return {};
  }

  // Forgets the value; the next use loads the file (sign-out, user switch).
  void reset() {
    store_.reset();
    std::unique_lock g(committed_mu_);
    committed_.reset();
  }

 private:
  static app::JsonFileSpec<Data> file_spec(const Spec& s) {
    return app::JsonFileSpec<Data>{
        .file_name = s.file_name,
        .log_target = s.log_target,
        .per_user = true,
        .parse = s.parse,
        .serialize = s.serialize,
        .empty = nullptr,
        .after_load =
            [file = s.file_name, repair = s.repair](Data& d) {
              app::ownership_check_foreign(file, d.ownerId);
              return repair ? repair(d) : false;
            },
        .stamp_owner = [](Data& d, const std::string& user) { d.ownerId = user; },
        .after_save = [kind = s.kind] { item_list_record_change(kind); },
    };
  }

  Spec spec_;
  Store store_;
  std::shared_mutex committed_mu_;
  Snapshot committed_;
};

}  // namespace quillon::sync
