#include "snippets/snippet_data.h"

#include "core/json_value_builder.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "settings/settings_read.h"
#include "settings/settings_write.h"

namespace quillon::snippets {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

JsonStatus store_i32(int32_t& out, JsonResult<int32_t> r) { return core::json_store(out, std::move(r)); }

template <class T, class F>
JsonResult<std::vector<T>> read_list(const JsonValue& v, JsonForm form, F read_one) {
  std::vector<T> out;
  auto s = core::json_each_item(v, form, [&](const JsonValue& item) -> JsonStatus {
    auto r = read_one(item, form);
    if (!r) return std::move(r).take_error();
    out.push_back(std::move(r).value());
    return {};
  });
  if (!s) return std::move(s).take_error();
  return out;
}

void write_list(core::JsonSink& out, const std::vector<std::string>& list) {
  out.begin_array();
  for (const auto& s : list) out.string(s);
  out.end_array();
}

}  // namespace

SnippetData snippet_data_default() {
  SnippetData d;
  d.settings = settings::settings_default();
  return d;
}

JsonResult<Snippet> snippet_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"id",        "name",      "abbreviation", "aliases",  "title",
                                                 "content",   "tags",      "folderId",     "createdAt", "updatedAt",
                                                 "useCount",  "disabled",  "isRichText",   "sortOrder"};
  // Required: id, name, abbreviation, content, tags, createdAt, updatedAt, useCount.
  static const core::JsonRecordShape kShape{"struct Snippet", kFields, 0b00'0111'0110'0111};
  Snippet out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(out.id, core::json_string(f));
      case 1: return core::json_store(out.name, core::json_string(f));
      case 2: return core::json_store(out.abbreviation, core::json_string(f));
      case 3: return core::json_store(out.aliases, core::json_string_list(f, form));
      case 4: return core::json_store(out.title, core::json_opt_string(f));
      case 5: return core::json_store(out.content, core::json_string(f));
      case 6: return core::json_store(out.tags, core::json_string_list(f, form));
      case 7: return core::json_store(out.folderId, core::json_opt_string(f));
      case 8: return core::json_store(out.createdAt, core::json_string(f));
      case 9: return core::json_store(out.updatedAt, core::json_string(f));
      case 10: return core::json_store(out.useCount, core::json_u32(f));
      case 11: return core::json_store(out.disabled, core::json_bool(f));
      case 12: return core::json_store(out.isRichText, core::json_bool(f));
      default: return store_i32(out.sortOrder, core::json_i32(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<SnippetFolder> snippet_folder_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"id",        "name",      "parentId", "color",
                                                 "sortOrder", "createdAt", "updatedAt"};
  static const core::JsonRecordShape kShape{"struct SnippetFolder", kFields, 0b110'0011};
  SnippetFolder out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(out.id, core::json_string(f));
      case 1: return core::json_store(out.name, core::json_string(f));
      case 2: return core::json_store(out.parentId, core::json_opt_string(f));
      case 3: return core::json_store(out.color, core::json_opt_string(f));
      case 4: return store_i32(out.sortOrder, core::json_i32(f));
      case 5: return core::json_store(out.createdAt, core::json_string(f));
      default: return core::json_store(out.updatedAt, core::json_string(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<SnippetData> snippet_data_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"snippets", "settings", "folders", "ownerId"};
  static const core::JsonRecordShape kShape{"struct SnippetData", kFields, 0b0011};
  SnippetData out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(out.snippets, read_list<Snippet>(f, form, snippet_from_json));
      case 1: return core::json_store(out.settings, settings::settings_from_json_node(f, form));
      case 2: return core::json_store(out.folders, read_list<SnippetFolder>(f, form, snippet_folder_from_json));
      default: return core::json_store(out.ownerId, core::json_opt_string(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

core::Result<SnippetData> snippet_data_from_text(std::string_view text) {
  auto tree = core::parse_json(text, JsonForm::Text);
  if (!tree) return core::err(core::json_error_text(tree.error(), text));
  auto d = snippet_data_from_json(*tree, JsonForm::Text);
  if (!d) return core::err(core::json_error_text(d.error(), text));
  return std::move(*d);
}

void write_snippet(core::JsonSink& out, const Snippet& s) {
  out.begin_object();
  out.member("id", s.id);
  out.member("name", s.name);
  out.member("abbreviation", s.abbreviation);
  if (!s.aliases.empty()) {
    out.key("aliases");
    write_list(out, s.aliases);
  }
  if (s.title) out.member("title", *s.title);
  out.member("content", s.content);
  out.key("tags");
  write_list(out, s.tags);
  if (s.folderId) out.member("folderId", *s.folderId);
  out.member("createdAt", s.createdAt);
  out.member("updatedAt", s.updatedAt);
  out.key("useCount");
  out.uint(s.useCount);
  out.member("disabled", s.disabled);
  out.member("isRichText", s.isRichText);
  out.key("sortOrder");
  out.sint(s.sortOrder);
  out.end_object();
}

void write_snippet_folder(core::JsonSink& out, const SnippetFolder& f) {
  out.begin_object();
  out.member("id", f.id);
  out.member("name", f.name);
  if (f.parentId) out.member("parentId", *f.parentId);
  if (f.color) out.member("color", *f.color);
  out.key("sortOrder");
  out.sint(f.sortOrder);
  out.member("createdAt", f.createdAt);
  out.member("updatedAt", f.updatedAt);
  out.end_object();
}

std::string snippet_data_to_text(const SnippetData& d) {
  std::string text;
  core::JsonWriter out(text, true);
  out.begin_object();
  out.key("snippets");
  out.begin_array();
  for (const auto& s : d.snippets) write_snippet(out, s);
  out.end_array();
  out.key("settings");
  settings::write_settings(out, d.settings);
  if (!d.folders.empty()) {
    out.key("folders");
    out.begin_array();
    for (const auto& f : d.folders) write_snippet_folder(out, f);
    out.end_array();
  }
  if (d.ownerId) out.member("ownerId", *d.ownerId);
  out.end_object();
  return text;
}

namespace {
template <class F>
nlohmann::ordered_json ordered_value(F write) {
  std::string text;
  core::JsonWriter out(text, false);
  write(out);
  return nlohmann::ordered_json::parse(text);
}
}  // namespace

nlohmann::ordered_json snippet_to_value(const Snippet& s) {
  return ordered_value([&](core::JsonSink& out) { write_snippet(out, s); });
}

nlohmann::ordered_json snippet_folder_to_value(const SnippetFolder& f) {
  return ordered_value([&](core::JsonSink& out) { write_snippet_folder(out, f); });
}

}  // namespace quillon::snippets
