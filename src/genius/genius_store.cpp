#include "genius/genius_store.h"

#include <unordered_set>

#include "app/data_folder.h"
#include "app/store_files.h"
#include "sync/sync_record_change.h"

namespace quillon::genius {

namespace {

void refile_orphans(GeniusSnippetData& data) {
  std::unordered_set<std::string> ids;
  for (const auto& f : data.folders) ids.insert(f.id);
  for (auto& s : data.snippets)
    if (s.folderId && !ids.count(*s.folderId)) s.folderId.reset();
  for (auto& f : data.folders)
    if (f.parentId && !ids.count(*f.parentId)) f.parentId.reset();
}

}  // namespace

GeniusStore& genius_store() {
  static auto* s = new GeniusStore(app::JsonFileSpec<GeniusSnippetData>{
      .file_name = "genius_snippets.json",
      .log_target = "genius",
      .per_user = true,
      .parse = [](std::string_view text) { return genius_data_from_json_bytes(text); },
      .serialize = [](const GeniusSnippetData& d) { return genius_data_to_pretty_json(d); },
      .empty = {},
      .after_load =
          [](GeniusSnippetData& d) {
            app::ownership_check_foreign("genius_snippets.json", d.ownerId);
            refile_orphans(d);
            return false;
          },
      .stamp_owner = [](GeniusSnippetData& d, const std::string& user) { d.ownerId = user; },
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::GeniusSnippets); },
  });
  return *s;
}

std::filesystem::path genius_snippets_path() {
  (void)app::ensure_app_data_dir();
  return genius_store().path();
}

core::Result<GeniusSnippetData> genius_store_load() { return genius_store().load_file(); }

void genius_store_init() { (void)genius_store().snapshot(); }

void genius_store_reset() { genius_store().reset(); }

core::Status genius_snippets_reload() {
  if (auto r = genius_store().reload(); !r) return core::err("Failed to reload data: " + r.error());
  return {};
}

core::Result<GeniusWriteGuard> genius_store_write() { return GeniusWriteGuard(genius_store().write()); }

core::Status genius_store_save(GeniusWriteGuard guard) { return genius_store().save(std::move(guard.writer_)); }

core::Result<std::vector<GeniusSnippet>> genius_snippets_snapshot() { return genius_store().snapshot()->snippets; }

core::Result<std::vector<SnippetFolder>> genius_folders_snapshot() { return genius_store().snapshot()->folders; }

core::Result<std::optional<GeniusSnippet>> genius_snippet_get(std::string_view id) {
  auto snap = genius_store().snapshot();
  for (const auto& s : snap->snippets)
    if (s.id == id) return std::optional<GeniusSnippet>(s);
  return std::optional<GeniusSnippet>();
}

std::shared_ptr<const GeniusSnippetData> genius_shared() { return genius_store().snapshot(); }

core::Status genius_use_count_increment(std::string_view id) {
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  for (auto& s : g->data().snippets) {
    if (s.id != id) continue;
    s.useCount += 1;
    if (auto r = genius_store_save(std::move(*g)); !r) return core::err("Save error: " + r.error());
    return {};
  }
  return {};
}

}  // namespace quillon::genius
