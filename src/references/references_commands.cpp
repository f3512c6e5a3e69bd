#include "references/references_commands.h"

#include "core/env.h"
#include "core/input_text.h"
#include "platform/macos/open_with_system.h"
#include "references/storage/folders.h"
#include "references/storage/paper_json.h"
#include "references/storage/papers.h"
#include "references/storage/search.h"
#include "references/storage/storage_dir.h"

namespace quillon::references {

namespace {

// The stored PDF and its thumbnail, when the path names a stored PDF.
void remove_stored_files(const std::string& file_path) {
  auto digest = stored_pdf_digest(file_path);
  if (!digest) return;
  if (auto thumb = references_thumbnail_path(*digest)) (void)core::env().remove_file(*thumb);
  (void)core::env().remove_file(file_path);
}

}  // namespace

core::Result<core::JsonText> cmd_references_list() {
  auto papers = papers_list_all();
  if (!papers) return std::move(papers).take_error();
  return core::JsonText{papers_json_text(*papers)};
}

core::Result<core::JsonText> cmd_references_get(const std::string& id) {
  auto paper = papers_get_by_id(id);
  if (!paper) return std::move(paper).take_error();
  if (!*paper) return core::JsonText{"null"};
  return core::JsonText{paper_json_text(**paper)};
}

core::Result<core::JsonText> cmd_references_search(const std::string& query, bool full_text,
                                                   const std::optional<uint64_t>& limit) {
  auto hits = papers_search(query, full_text, limit.value_or(kDefaultSearchLimit));
  if (!hits) return std::move(hits).take_error();
  return core::JsonText{search_hits_json_text(*hits)};
}

core::Result<core::JsonText> cmd_references_update(const std::string& id, const PaperUpdate& update) {
  auto paper = papers_update_fields(id, update);
  if (!paper) return std::move(paper).take_error();
  return core::JsonText{paper_json_text(*paper)};
}

core::Status cmd_references_delete(const std::string& id) {
  auto file = papers_delete(id);
  if (!file) return std::move(file).take_error();
  if (*file) remove_stored_files(**file);
  return {};
}

core::Result<std::vector<std::string>> cmd_references_tags() { return tags_list_all(); }

core::Status cmd_references_open_pdf(const std::string& id) {
  auto paper = papers_get_by_id(id);
  if (!paper) return std::move(paper).take_error();
  if (!*paper) return core::err("Paper not found: " + id);
  if (!(*paper)->filePath) return core::err("No PDF file associated with this paper");
  // A paper synced from another device names a file on that device; the
  // opener would be handed a path to nothing and say nothing.
  if (!core::env().exists(*(*paper)->filePath)) return core::err("PDF file missing: " + *(*paper)->filePath);
  if (auto st = platform::macos::open_with_system(*(*paper)->filePath); !st) return core::err("Open PDF: " + st.error());
  return {};
}

core::Result<core::JsonText> cmd_references_folder_list() {
  auto folders = reference_folders_list();
  if (!folders) return std::move(folders).take_error();
  return core::JsonText{folders_json_text(*folders)};
}

core::Result<core::JsonText> cmd_references_folder_create(const ReferenceFolderCreate& folder) {
  if (auto st = core::check_name_length("name", folder.name); !st) return core::err(st.error());
  auto f = reference_folders_create(folder);
  if (!f) return std::move(f).take_error();
  return core::JsonText{folder_json_text(*f)};
}

core::Result<core::JsonText> cmd_references_folder_update(const std::string& id, const ReferenceFolderUpdate& folder) {
  if (folder.name)
    if (auto st = core::check_name_length("name", *folder.name); !st) return core::err(st.error());
  auto f = reference_folders_update(id, folder);
  if (!f) return std::move(f).take_error();
  return core::JsonText{folder_json_text(*f)};
}

core::Status cmd_references_folder_delete(const std::string& id) { return reference_folders_delete(id); }

}  // namespace quillon::references
