// ListStore: the pattern shared by the per-record stores of chords, keyboard
// layers and remapping profiles. Each keeps one JSON file in the data folder,
// {"<list>": [...], "ownerId": ...} (the root may also be the array
// [list, ownerId]; a missing list reads as empty), and two process-wide
// values:
//   the store     the root behind a mutex, loaded on first use; commands
//                 change it, save it and publish it under that mutex;
//   the published a shared read-only copy for the running features, loaded
//                 on first use from the file too, then replaced as a whole
//                 by publish().
// A file that exists but cannot be read is set aside
// ("<name>.invalid-<UTC time>", ERROR in the log) and the store starts
// empty; the next save writes a new file.
// Any thread; hold at most one store's lock at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// The store's lock held, with access to its root.
template <class T>
class ListStoreGuard {
 public:
  ListStoreGuard(std::unique_lock<std::mutex> lock, ListRoot<T>& root) : lock_(std::move(lock)), root_(&root) {}
  ListRoot<T>& root() { return *root_; }
  ListRoot<T>* operator->() { return root_; }

 private:
  std::unique_lock<std::mutex> lock_;
  ListRoot<T>* root_;
};

namespace list_store_detail {

std::filesystem::path path_of(std::string_view file_name);
// Reads the file: an empty root when absent, the read or parse error else.
core::Result<std::string> read_text(const std::filesystem::path& p, bool& absent);
void set_aside(const std::filesystem::path& p, const std::string& reason);
core::Status write_text(const std::filesystem::path& p, std::string_view text, sync::SyncFileType kind);
std::optional<std::string> signed_in_user();

}  // namespace list_store_detail

template <class T>
class ListStore {
 public:
  using Traits = ListStoreTraits<T>;
  using Root = ListRoot<T>;

  static ListStore& instance() {
    static ListStore s;
    return s;
  }

  std::filesystem::path path() const { return list_store_detail::path_of(Traits::kFileName); }

  core::Result<Root> load() const {
    bool absent = false;
    auto text = list_store_detail::read_text(path(), absent);
    if (absent) return Root{};
    if (!text) return core::err(text.error());
    return Traits::parse(*text);
  }

  ListStoreGuard<T> lock() {
    std::unique_lock g(mu_);
    if (!root_) root_ = load_or_set_aside();
    return ListStoreGuard<T>(std::move(g), *root_);
  }

  // Writes `root` with the signed-in user as owner (else its own owner), then
  // records the change for sync. Neither replaces the store nor publishes.
  core::Status save(const Root& root) const {
    Root copy = root;
    if (auto user = list_store_detail::signed_in_user()) copy.ownerId = *user;
    return list_store_detail::write_text(path(), Traits::serialize(copy), Traits::kSyncKind);
  }

  void publish(const Root& root) {
    auto copy = std::make_shared<const Root>(root);
    std::lock_guard g(pub_mu_);
    published_ = std::move(copy);
  }

  std::shared_ptr<const Root> published() {
    std::lock_guard g(pub_mu_);
    if (!published_) {
      auto loaded = load();
      published_ = std::make_shared<const Root>(loaded ? std::move(loaded).value() : Root{});
    }
    return published_;
  }

  std::vector<T> snapshot() { return lock()->items; }

  void reset_for_testing() {
    {
      std::lock_guard g(mu_);
      root_.reset();
    }
    std::lock_guard g(pub_mu_);
    published_.reset();
  }

 private:
  Root load_or_set_aside() const {
    auto loaded = load();
    if (loaded) return std::move(loaded).value();
    list_store_detail::set_aside(path(), loaded.error());
    return Root{};
  }

  std::mutex mu_;
  std::optional<Root> root_;
  std::mutex pub_mu_;
  std::shared_ptr<const Root> published_;
};

}  // namespace quillon::settings
