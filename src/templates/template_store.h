// The template store: one process-wide TemplateData, loaded from
// templates.json on first use (legacy "content" records migrated into
// clipboardData and the file rewritten once), changed under its lock and
// saved whole after every change: the copy is taken under the lock and
// written under a separate save lock, stamped with the signed-in user's id,
// and a pending sync change is recorded after a successful write. A file that
// exists but cannot be read is set aside ("templates.json.invalid-<time>")
// when the store first loads; should that fail, saves are refused rather than
// replace it. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "templates/template_data.h"

namespace quillon::templates {

std::filesystem::path templates_path();
core::Result<TemplateData> templates_load();
void templates_store_init();
// Drops the store so the next call loads again (tests).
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

// Command bodies.
core::Result<nlohmann::ordered_json> cmd_get_all_templates();
core::Result<nlohmann::ordered_json> cmd_get_template(const std::string& id);
core::Result<nlohmann::ordered_json> cmd_create_template(const TemplateCreate& req);
core::Result<nlohmann::ordered_json> cmd_update_template(const std::string& id, const TemplateUpdate& req);

}  // namespace quillon::templates
