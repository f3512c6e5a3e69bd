// The argument records of the paper and folder commands, read from a command
// payload (the value form; array form in the listed field order accepted).
//
// A field written `std::optional<std::optional<T>>` has three states: absent
// (the column stays), an empty inner value (JSON null: the column is cleared)
// or a value. Only the optional columns clear this way: a paper's journal,
// year, volume, issue, pages, doi, abstract and folder, a folder's parent and
// colour. For every other field null counts as absent.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_read.h"
#include "references/storage/paper.h"

namespace quillon::references {

template <class T>
using Nullable = std::optional<std::optional<T>>;

struct PaperUpdate {
  std::optional<std::string> title;
  // Each author a record {given, family, orcid} or a name text.
  std::optional<std::vector<Author>> authors;
  Nullable<std::string> journal;
  // A year: a non-negative integer that fits a signed 32-bit column.
  Nullable<int32_t> year;
  Nullable<std::string> volume;
  Nullable<std::string> issue;
  Nullable<std::string> pages;
  Nullable<std::string> doi;
  Nullable<std::string> abstract;
  std::optional<std::vector<std::string>> tags;
  Nullable<std::string> folderId;
  std::optional<PaperKind> kind;
};

struct ReferenceFolderCreate {
  std::string name;
  std::optional<std::string> parentId;
  std::optional<std::string> color;
};

struct ReferenceFolderUpdate {
  std::optional<std::string> name;
  Nullable<std::string> parentId;
  Nullable<std::string> color;
  std::optional<int32_t> sortOrder;
};

core::JsonResult<PaperUpdate> paper_update_from_json(const core::JsonValue& v);
core::JsonResult<ReferenceFolderCreate> reference_folder_create_from_json(const core::JsonValue& v);
core::JsonResult<ReferenceFolderUpdate> reference_folder_update_from_json(const core::JsonValue& v);

// An author given as a name text: the last word is the family name, the
// words before it the given names ("Jane Q. Smith" -> Jane Q. / Smith).
Author author_from_name(std::string_view name);

}  // namespace quillon::references
