#include "snippets/snippet_commands.h"

#include "app/data_folder.h"
#include "auth/auth_session.h"
#include "core/utf8.h"
#include "snippets/snippet_data.h"
#include "snippets/snippet_edit.h"
#include "snippets/snippet_stash.h"
#include "snippets/snippet_store.h"

namespace quillon::snippets {

namespace {

using OJson = nlohmann::ordered_json;

core::Result<OJson> one(core::Result<Snippet> r) {
  if (!r) return core::err(r.error());
  return snippet_to_value(*r);
}

core::Result<OJson> one_folder(core::Result<SnippetFolder> r) {
  if (!r) return core::err(r.error());
  return snippet_folder_to_value(*r);
}

}  // namespace

core::Result<core::JsonText> cmd_get_all_snippets() {
  // Written from the shared list itself: no copy of the records, no value
  // in between.
  return core::JsonText{snippets_reply_text(*snippets_shared())};
}

core::Result<OJson> cmd_get_snippet(const std::string& id) {
  auto s = snippet_by_id(id);
  if (!s) return core::err(s.error());
  if (!*s) return OJson(nullptr);
  return snippet_to_value(**s);
}

core::Result<OJson> cmd_create_snippet(const SnippetCreate& req) { return one(snippet_create(req)); }

core::Result<OJson> cmd_stash_snippet(const std::string& content, const std::optional<std::string>& name,
                                      const std::optional<bool>& rich) {
  return one(stash_snippet_command(content, name, rich));
}

core::Result<OJson> cmd_update_snippet(const std::string& id, const SnippetUpdate& req) {
  return one(snippet_update(id, req));
}

core::Result<core::JsonText> cmd_get_snippet_folders() {
  return core::JsonText{snippet_folders_reply_text(snippet_store().snapshot()->folders)};
}

core::Result<OJson> cmd_create_snippet_folder(const SnippetFolderCreate& req) {
  return one_folder(snippet_folder_create(req));
}

core::Result<OJson> cmd_update_snippet_folder(const std::string& id, const SnippetFolderUpdate& req) {
  return one_folder(snippet_folder_update(id, req));
}

core::Result<OJson> cmd_get_snippets_for_picker() {
  auto list = snippets_snapshot();
  if (!list) return core::err("Lock error: " + list.error());
  OJson out = OJson::array();
  for (const auto& s : *list) {
    if (s.disabled) continue;
    OJson entry;
    entry["id"] = s.id;
    entry["name"] = s.name;
    entry["abbreviation"] = s.abbreviation;
    out.push_back(std::move(entry));
  }
  return out;
}

core::Result<std::string> cmd_get_storage_directory() {
  std::string path = app::app_data_dir().string();
  if (!core::utf8_valid(path)) return core::err("Failed to get storage directory path");
  return path;
}

}  // namespace quillon::snippets
