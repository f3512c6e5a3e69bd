#include "snippets/snippet_store.h"

#include "crypto/uuid.h"
#include "snippets/item_store.h"
#include "sync/utc_stamp.h"

namespace quillon::snippets {

namespace {

bool is_blank(std::string_view s) { return trim(s).empty(); }

}  // namespace

SnippetStore& snippet_store() {
  static auto* s = new SnippetStore(item_store_spec<SnippetData>(
      "snippets.json", "snippets", sync::SyncFileType::Snippets, snippet_data_from_text, snippet_data_to_text,
      snippet_data_default));
  return *s;
}

void snippets_store_init() { (void)snippet_store().snapshot(); }

void snippets_store_reset() { snippet_store().reset(); }

core::Result<SnippetsWriteGuard> snippets_write() { return snippet_store().write(); }

core::Status snippets_save(SnippetsWriteGuard guard) { return snippet_store().save(std::move(guard)); }

core::Status snippets_reload() {
  if (auto r = snippet_store().reload(); !r) return core::err("Failed to reload data: " + r.error());
  return {};
}

core::Result<std::vector<Snippet>> snippets_snapshot() { return snippet_store().snapshot()->snippets; }

core::Result<std::vector<SnippetFolder>> snippet_folders_snapshot() { return snippet_store().snapshot()->folders; }

core::Result<std::optional<Snippet>> snippet_by_id(std::string_view id) { return item_with_id(snippet_store(), id); }

std::shared_ptr<const std::vector<Snippet>> snippets_shared() {
  auto snap = snippet_store().snapshot();
  return std::shared_ptr<const std::vector<Snippet>>(snap, &snap->snippets);
}

std::optional<core::ListStretch> snippets_stretch_between(const std::weak_ptr<const std::vector<Snippet>>& older,
                                                          const std::shared_ptr<const std::vector<Snippet>>& newer) {
  return snippet_store().stretch_between(older, newer);
}

core::Status snippet_use_count_increment(std::string_view id) {
  return item_use_count_increment(snippet_store(), id, CountSave::Soon);
}

core::Status snippet_counts_flush() { return snippet_store().save_pending(); }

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

std::string new_snippet_id() { return crypto::new_uuid_v4(); }

}  // namespace quillon::snippets
