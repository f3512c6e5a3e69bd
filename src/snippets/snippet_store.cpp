#include "snippets/snippet_store.h"

#include <fstream>
#include <sstream>
#include <unordered_set>

#include "app/atomic_write.h"
#include "app/current_user.h"
#include "app/data_folder.h"
#include "app/store_files.h"
#include "app/unreadable_file.h"
#include "settings/store/new_id.h"
#include "sync/sync_record_change.h"
#include "sync/utc_stamp.h"

namespace quillon::snippets {

namespace {

struct Store {
  std::shared_mutex mu;
  SnippetData data;
  // A file that could not be read nor set aside: saving would replace it.
  bool save_blocked = false;
  std::mutex published_mu;
  std::shared_ptr<const std::vector<Snippet>> published;
};

std::mutex g_init_mu;
std::mutex g_save_mu;  // one save of snippets.json at a time
Store* g_store = nullptr;

void publish(Store& s) {
  auto list = std::make_shared<const std::vector<Snippet>>(s.data.snippets);
  std::lock_guard lk(s.published_mu);
  s.published = std::move(list);
}

Store& store() {
  std::lock_guard lk(g_init_mu);
  if (g_store) return *g_store;
  auto* s = new Store();
  auto path = snippets_file_path();
  auto loaded = snippets_file_load();
  if (loaded) {
    s->data = std::move(*loaded);
  } else {
    s->data = snippet_data_default();
    if (app::set_aside_unreadable_file(path, "snippets", loaded.error()).empty()) s->save_blocked = true;
  }
  publish(*s);
  g_store = s;
  return *s;
}

core::Result<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return core::err(std::string("cannot open ") + p.filename().string());
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return core::err(std::string("cannot read ") + p.filename().string());
  return ss.str();
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

}  // namespace

SnippetsWriteGuard::~SnippetsWriteGuard() { release(); }

void SnippetsWriteGuard::release() {
  if (!lock_.owns_lock()) return;
  publish(store());
  lock_.unlock();
}

std::filesystem::path snippets_file_path() {
  (void)app::ensure_app_data_dir();
  return app::app_data_dir() / "snippets.json";
}

core::Result<SnippetData> snippets_file_load() {
  auto path = snippets_file_path();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return snippet_data_default();
  auto text = read_file(path);
  if (!text) return core::err(text.error());
  auto data = snippet_data_from_text(*text);
  if (!data) return data;
  app::ownership_check_foreign("snippets.json", data->ownerId);
  std::unordered_set<std::string> ids;
  for (const auto& f : data->folders) ids.insert(f.id);
  for (auto& s : data->snippets)
    if (s.folderId && !ids.count(*s.folderId)) s.folderId.reset();
  for (auto& f : data->folders)
    if (f.parentId && !ids.count(*f.parentId)) f.parentId.reset();
  return data;
}

void snippets_store_init() { (void)store(); }

void snippets_store_reset() {
  std::lock_guard lk(g_init_mu);
  delete g_store;  // callers guarantee no guard is alive
  g_store = nullptr;
}

core::Result<SnippetsWriteGuard> snippets_write() {
  Store& s = store();
  return SnippetsWriteGuard(std::unique_lock(s.mu), &s.data);
}

core::Status snippets_save(SnippetsWriteGuard guard) {
  guard.release();
  Store& s = store();
  std::lock_guard save_lk(g_save_mu);
  SnippetData copy;
  bool blocked;
  {
    std::shared_lock rd(s.mu);
    copy = s.data;
    blocked = s.save_blocked;
  }
  if (blocked) return core::err("snippets.json could not be read and was not set aside; not replacing it");
  auto path = snippets_file_path();
  if (auto user = app::current_user_id()) copy.ownerId = *user;
  if (auto w = app::atomic_write(path, snippet_data_to_text(copy)); !w) return w;
  sync::sync_record_change(sync::SyncFileType::Snippets);
  return {};
}

core::Status snippets_reload() {
  auto loaded = snippets_file_load();
  if (!loaded) return core::err("Failed to reload data: " + loaded.error());
  auto g = snippets_write();
  g->data() = std::move(*loaded);
  Store& s = store();
  s.save_blocked = false;  // the file is readable again
  return {};
}

core::Result<std::vector<Snippet>> snippets_snapshot() {
  Store& s = store();
  std::shared_lock rd(s.mu);
  return s.data.snippets;
}

core::Result<std::vector<SnippetFolder>> snippet_folders_snapshot() {
  Store& s = store();
  std::shared_lock rd(s.mu);
  return s.data.folders;
}

core::Result<std::optional<Snippet>> snippet_by_id(std::string_view id) {
  Store& s = store();
  std::shared_lock rd(s.mu);
  for (const auto& sn : s.data.snippets)
    if (sn.id == id) return std::optional<Snippet>(sn);
  return std::optional<Snippet>();
}

core::Result<settings::Settings> snippets_settings_copy() {
  Store& s = store();
  std::shared_lock rd(s.mu);
  return s.data.settings;
}

std::shared_ptr<const std::vector<Snippet>> snippets_shared() {
  Store& s = store();
  std::lock_guard lk(s.published_mu);
  return s.published;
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
