// The snippet and folder records of snippets.json, alone, so that the hot
// paths that read the store's published list (the expansion check, the
// completion matcher) hold these records without the JSON forms of
// snippet_data.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/compact_text.h"

namespace quillon::snippets {

// Its texts are CompactTexts: a list of 10,000 snippets is held for as long
// as the program runs, and std::string would take twice the room in the
// record for the same texts.
struct Snippet {
  core::CompactText id;
  core::CompactText name;
  core::CompactText abbreviation;  // the main trigger; may be empty
  std::vector<std::string> aliases;
  std::optional<core::CompactText> title;
  core::CompactText content;  // plain text, or HTML when isRichText
  std::vector<std::string> tags;
  std::optional<core::CompactText> folderId;  // none: top level
  core::CompactText createdAt;
  core::CompactText updatedAt;
  uint32_t useCount = 0;
  bool disabled = false;
  bool isRichText = false;
  int32_t sortOrder = 0;
  bool operator==(const Snippet&) const = default;
};
// A growing list moves its records rather than copying them (and views of a
// moved record's longer texts stay valid).
static_assert(std::is_nothrow_move_constructible_v<Snippet>);

struct SnippetFolder {
  std::string id;
  std::string name;
  std::optional<std::string> parentId;
  std::optional<std::string> color;
  int32_t sortOrder = 0;
  std::string createdAt;
  std::string updatedAt;
  bool operator==(const SnippetFolder&) const = default;
};

}  // namespace quillon::snippets
