// The bodies of the snippet and folder commands: each calls one store
// operation and answers its result as JSON (records with their members in the
// file's order). The command table reads the arguments and applies the
// sign-in gate; `stash_snippet` applies the gate in its body. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/result.h"
#include "snippets/snippet_records.h"

namespace quillon::snippets {

// The whole list, written straight into the reply's text.
core::Result<core::JsonText> cmd_get_all_snippets();
core::Result<nlohmann::ordered_json> cmd_get_snippet(const std::string& id);
core::Result<nlohmann::ordered_json> cmd_create_snippet(const SnippetCreate& req);
core::Result<nlohmann::ordered_json> cmd_stash_snippet(const std::string& content, const std::optional<std::string>& name,
                                                       const std::optional<bool>& rich);
core::Result<nlohmann::ordered_json> cmd_update_snippet(const std::string& id, const SnippetUpdate& req);
core::Result<core::JsonText> cmd_get_snippet_folders();
core::Result<nlohmann::ordered_json> cmd_create_snippet_folder(const SnippetFolderCreate& req);
core::Result<nlohmann::ordered_json> cmd_update_snippet_folder(const std::string& id, const SnippetFolderUpdate& req);
// The snippet pickers' list: {id, name, abbreviation} of every snippet that
// is not disabled, in stored order.
core::Result<nlohmann::ordered_json> cmd_get_snippets_for_picker();
// The data folder's path; "Failed to get storage directory path" when it is
// not valid UTF-8.
core::Result<std::string> cmd_get_storage_directory();

}  // namespace quillon::snippets
