// The file store's cloud files: each account's tree is a folder under
// <data>/sync_storage/<user id>/, each file written atomically, and every
// change made under the data folder's lock.
#include <algorithm>

#include "core/env.h"
#include "local_backend/account_common.h"
#include "local_backend/store.h"

namespace quillon::local_backend {

namespace {

namespace fs = std::filesystem;

using LockFn = std::function<core::Result<FolderLock>()>;

class FileTree final : public CloudTree {
 public:
  // `held`: the caller holds the lock already.
  FileTree(fs::path root, const LockFn& lock, bool held) : root_(std::move(root)), lock_(lock), held_(held) {}

  core::Result<std::optional<StoredFile>> read(const std::string& path) override {
    auto info = core::env().stat(root_ / path);
    if (!info || !info->exists || !info->is_regular) return std::optional<StoredFile>();
    auto bytes = core::env().read_file(root_ / path);
    if (!bytes) return std::move(bytes).take_error();
    std::string sha = sha256_hex(*bytes);
    return std::optional<StoredFile>(StoredFile{std::move(bytes).value(), std::move(sha)});
  }

  core::Result<WriteOutcome> write(const std::string& path, const std::string& bytes, const Expect& expect) override {
    auto lock = take();
    if (!lock) return std::move(lock).take_error();
    const fs::path file = root_ / path;
    if (expect.kind != Expect::Kind::Any) {
      auto stored = core::env().read_file_if_exists(file);
      if (!stored) return std::move(stored).take_error();
      const bool holds = expect.kind == Expect::Kind::None ? !*stored : *stored && expect.sha256 == sha256_hex(**stored);
      if (!holds) return WriteOutcome::Stale;
    }
    if (auto st = core::env().create_dirs(file.parent_path(), core::kPrivateDirMode); !st)
      return std::move(st).take_error();
    if (auto st = core::env().write_file_atomic(file, bytes); !st) return std::move(st).take_error();
    return WriteOutcome::Written;
  }

  core::Result<bool> remove(const std::string& path) override {
    auto lock = take();
    if (!lock) return std::move(lock).take_error();
    auto info = core::env().stat(root_ / path);
    if (!info || !info->exists || !info->is_regular) return false;
    if (auto st = core::env().remove_file(root_ / path); !st) return std::move(st).take_error();
    return true;
  }

  core::Result<std::vector<CloudEntry>> files(const std::string& folder) override { return entries(folder, false); }
  core::Result<std::vector<CloudEntry>> folders(const std::string& folder) override { return entries(folder, true); }

  core::Status make_folder(const std::string& folder) override {
    return core::env().create_dirs(root_ / folder, core::kPrivateDirMode);
  }
  core::Status copy(const std::string& from, const std::string& to) override {
    if (auto st = core::env().create_dirs((root_ / to).parent_path(), core::kPrivateDirMode); !st) return st;
    return core::env().copy_file(root_ / from, root_ / to);
  }
  core::Status remove_tree(const std::string& folder) override { return core::env().remove_tree(root_ / folder); }

 private:
  core::Result<std::optional<FolderLock>> take() {
    if (held_) return std::optional<FolderLock>();
    auto l = lock_();
    if (!l) return std::move(l).take_error();
    return std::optional<FolderLock>(std::move(l).value());
  }

  core::Result<std::vector<CloudEntry>> entries(const std::string& folder, bool dirs) {
    std::vector<CloudEntry> out;
    const fs::path dir = folder.empty() ? root_ : root_ / folder;
    auto listed = core::env().list_dir(dir);
    if (!listed) return out;
    for (const auto& e : *listed) {
      if (e.is_dir != dirs) continue;
      if (!dirs && (e.name.starts_with(".") || e.name.find(".tmp-") != std::string::npos)) continue;
      CloudEntry one{e.name};
      if (auto info = core::env().stat(dir / e.name); info && info->exists) {
        one.size = dirs ? 0 : info->size;
        one.modified = info->modified;
      }
      out.push_back(std::move(one));
    }
    std::sort(out.begin(), out.end(), [](const CloudEntry& a, const CloudEntry& b) { return a.name < b.name; });
    return out;
  }

  fs::path root_;
  const LockFn& lock_;
  bool held_;
};

class FileCloud final : public CloudFiles {
 public:
  FileCloud(fs::path dir, LockFn lock) : dir_(std::move(dir)), lock_(std::move(lock)) {}
  std::unique_ptr<CloudTree> tree(const std::string& user) const override {
    return std::make_unique<FileTree>(dir_ / "sync_storage" / user, lock_, false);
  }
  core::Status atomically(const std::string& user, const std::function<bool(CloudTree&)>& fn) const override {
    auto lock = lock_();
    if (!lock) return std::move(lock).take_error();
    FileTree t(dir_ / "sync_storage" / user, lock_, true);
    fn(t);
    return core::ok_status();
  }

 private:
  fs::path dir_;
  LockFn lock_;
};

}  // namespace

std::unique_ptr<CloudFiles> make_file_cloud(fs::path dir, LockFn lock) {
  return std::make_unique<FileCloud>(std::move(dir), std::move(lock));
}

}  // namespace quillon::local_backend
