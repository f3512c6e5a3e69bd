// The argument records of the snippet and folder commands, read from the
// front end's JSON (value form): keys camelCase and case-sensitive, unknown
// keys ignored, a repeated key or a wrong type rejects the whole argument.
// An optional text accepts null as absent, except the three-state keys
// (`Patch`): absent keeps the stored value, null clears it, a text sets it.
// A record may also be an array of all its values in the order of the
// struct ("invalid length N, expected struct X with M elements" when values
// are missing; N the number given); a reorder item's `kind` is "snippet" or
// "folder". Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json_read.h"
#include "snippets/snippet_data.h"

namespace quillon::snippets {

// Absent (nullopt), clear (a present empty optional), or set.
using Patch = std::optional<std::optional<std::string>>;

struct SnippetCreate {
  std::string name;
  std::string abbreviation;
  std::vector<std::string> aliases;
  std::optional<std::string> title;
  std::string content;
  std::vector<std::string> tags;
  std::optional<std::string> folderId;
  bool isRichText = false;
};

// "title" is three-state too: an update that leaves it out keeps the stored
// title (an explicit null clears it), so that a partial update such as
// disabling a snippet never wipes its title.
struct SnippetUpdate {
  std::optional<std::string> name;
  std::optional<std::string> abbreviation;
  std::optional<std::vector<std::string>> aliases;
  Patch title;
  std::optional<std::string> content;
  std::optional<std::vector<std::string>> tags;
  Patch folderId;
  std::optional<bool> disabled;
  std::optional<bool> isRichText;
};

struct SnippetFolderCreate {
  std::string name;
  std::optional<std::string> parentId;
  std::optional<std::string> color;
};

struct SnippetFolderUpdate {
  std::optional<std::string> name;
  Patch parentId;
  Patch color;
  std::optional<int32_t> sortOrder;
};

struct ReorderItem {
  enum class Kind : uint8_t { Snippet, Folder };
  Kind kind = Kind::Snippet;
  std::string id;
};

core::JsonResult<SnippetCreate> snippet_create_from_json(const core::JsonValue& v);
core::JsonResult<SnippetUpdate> snippet_update_from_json(const core::JsonValue& v);
core::JsonResult<SnippetFolderCreate> snippet_folder_create_from_json(const core::JsonValue& v);
core::JsonResult<SnippetFolderUpdate> snippet_folder_update_from_json(const core::JsonValue& v);
core::JsonResult<ReorderItem> reorder_item_from_json(const core::JsonValue& v);
core::JsonResult<std::vector<ReorderItem>> reorder_items_from_json(const core::JsonValue& v);
// A list of stored snippet records (the undo of a deletion).
core::JsonResult<std::vector<Snippet>> snippet_list_from_json(const core::JsonValue& v);

}  // namespace quillon::snippets
