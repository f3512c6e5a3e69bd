// The bodies of the library's paper, tag and folder commands. The command
// table names their arguments and applies the sign-in gate first; each body
// answers its result as JSON text in the records' own key order, or the
// error text of the operation it calls. Run on the thread that delivers the
// call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"
#include "references/storage/update_records.h"

namespace quillon::references {

core::Result<core::JsonText> cmd_references_list();
// The paper, or null when no paper has the id.
core::Result<core::JsonText> cmd_references_get(const std::string& id);
// `limit` absent: 50.
core::Result<core::JsonText> cmd_references_search(const std::string& query, bool full_text,
                                                   const std::optional<uint64_t>& limit);
core::Result<core::JsonText> cmd_references_update(const std::string& id, const PaperUpdate& update);
// Deletes the paper, then its stored PDF and thumbnail when its file path
// names a stored PDF (a file removal that fails is ignored).
core::Status cmd_references_delete(const std::string& id);
core::Result<std::vector<std::string>> cmd_references_tags();
// Hands the paper's PDF to the system's opener: "Paper not found: <id>",
// "No PDF file associated with this paper" or "Open PDF: <error>".
core::Status cmd_references_open_pdf(const std::string& id);

core::Result<core::JsonText> cmd_references_folder_list();
core::Result<core::JsonText> cmd_references_folder_create(const ReferenceFolderCreate& folder);
core::Result<core::JsonText> cmd_references_folder_update(const std::string& id, const ReferenceFolderUpdate& folder);
core::Status cmd_references_folder_delete(const std::string& id);

}  // namespace quillon::references
