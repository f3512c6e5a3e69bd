#include "sync/apply_downloads.h"

#include <mutex>
#include <optional>

#include "app/json_file_store.h"
#include "app/logger.h"
#include "core/env.h"
#include "sync/content_hash.h"
#include "sync/kind_merge.h"
#include "sync/sync_cache.h"

namespace quillon::sync {

namespace {

struct Appliers {
  std::mutex mu;
  std::map<SyncFileType, KindApplier> appliers;
};
Appliers& appliers() {
  static Appliers a;
  return a;
}

std::optional<KindApplier> applier_of(SyncFileType kind) {
  std::lock_guard g(appliers().mu);
  auto it = appliers().appliers.find(kind);
  if (it == appliers().appliers.end()) return std::nullopt;
  return it->second;
}

// The kinds that must have an applier: every list kind with a store, and the
// settings and vault files, which are not merged as lists.
std::vector<SyncFileType> kinds_needing_applier() {
  auto kinds = sync_kinds_with_stores();
  kinds.push_back(SyncFileType::Settings);
  kinds.push_back(SyncFileType::Vault);
  kinds.push_back(SyncFileType::VaultConfig);
  return kinds;
}

core::Status read_check(SyncFileType kind, const std::optional<KindApplier>& applier, std::string_view content) {
  auto st = applier && applier->check ? applier->check(content) : sync_kind_read_check(kind, content);
  if (!st) return core::err("Failed to read downloaded " + std::string(sync_file_type_file_name(kind)) + ": " + st.error());
  return {};
}

core::Status write_local(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path())
    if (auto st = core::env().create_dirs(path.parent_path(), core::kPrivateDirMode); !st)
      return core::err("Failed to create directory: " + st.error());
  if (auto st = core::env().write_file_atomic(path, content); !st) return core::err("Failed to write file: " + st.error());
  return {};
}

// The lock that keeps the kind's store from saving while its file is
// replaced: the applier's own, else the writers' lock of the store that
// keeps the file.
std::shared_ptr<void> hold_store(SyncFileType kind, const std::optional<KindApplier>& applier) {
  if (applier && applier->hold) return applier->hold();
  const std::string_view file = sync_file_type_file_name(kind);
  auto held = app::json_store_hold(file);
  if (held || !applier || applier->reload.empty() || !applier->reload.front().run) return held;
  // A store not made yet (nothing on this device used it) is made by its
  // reload, which reads the file as it is now; then it can be held.
  (void)applier->reload.front().run();
  return app::json_store_hold(file);
}

// Puts the file as it was before the replacement back (or removes the one the
// replacement created) and loads it again.
void restore_previous(SyncFileType kind, const KindApplier& applier, const std::optional<std::string>& previous) {
  const auto path = sync_local_path(kind);
  std::shared_ptr<void> held = hold_store(kind, applier);
  const core::Status st = previous ? core::env().write_file_atomic(path, *previous) : core::env().remove_file(path);
  const std::string file(sync_file_type_file_name(kind));
  if (!st) {
    app::session_log_line(app::LogLevel::Error, "sync", "Failed to put back " + file + ": " + st.error());
    return;
  }
  app::session_log_line(app::LogLevel::Warn, "sync", "Put back the previous " + file + " after its reload failed");
  if (!applier.reload.empty() && applier.reload.front().run) (void)applier.reload.front().run();
}

// Whether the file's content changed in the sense of the sync cache (the
// content hash, which ignores usage counters and key order where they do
// not count as edits).
bool moved(SyncFileType kind, const std::optional<std::string>& before, const std::optional<std::string>& now) {
  if (before.has_value() != now.has_value()) return true;
  return before && content_hash_v3(kind, *before) != content_hash_v3(kind, *now);
}

core::Result<ApplyResult> apply(SyncFileType kind, std::string_view content,
                                const std::optional<std::optional<std::string>>& expected) {
  const auto applier = applier_of(kind);
  if (kind == SyncFileType::Papers || kind == SyncFileType::ReferenceFolders) {
    if (!applier || !applier->import)
      return core::err("no store for " + std::string(sync_file_type_name(kind)) + " on this device");
    if (auto st = read_check(kind, applier, content); !st) return std::move(st).take_error();
    std::optional<std::string_view> base;
    if (expected && *expected) base = **expected;
    if (auto st = applier->import(content, base); !st) return std::move(st).take_error();
    return ApplyResult::Applied;
  }
  if (auto st = read_check(kind, applier, content); !st) return std::move(st).take_error();
  const auto path = sync_local_path(kind);
  std::optional<std::string> previous;
  // Held from the look at the file through the store's own reload, so that
  // no save of the store lands between them.
  std::shared_ptr<void> held = hold_store(kind, applier);
  auto now = core::env().read_file_if_exists(path);
  if (!now) return core::err("Failed to read file: " + now.error());
  if (expected && moved(kind, *expected, *now)) return ApplyResult::LocalMoved;
  previous = std::move(*now);
  if (auto st = write_local(path, content); !st) return std::move(st).take_error();

  app::session_log_line(app::LogLevel::Info, "sync",
                        "Reloading " + std::string(sync_file_type_file_name(kind)) + " data after sync");
  if (applier && !applier->note.empty()) {
    app::session_log_line(app::LogLevel::Info, "sync", applier->note);
    return ApplyResult::Applied;
  }
  if (!applier) return ApplyResult::Applied;
  for (size_t i = 0; i < applier->reload.size(); ++i) {
    if (i > 0) held.reset();  // the later steps act on the reloaded store
    const auto& step = applier->reload[i];
    if (!step.run) continue;
    auto st = step.run();
    if (st) continue;
    const std::string text = step.failure_prefix + st.error();
    app::session_log_line(app::LogLevel::Error, "sync", text);
    // The store's own reload refused the file: it does not stay.
    if (i == 0) {
      held.reset();
      restore_previous(kind, *applier, previous);
      return core::err(text);
    }
  }
  return ApplyResult::Applied;
}

}  // namespace

core::Result<std::string> sync_kind_snapshot(SyncFileType kind) {
  const auto applier = applier_of(kind);
  if (!applier || !applier->snapshot)
    return core::err("no store for " + std::string(sync_file_type_name(kind)) + " on this device");
  return applier->snapshot();
}

void sync_kind_appliers_connect(std::map<SyncFileType, KindApplier> a) {
  std::lock_guard g(appliers().mu);
  appliers().appliers = std::move(a);
}

std::vector<std::string> sync_kind_appliers_missing() {
  std::vector<std::string> out;
  for (auto kind : kinds_needing_applier())
    if (!applier_of(kind)) out.emplace_back(sync_file_type_name(kind));
  return out;
}

bool sync_local_moved(SyncFileType kind, const std::optional<std::string>& expected) {
  auto now = core::env().read_file_if_exists(sync_local_path(kind));
  return !now || moved(kind, expected, *now);
}

core::Status sync_apply_downloads(SyncFileType kind, std::string_view content) {
  auto r = apply(kind, content, std::nullopt);
  if (!r) return std::move(r).take_error();
  return {};
}

core::Result<ApplyResult> sync_apply_downloads_if_unchanged(SyncFileType kind, std::string_view content,
                                                            const std::optional<std::string>& expected) {
  return apply(kind, content, std::optional<std::optional<std::string>>(expected));
}

}  // namespace quillon::sync
