#include "templates/template_store.h"

#include <atomic>

#include <fstream>
#include <mutex>
#include <sstream>

#include "app/atomic_write.h"
#include "app/current_user.h"
#include "app/data_folder.h"
#include "app/store_files.h"
#include "app/unreadable_file.h"
#include "clipboard/html_to_text.h"
#include "settings/store/new_id.h"
#include "sync/sync_record_change.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"

namespace quillon::templates {

namespace {

struct Store {
  std::mutex mu;
  TemplateData data;
  bool save_blocked = false;
};

std::mutex g_init_mu;
std::mutex g_save_mu;
Store* g_store = nullptr;
// Moves on with every change of the store's value (before it is saved).
std::atomic<uint64_t> g_revision{0};

Store& store() {
  std::lock_guard lk(g_init_mu);
  if (g_store) return *g_store;
  auto* s = new Store();
  auto loaded = templates_load();
  if (loaded) s->data = std::move(*loaded);
  else if (app::set_aside_unreadable_file(templates_path(), "templates", loaded.error()).empty())
    s->save_blocked = true;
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

// Releases `lk`, then writes a copy of the store under the save lock.
core::Status save(std::unique_lock<std::mutex> lk) {
  g_revision.fetch_add(1);
  lk.unlock();
  Store& s = store();
  std::lock_guard save_lk(g_save_mu);
  TemplateData copy;
  bool blocked;
  {
    std::lock_guard rd(s.mu);
    copy = s.data;
    blocked = s.save_blocked;
  }
  if (blocked) return core::err("templates.json could not be read and was not set aside; not replacing it");
  if (auto user = app::current_user_id()) copy.ownerId = *user;
  if (auto w = app::atomic_write(templates_path(), template_data_serialize(copy)); !w) return w;
  sync::sync_record_change(sync::SyncFileType::Templates);
  return {};
}

core::Status saved(std::unique_lock<std::mutex> lk) {
  if (auto r = save(std::move(lk)); !r) return core::err("Save error: " + r.error());
  return {};
}

}  // namespace

std::filesystem::path templates_path() {
  (void)app::ensure_app_data_dir();
  return app::app_data_dir() / "templates.json";
}

core::Result<TemplateData> templates_load() {
  auto path = templates_path();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return TemplateData{};
  auto text = read_file(path);
  if (!text) return core::err(text.error());
  auto data = template_data_from_text(*text);
  if (!data) return data;
  app::ownership_check_foreign("templates.json", data->ownerId);
  bool changed = false;
  for (auto& t : data->templates) {
    if (!t.content || !clipboard_data_is_empty(t.clipboardData)) continue;
    if (!t.content->empty()) {
      t.clipboardData.p = clipboard::html_to_plain_text(*t.content);
      t.clipboardData.h = *t.content;
    }
    t.content.reset();
    changed = true;
  }
  if (changed) (void)app::atomic_write(path, template_data_serialize(*data));
  return data;
}

void templates_store_init() { (void)store(); }

uint64_t templates_revision() { return g_revision.load(); }

void templates_store_reset() {
  std::lock_guard lk(g_init_mu);
  delete g_store;
  g_store = nullptr;
  g_revision.fetch_add(1);
}

core::Status templates_reload() {
  auto loaded = templates_load();
  if (!loaded) return core::err("Failed to reload data: " + loaded.error());
  Store& s = store();
  std::lock_guard lk(s.mu);
  s.data = std::move(*loaded);
  s.save_blocked = false;
  g_revision.fetch_add(1);
  return {};
}

core::Result<std::vector<Template>> templates_snapshot() {
  Store& s = store();
  std::lock_guard lk(s.mu);
  return s.data.templates;
}

core::Result<std::vector<Template>> enabled_templates_snapshot() {
  Store& s = store();
  std::lock_guard lk(s.mu);
  std::vector<Template> out;
  for (const auto& t : s.data.templates)
    if (!t.disabled) out.push_back(t);
  return out;
}

core::Status template_use_count_increment(const std::string& id) {
  Store& s = store();
  std::unique_lock lk(s.mu);
  for (auto& t : s.data.templates) {
    if (t.id != id) continue;
    t.useCount += 1;  // wraps at 2^32
    return saved(std::move(lk));
  }
  return {};
}

core::Result<Template> template_create(const TemplateCreate& req) {
  Store& s = store();
  std::unique_lock lk(s.mu);
  Template t;
  t.id = settings::new_record_id();
  t.createdAt = sync::utc_stamp_now();
  t.updatedAt = t.createdAt;
  t.name = req.name;
  t.abbreviation = req.abbreviation;
  t.tags = req.tags;
  t.clipboardData = req.clipboardData;
  t.clipboardData.raw_items.reset();
  s.data.templates.push_back(t);
  if (auto r = saved(std::move(lk)); !r) return core::err(r.error());
  return t;
}

core::Result<Template> template_update(const std::string& id, const TemplateUpdate& req) {
  Store& s = store();
  std::unique_lock lk(s.mu);
  for (auto& t : s.data.templates) {
    if (t.id != id) continue;
    if (req.name) t.name = *req.name;
    if (req.abbreviation) t.abbreviation = *req.abbreviation;
    if (req.tags) t.tags = *req.tags;
    if (req.disabled) t.disabled = *req.disabled;
    if (req.clipboardData) {
      t.clipboardData = *req.clipboardData;
      t.clipboardData.raw_items.reset();
      t.content.reset();
    }
    t.updatedAt = sync::utc_stamp_now();
    Template copy = t;
    if (auto r = saved(std::move(lk)); !r) return core::err(r.error());
    return copy;
  }
  return core::err("Template not found: " + id);
}

core::Status template_delete(const std::string& id) {
  Store& s = store();
  std::unique_lock lk(s.mu);
  auto n = std::erase_if(s.data.templates, [&](const Template& t) { return t.id == id; });
  if (n == 0) return core::err("Template not found: " + id);
  if (auto r = saved(std::move(lk)); !r) return r;
  (void)sync::tombstone_record(id, "Templates");
  return {};
}

core::Result<nlohmann::ordered_json> cmd_get_all_templates() {
  auto list = templates_snapshot();
  if (!list) return core::err(list.error());
  auto out = nlohmann::ordered_json::array();
  for (const auto& t : *list) out.push_back(template_to_value(t));
  return out;
}

core::Result<nlohmann::ordered_json> cmd_get_template(const std::string& id) {
  auto list = templates_snapshot();
  if (!list) return core::err(list.error());
  for (const auto& t : *list)
    if (t.id == id) return template_to_value(t);
  return nlohmann::ordered_json(nullptr);
}

core::Result<nlohmann::ordered_json> cmd_create_template(const TemplateCreate& req) {
  auto t = template_create(req);
  if (!t) return core::err(t.error());
  return template_to_value(*t);
}

core::Result<nlohmann::ordered_json> cmd_update_template(const std::string& id, const TemplateUpdate& req) {
  auto t = template_update(id, req);
  if (!t) return core::err(t.error());
  return template_to_value(*t);
}

}  // namespace quillon::templates
