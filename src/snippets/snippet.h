// The snippet and folder records of snippets.json, alone, so that the hot
// paths that read the store's published list (the expansion check, the
// completion matcher) hold these records without the JSON forms of
// snippet_data.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::snippets {

struct Snippet {
  std::string id;
  std::string name;
  std::string abbreviation;  // the main trigger; may be empty
  std::vector<std::string> aliases;
  std::optional<std::string> title;
  std::string content;  // plain text, or HTML when isRichText
  std::vector<std::string> tags;
  std::optional<std::string> folderId;  // none: top level
  std::string createdAt;
  std::string updatedAt;
  uint32_t useCount = 0;
  bool disabled = false;
  bool isRichText = false;
  int32_t sortOrder = 0;
  bool operator==(const Snippet&) const = default;
};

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
