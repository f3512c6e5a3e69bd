// The records of genius_snippets.json: `GeniusSnippetData` (the file's root)
// and `GeniusSnippet`; folders are the snippet store's `SnippetFolder`.
//
// File format (one JSON object, pretty-printed, two-space indent, no final
// line break):
//   {"snippets": [GeniusSnippet...], "folders": [SnippetFolder...]?,
//    "ownerId": "..."?}
// "folders" is written only when not empty, "ownerId" only when present.
// GeniusSnippet keys in written order: id, abbreviation, title (only when
// present), template, tags, folderId (only when present), createdAt,
// updatedAt, useCount (u32), disabled (default false), sortOrder (i32,
// default 0). On reading, key order does not matter, unknown keys are
// skipped, null reads as none for the optional texts, and a repeated key, a
// wrong type or a missing required key makes the whole file unreadable; each
// record may also be the array of its values in written order. Timestamps
// are kept as text. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/result.h"
#include "snippets/snippet_data.h"

namespace quillon::genius {

using snippets::SnippetFolder;

struct GeniusSnippet {
  std::string id;
  std::string abbreviation;  // the trigger; may be empty when a title is set
  std::optional<std::string> title;
  std::string template_text;  // "template": the form in the template grammar
  std::vector<std::string> tags;
  std::optional<std::string> folderId;  // none: top level
  std::string createdAt;
  std::string updatedAt;
  uint32_t useCount = 0;
  bool disabled = false;
  int32_t sortOrder = 0;
  bool operator==(const GeniusSnippet&) const = default;
};

struct GeniusSnippetData {
  std::vector<GeniusSnippet> snippets;
  std::vector<SnippetFolder> folders;
  std::optional<std::string> ownerId;
};

core::JsonResult<GeniusSnippet> genius_snippet_from_json(const core::JsonValue& v, core::JsonForm form);
// The file's text (also a downloaded copy); errors end with " at line L column C".
core::Result<GeniusSnippetData> genius_data_from_json_str(std::string_view text);
core::Result<GeniusSnippetData> genius_data_from_json_bytes(std::string_view bytes);
// The file text (pretty, no final line break).
std::string genius_data_to_pretty_json(const GeniusSnippetData& d);

// A record for command replies and events, members in written order.
nlohmann::ordered_json genius_snippet_to_value(const GeniusSnippet& s);
// A list of stored records (the undo of a deletion), read in the value form.
core::JsonResult<std::vector<GeniusSnippet>> genius_list_from_json(const core::JsonValue& v);

}  // namespace quillon::genius
