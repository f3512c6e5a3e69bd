#include "snippets/snippet_records.h"

namespace quillon::snippets {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

constexpr JsonForm kForm = JsonForm::Value;

// A text or null that means "absent".
JsonStatus store_opt_text(std::optional<std::string>& out, const JsonValue& f) {
  return core::json_store(out, core::json_opt_string(f));
}

// Three-state: present null clears, a text sets.
JsonStatus store_patch(Patch& out, const JsonValue& f) {
  auto r = core::json_opt_string(f);
  if (!r) return std::move(r).take_error();
  out = std::move(*r);
  return {};
}

}  // namespace

JsonResult<SnippetCreate> snippet_create_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"name", "abbreviation", "aliases",  "title",
                                                 "content", "tags",      "folderId", "isRichText"};
  static const core::JsonRecordShape kShape{"struct SnippetCreate", kFields, 0b0011'0011};
  SnippetCreate out;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(out.name, core::json_string(f));
      case 1: return core::json_store(out.abbreviation, core::json_string(f));
      case 2: return core::json_store(out.aliases, core::json_string_list(f, kForm));
      case 3: return store_opt_text(out.title, f);
      case 4: return core::json_store(out.content, core::json_string(f));
      case 5: return core::json_store(out.tags, core::json_string_list(f, kForm));
      case 6: return store_opt_text(out.folderId, f);
      default: return core::json_store(out.isRichText, core::json_bool(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<SnippetUpdate> snippet_update_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"name", "abbreviation", "aliases",  "title",   "content",
                                                 "tags", "folderId",     "disabled", "isRichText"};
  static const core::JsonRecordShape kShape{"struct SnippetUpdate", kFields, 0};
  SnippetUpdate out;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store_opt(out.name, core::json_string(f));
      case 1: return core::json_store_opt(out.abbreviation, core::json_string(f));
      case 2: return core::json_store_opt(out.aliases, core::json_string_list(f, kForm));
      case 3: return store_patch(out.title, f);
      case 4: return core::json_store_opt(out.content, core::json_string(f));
      case 5: return core::json_store_opt(out.tags, core::json_string_list(f, kForm));
      case 6: return store_patch(out.folderId, f);
      case 7: return core::json_store_opt(out.disabled, core::json_bool(f));
      default: return core::json_store_opt(out.isRichText, core::json_bool(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<SnippetFolderCreate> snippet_folder_create_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"name", "parentId", "color"};
  static const core::JsonRecordShape kShape{"struct SnippetFolderCreate", kFields, 0b001};
  SnippetFolderCreate out;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(out.name, core::json_string(f));
      case 1: return store_opt_text(out.parentId, f);
      default: return store_opt_text(out.color, f);
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<SnippetFolderUpdate> snippet_folder_update_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"name", "parentId", "color", "sortOrder"};
  static const core::JsonRecordShape kShape{"struct SnippetFolderUpdate", kFields, 0};
  SnippetFolderUpdate out;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store_opt(out.name, core::json_string(f));
      case 1: return store_patch(out.parentId, f);
      case 2: return store_patch(out.color, f);
      default: return core::json_store_opt(out.sortOrder, core::json_i32(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<ReorderItem> reorder_item_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"kind", "id"};
  static const core::JsonRecordShape kShape{"struct ReorderItem", kFields, 0b11};
  static constexpr std::string_view kKinds[] = {"snippet", "folder"};
  ReorderItem out;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    if (i == 1) return core::json_store(out.id, core::json_string(f));
    if (!f.is_string()) return core::json_invalid_type(f, "variant identifier");
    if (f.text == "snippet") out.kind = ReorderItem::Kind::Snippet;
    else if (f.text == "folder") out.kind = ReorderItem::Kind::Folder;
    else return core::json_unknown_variant(f.text, kKinds, core::json_judged_index(f));
    return {};
  });
  if (!s) return std::move(s).take_error();
  return out;
}

namespace {
template <class T, class F>
JsonResult<std::vector<T>> read_list(const JsonValue& v, F read_one) {
  std::vector<T> out;
  auto s = core::json_each_item(v, kForm, [&](const JsonValue& item) -> JsonStatus {
    auto r = read_one(item);
    if (!r) return std::move(r).take_error();
    out.push_back(std::move(r).value());
    return {};
  });
  if (!s) return std::move(s).take_error();
  return out;
}
}  // namespace

JsonResult<std::vector<ReorderItem>> reorder_items_from_json(const JsonValue& v) {
  return read_list<ReorderItem>(v, reorder_item_from_json);
}

JsonResult<std::vector<Snippet>> snippet_list_from_json(const JsonValue& v) {
  return read_list<Snippet>(v, [](const JsonValue& x) { return snippet_from_json(x, kForm); });
}

}  // namespace quillon::snippets
