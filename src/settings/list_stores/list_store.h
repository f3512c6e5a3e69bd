// ListStore: the pattern shared by the per-record stores of chords, keyboard
// layers and remapping profiles. Each keeps one JSON file in the data folder,
// {"<list>": [...], "ownerId": ...} (the root may also be the array
// [list, ownerId]; a missing list reads as empty), as a per-user JSON file
// store (app/json_file_store.h: load on first use, an unreadable file set
// aside, one published read-only copy for the running features, one save
// path that stamps the owner, writes atomically and records the sync change).
// Commands take the store's lock (lock()), change the root and save it; the
// save publishes the change, and a failed save keeps it published for the
// next save.
// Any thread; hold at most one store's lock at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/json_file_store.h"
#include "core/result.h"
#include "sync/sync_file_type.h"

namespace quillon::settings {

template <class T>
struct ListRoot {
  std::vector<T> items;
  std::optional<std::string> ownerId;
  bool operator==(const ListRoot&) const = default;
};

// What differs between the three stores.
template <class T>
struct ListStoreTraits;

// The store's lock held, with access to a working copy of its root.
template <class T>
class ListStoreGuard {
 public:
  using Writer = typename app::JsonFileStore<ListRoot<T>>::Writer;
  explicit ListStoreGuard(Writer w) : writer_(std::move(w)) {}
  ListRoot<T>& root() { return writer_.data(); }
  ListRoot<T>* operator->() { return &writer_.data(); }
  Writer take() && { return std::move(writer_); }

 private:
  Writer writer_;
};

namespace list_store_detail {
void record_change(sync::SyncFileType kind);
}  // namespace list_store_detail

template <class T>
class ListStore {
 public:
  using Traits = ListStoreTraits<T>;
  using Root = ListRoot<T>;

  static ListStore& instance() {
    static auto* s = new ListStore();
    return *s;
  }

  app::JsonFileStore<Root>& file_store() { return store_; }
  std::filesystem::path path() const { return store_.path(); }
  core::Result<Root> load() const { return store_.load_file(); }
  ListStoreGuard<T> lock() { return ListStoreGuard<T>(store_.write()); }
  // Publishes the guard's root and writes it (see above); releases the lock.
  core::Status save(ListStoreGuard<T> guard) { return store_.save(std::move(guard).take()); }
  std::shared_ptr<const Root> published() { return store_.snapshot(); }
  std::vector<T> snapshot() { return store_.snapshot()->items; }
  // Forgets the value; the next use loads the file (sign-out, user switch).
  void reset() { store_.reset(); }

 private:
  ListStore()
      : store_(app::JsonFileSpec<Root>{
            .file_name = std::string(Traits::kFileName),
            .log_target = "settings",
            .per_user = true,
            .parse = [](std::string_view text) { return Traits::parse(text); },
            .serialize = [](const Root& r) { return Traits::serialize(r); },
            .empty = nullptr,
            .after_load = nullptr,
            .stamp_owner = [](Root& r, const std::string& user) { r.ownerId = user; },
            .after_save = [] { list_store_detail::record_change(Traits::kSyncKind); },
        }) {}

  app::JsonFileStore<Root> store_;
};

}  // namespace quillon::settings
