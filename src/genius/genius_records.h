// The argument records of the genius snippet commands, read from the front
// end's JSON (value form) by the rules of the snippet argument records
// (snippets/snippet_records.h): unknown keys ignored, a repeated key or a
// wrong type refuses the argument, an array must give every field.
//
// In an update, "title" and "folderId" are three-state: absent keeps the
// stored value, null clears it, a text sets it; so a partial update such as
// the popup's disable never wipes the title. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json_read.h"
#include "snippets/snippet_records.h"

namespace quillon::genius {

using snippets::Patch;

struct GeniusSnippetCreate {
  std::string abbreviation;
  std::optional<std::string> title;
  std::string template_text;  // "template"
  std::vector<std::string> tags;
  std::optional<std::string> folderId;
};

struct GeniusSnippetUpdate {
  std::optional<std::string> abbreviation;
  Patch title;
  std::optional<std::string> template_text;
  std::optional<std::vector<std::string>> tags;
  Patch folderId;
  std::optional<bool> disabled;
};

core::JsonResult<GeniusSnippetCreate> genius_create_from_json(const core::JsonValue& v);
core::JsonResult<GeniusSnippetUpdate> genius_update_from_json(const core::JsonValue& v);

}  // namespace quillon::genius
