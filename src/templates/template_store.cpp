#include "templates/template_store.h"

#include <unordered_map>
#include <utility>

#include "app/data_folder.h"
#include "clipboard/html_to_text.h"
#include "core/input_text.h"
#include "sync/item_list_store.h"

namespace quillon::templates {

namespace {

// Legacy records kept their HTML in "content": it moves into clipboardData.
bool migrate_content(TemplateData& data) {
  bool changed = false;
  for (auto& t : data.templates) {
    if (!t.content || !clipboard_data_is_empty(t.clipboardData)) continue;
    if (!t.content->empty()) {
      t.clipboardData.p = clipboard::html_to_plain_text(*t.content);
      t.clipboardData.h = *t.content;
    }
    t.content.reset();
    changed = true;
  }
  return changed;
}

sync::ItemListStore<TemplateData, Template>& list_store() {
  static auto* s = new sync::ItemListStore<TemplateData, Template>({
      .file_name = "templates.json",
      .log_target = "templates",
      .kind = sync::SyncFileType::Templates,
      .tombstone_kind = "Templates",
      .items = &TemplateData::templates,
      .not_found = "Template not found: ",
      .parse = [](std::string_view text) { return template_data_from_text(text); },
      .serialize = [](const TemplateData& d) { return template_data_serialize(d); },
      .repair = migrate_content,
  });
  return *s;
}

TemplateStore& store() { return list_store().file_store(); }

}  // namespace

TemplateStore& template_store() { return store(); }

std::filesystem::path templates_path() {
  (void)app::ensure_app_data_dir();
  return store().path();
}

core::Result<TemplateData> templates_load() { return store().load_file(); }

void templates_store_init() { (void)store().snapshot(); }

uint64_t templates_revision() { return store().generation(); }

void templates_store_reset() { store().reset(); }

core::Status templates_reload() {
  if (auto r = store().reload(); !r) return core::err("Failed to reload data: " + r.error());
  return {};
}

core::Result<std::vector<Template>> templates_snapshot() { return store().snapshot()->templates; }

core::Result<std::vector<Template>> enabled_templates_snapshot() {
  auto snap = store().snapshot();
  std::vector<Template> out;
  for (const auto& t : snap->templates)
    if (!t.disabled) out.push_back(t);
  return out;
}

core::Status template_use_count_increment(const std::string& id) {
  auto w = store().write();
  for (auto& t : w->templates) {
    if (t.id != id) continue;
    t.useCount += 1;  // wraps at 2^32
    return list_store().save(std::move(w));
  }
  return {};
}

namespace {

// A template's name, abbreviation and tags pass the one length check before
// the store changes.
core::Status names_check(const std::string* name, const std::string* abbreviation,
                         const std::vector<std::string>* tags) {
  for (auto [what, text] : {std::pair{"name", name}, std::pair{"abbreviation", abbreviation}})
    if (text)
      if (auto st = core::check_name_length(what, *text); !st) return st;
  if (tags)
    for (const auto& t : *tags)
      if (auto st = core::check_name_length("tag", t); !st) return st;
  return {};
}

}  // namespace

core::Result<Template> template_create(const TemplateCreate& req) {
  if (auto st = names_check(&req.name, &req.abbreviation, &req.tags); !st) return core::err(st.error());
  return list_store().create([&](Template& t) {
    t.name = req.name;
    t.abbreviation = req.abbreviation;
    t.tags = req.tags;
    t.clipboardData = req.clipboardData;
    t.clipboardData.raw_items.reset();
  });
}

core::Result<size_t> templates_merge_received(const std::vector<Template>& incoming) {
  auto w = store().write();
  std::unordered_map<std::string, size_t> at;
  for (size_t i = 0; i < w->templates.size(); ++i) at.emplace(w->templates[i].id, i);
  size_t added = 0;
  for (const auto& t : incoming) {
    auto [it, fresh] = at.emplace(t.id, w->templates.size());
    if (fresh) {
      w->templates.push_back(t);
      ++added;
    } else if (t.updatedAt > w->templates[it->second].updatedAt) {
      w->templates[it->second] = t;
    }
  }
  if (auto r = list_store().save(std::move(w)); !r) return core::err(r.error());
  return added;
}

core::Result<Template> template_update(const std::string& id, const TemplateUpdate& req) {
  if (auto st = names_check(req.name ? &*req.name : nullptr, req.abbreviation ? &*req.abbreviation : nullptr,
                            req.tags ? &*req.tags : nullptr);
      !st)
    return core::err(st.error());
  return list_store().update(id, [&](Template& t) {
    if (req.name) t.name = *req.name;
    if (req.abbreviation) t.abbreviation = *req.abbreviation;
    if (req.tags) t.tags = *req.tags;
    if (req.disabled) t.disabled = *req.disabled;
    if (req.clipboardData) {
      t.clipboardData = *req.clipboardData;
      t.clipboardData.raw_items.reset();
      t.content.reset();
    }
  });
}

core::Status template_delete(const std::string& id) { return list_store().remove(id); }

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
