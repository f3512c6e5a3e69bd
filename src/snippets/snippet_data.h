// The records of snippets.json: `SnippetData` (the file's root), `Snippet`
// and `SnippetFolder` (also the folder record of the genius snippet store).
//
// File format (one JSON object, pretty-printed, two-space indent, no final
// line break):
//   {"snippets": [Snippet...], "settings": Settings, "folders": [...]?,
//    "ownerId": "..."?}
// "folders" is written only when not empty, "ownerId" only when present.
// Snippet keys in written order: id, name, abbreviation, aliases (only when
// not empty), title (only when present), content, tags, folderId (only when
// present), createdAt, updatedAt, useCount (u32), disabled, isRichText,
// sortOrder (i32). Folder keys: id, name, parentId?, color?, sortOrder,
// createdAt, updatedAt. On reading, key order does not matter, unknown keys
// are skipped, a repeated key, a wrong type or a missing required key makes
// the whole file unreadable; null reads as none for the optional texts; each
// record may also be an array of its values in written order. Timestamps are
// kept as text, never reformatted. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/json_sink.h"
#include "core/result.h"
#include "settings/settings.h"
#include "snippets/snippet.h"

namespace quillon::snippets {

struct SnippetData {
  std::vector<Snippet> snippets;
  settings::Settings settings;
  std::vector<SnippetFolder> folders;
  std::optional<std::string> ownerId;
};

// The empty store: no snippets, no folders, no owner, default settings.
SnippetData snippet_data_default();

core::JsonResult<Snippet> snippet_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<SnippetFolder> snippet_folder_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<SnippetData> snippet_data_from_json(const core::JsonValue& v, core::JsonForm form);
// The whole text of snippets.json; errors end with " at line L column C".
core::Result<SnippetData> snippet_data_from_text(std::string_view text);

void write_snippet(core::JsonSink& out, const Snippet& s);
void write_snippet_folder(core::JsonSink& out, const SnippetFolder& f);
// The root object as the file holds it.
void write_snippet_data(core::JsonSink& out, const SnippetData& d);
// The file text (pretty, no final line break).
std::string snippet_data_to_text(const SnippetData& d);

// Values for command replies, members in written order.
nlohmann::ordered_json snippet_to_value(const Snippet& s);
nlohmann::ordered_json snippet_folder_to_value(const SnippetFolder& f);
// The compact reply text of a list: the records in the object form, the same
// text as dumping the array of their values above.
std::string snippets_reply_text(const std::vector<Snippet>& list);
std::string snippet_folders_reply_text(const std::vector<SnippetFolder>& list);

}  // namespace quillon::snippets
