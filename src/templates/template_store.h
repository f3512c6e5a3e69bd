// The template store: templates.json as a JSON file store
// (app/json_file_store.h tells how it loads, sets an unreadable file aside,
// publishes and saves), holding one TemplateData, per user. Legacy "content"
// records are migrated into clipboardData at load and the file rewritten
// once. Every change is saved whole, stamped with the signed-in user's id,
// and a pending sync change is recorded after a successful write. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/json_file_store.h"
#include "core/result.h"
#include "templates/template_data.h"

namespace quillon::templates {

using TemplateStore = app::JsonFileStore<TemplateData>;
TemplateStore& template_store();

std::filesystem::path templates_path();
core::Result<TemplateData> templates_load();
void templates_store_init();
// Forgets the store's value so the next call loads again (sign-out, user
// switch, tests).
void templates_store_reset();
// Replaces the store's value with the file's; on an error keeps it.
core::Status templates_reload();

// Changes whenever the store's value may have changed (a cache key).
uint64_t templates_revision();
core::Result<std::vector<Template>> templates_snapshot();
// The templates whose `disabled` is false (the expansion check's copy).
core::Result<std::vector<Template>> enabled_templates_snapshot();
core::Status template_use_count_increment(const std::string& id);

core::Result<Template> template_create(const TemplateCreate& req);
core::Result<Template> template_update(const std::string& id, const TemplateUpdate& req);
core::Status template_delete(const std::string& id);
// Merges received records under the store's lock, and saves: an unknown id
// is appended (in the received order), a known id takes the received record
// only when its `updatedAt` is greater (byte by byte). Answers the number
// appended (the store is saved even when it is 0).
core::Result<size_t> templates_merge_received(const std::vector<Template>& incoming);

// Command bodies.
core::Result<nlohmann::ordered_json> cmd_get_all_templates();
core::Result<nlohmann::ordered_json> cmd_get_template(const std::string& id);
core::Result<nlohmann::ordered_json> cmd_create_template(const TemplateCreate& req);
core::Result<nlohmann::ordered_json> cmd_update_template(const std::string& id, const TemplateUpdate& req);

}  // namespace quillon::templates
