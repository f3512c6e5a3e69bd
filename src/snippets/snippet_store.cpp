#include "snippets/snippet_store.h"

#include <unordered_set>

#include "app/data_folder.h"
#include "app/store_files.h"
#include "settings/store/new_id.h"
#include "sync/sync_record_change.h"
#include "sync/utc_stamp.h"

namespace quillon::snippets {

namespace {

// Folders that point at a missing folder become top-level, and so do the
// snippets filed in one (in memory only).
void refile_orphans(SnippetData& data) {
  std::unordered_set<std::string> ids;
  for (const auto& f : data.folders) ids.insert(f.id);
  for (auto& s : data.snippets)
    if (s.folderId && !ids.count(*s.folderId)) s.folderId.reset();
  for (auto& f : data.folders)
    if (f.parentId && !ids.count(*f.parentId)) f.parentId.reset();
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

}  // namespace

SnippetStore& snippet_store() {
  static auto* s = new SnippetStore(app::JsonFileSpec<SnippetData>{
      .file_name = "snippets.json",
      .log_target = "snippets",
      .per_user = true,
      .parse = [](std::string_view text) { return snippet_data_from_text(text); },
      .serialize = [](const SnippetData& d) { return snippet_data_to_text(d); },
      .empty = snippet_data_default,
      .after_load =
          [](SnippetData& d) {
            app::ownership_check_foreign("snippets.json", d.ownerId);
            refile_orphans(d);
            return false;
          },
      .stamp_owner = [](SnippetData& d, const std::string& user) { d.ownerId = user; },
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::Snippets); },
  });
  return *s;
}

std::filesystem::path snippets_file_path() {
  (void)app::ensure_app_data_dir();
  return snippet_store().path();
}

core::Result<SnippetData> snippets_file_load() { return snippet_store().load_file(); }

void snippets_store_init() { (void)snippet_store().snapshot(); }

void snippets_store_reset() { snippet_store().reset(); }

core::Result<SnippetsWriteGuard> snippets_write() { return SnippetsWriteGuard(snippet_store().write()); }

core::Status snippets_save(SnippetsWriteGuard guard) { return snippet_store().save(std::move(guard.writer_)); }

core::Status snippets_reload() {
  if (auto r = snippet_store().reload(); !r) return core::err("Failed to reload data: " + r.error());
  return {};
}

core::Result<std::vector<Snippet>> snippets_snapshot() { return snippet_store().snapshot()->snippets; }

core::Result<std::vector<SnippetFolder>> snippet_folders_snapshot() { return snippet_store().snapshot()->folders; }

core::Result<std::optional<Snippet>> snippet_by_id(std::string_view id) {
  auto snap = snippet_store().snapshot();
  for (const auto& sn : snap->snippets)
    if (sn.id == id) return std::optional<Snippet>(sn);
  return std::optional<Snippet>();
}

core::Result<settings::Settings> snippets_settings_copy() { return snippet_store().snapshot()->settings; }

std::shared_ptr<const std::vector<Snippet>> snippets_shared() {
  auto snap = snippet_store().snapshot();
  return std::shared_ptr<const std::vector<Snippet>>(snap, &snap->snippets);
}

core::Status snippet_use_count_increment(std::string_view id) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  for (auto& s : g->data().snippets) {
    if (s.id != id) continue;
    s.useCount += 1;
    if (auto r = snippets_save(std::move(*g)); !r) return core::err("Save error: " + r.error());
    return {};
  }
  return {};
}

std::string trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = s.size();
  while (b < e && ws(s[b])) ++b;
  while (e > b && ws(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::vector<std::string> snippet_triggers(const Snippet& s) {
  std::vector<std::string> out;
  auto add = [&](std::string_view t) {
    std::string x = trim(t);
    if (x.empty()) return;
    for (const auto& o : out)
      if (o == x) return;
    out.push_back(std::move(x));
  };
  add(s.abbreviation);
  for (const auto& a : s.aliases) add(a);
  return out;
}

bool snippet_is_stashed(const Snippet& s) {
  return snippet_triggers(s).empty() && (!s.title || is_blank(*s.title));
}

bool snippet_stash_refile(Snippet& s) {
  bool candidate = snippet_is_stashed(s);
  if (candidate) s.folderId = std::string(kStashFolderId);
  else if (s.folderId && *s.folderId == kStashFolderId) s.folderId.reset();
  return candidate;
}

bool stash_folder_ensure(SnippetData& d, const std::string& now) {
  for (const auto& f : d.folders)
    if (f.id == kStashFolderId) return false;
  SnippetFolder f;
  f.id = std::string(kStashFolderId);
  f.name = std::string(kStashFolderName);
  f.color = std::string(kStashFolderColor);
  f.sortOrder = -1;
  f.createdAt = now;
  f.updatedAt = now;
  d.folders.push_back(std::move(f));
  return true;
}

std::vector<std::string> normalize_aliases(const std::vector<std::string>& aliases,
                                           std::string_view abbreviation) {
  std::string abbr = trim(abbreviation);
  std::vector<std::string> out;
  for (const auto& a : aliases) {
    std::string x = trim(a);
    if (x.empty() || x == abbr) continue;
    bool seen = false;
    for (const auto& o : out) seen = seen || o == x;
    if (!seen) out.push_back(std::move(x));
  }
  return out;
}

std::string timestamp_now() { return sync::utc_stamp_now(); }

std::string new_snippet_id() { return settings::new_record_id(); }

}  // namespace quillon::snippets
