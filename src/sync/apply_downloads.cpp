#include "sync/apply_downloads.h"

#include <mutex>
#include <optional>

#include "app/logger.h"
#include "core/env.h"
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

}  // namespace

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

core::Status sync_apply_downloads(SyncFileType kind, std::string_view content) {
  if (kind == SyncFileType::Papers || kind == SyncFileType::ReferenceFolders)
    return core::err("no store for " + std::string(sync_file_type_name(kind)) + " on this device");

  const auto applier = applier_of(kind);
  const auto path = sync_local_path(kind);
  {
    std::shared_ptr<void> held = applier && applier->hold ? applier->hold() : nullptr;
    if (path.has_parent_path())
      if (auto st = core::env().create_dirs(path.parent_path(), core::kPrivateDirMode); !st)
        return core::err("Failed to create directory: " + st.error());
    if (auto st = core::env().write_file_atomic(path, content); !st)
      return core::err("Failed to write file: " + st.error());
  }

  if (applier && !applier->note.empty()) {
    app::session_log_line(app::LogLevel::Info, "sync", applier->note);
    return {};
  }
  app::session_log_line(app::LogLevel::Info, "sync",
                        "Reloading " + std::string(sync_file_type_file_name(kind)) + " data after sync");
  if (!applier) return {};
  for (const auto& step : applier->reload) {
    if (!step.run) continue;
    if (auto st = step.run(); !st) app::session_log_line(app::LogLevel::Error, "sync", step.failure_prefix + st.error());
  }
  return {};
}

}  // namespace quillon::sync
