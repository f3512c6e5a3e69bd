#include "templates/template_data.h"

#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::templates {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

template <class F>
nlohmann::ordered_json ordered_value(F write) {
  std::string text;
  core::JsonWriter out(text, false);
  write(out);
  return nlohmann::ordered_json::parse(text);
}

}  // namespace

bool clipboard_data_is_empty(const ClipboardData& d) { return !d.p && !d.h && !d.r && !d.image; }

JsonResult<ClipboardData> template_clipboard_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"plainText", "html", "rtf", "image"};
  static const core::JsonRecordShape kShape{"struct ClipboardData", kFields, 0};
  ClipboardData out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(out.p, core::json_opt_string(f));
      case 1: return core::json_store(out.h, core::json_opt_string(f));
      case 2: return core::json_store(out.r, core::json_opt_string(f));
      default: return core::json_store(out.image, core::json_opt_string(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<ClipboardData> clipboard_payload_from_json(const JsonValue& v) {
  return template_clipboard_from_json(v, JsonForm::Value);
}

JsonResult<Template> template_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"id",   "name",      "abbreviation", "content",  "clipboardData",
                                                 "tags", "createdAt", "updatedAt",    "useCount", "disabled"};
  // Required: id, name, abbreviation, tags, createdAt, updatedAt.
  static const core::JsonRecordShape kShape{"struct Template", kFields, 0b00'1110'0111};
  Template out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(out.id, core::json_string(f));
      case 1: return core::json_store(out.name, core::json_string(f));
      case 2: return core::json_store(out.abbreviation, core::json_string(f));
      case 3: return core::json_store(out.content, core::json_opt_string(f));
      case 4: return core::json_store(out.clipboardData, template_clipboard_from_json(f, form));
      case 5: return core::json_store(out.tags, core::json_string_list(f, form));
      case 6: return core::json_store(out.createdAt, core::json_string(f));
      case 7: return core::json_store(out.updatedAt, core::json_string(f));
      case 8: return core::json_store(out.useCount, core::json_u32(f));
      default: return core::json_store(out.disabled, core::json_bool(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

core::Result<TemplateData> template_data_from_text(std::string_view text) {
  auto tree = core::parse_json(text, JsonForm::Text);
  if (!tree) return core::err(core::json_error_text(tree.error(), text));
  static constexpr std::string_view kFields[] = {"templates", "ownerId"};
  static const core::JsonRecordShape kShape{"struct TemplateData", kFields, 0b01};
  TemplateData out;
  auto s = core::json_read_record(*tree, JsonForm::Text, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    if (i == 1) return core::json_store(out.ownerId, core::json_opt_string(f));
    return core::json_each_item(f, JsonForm::Text, [&](const JsonValue& item) -> JsonStatus {
      auto t = template_from_json(item, JsonForm::Text);
      if (!t) return std::move(t).take_error();
      out.templates.push_back(std::move(*t));
      return {};
    });
  });
  if (!s) return core::err(core::json_error_text(s.error(), text));
  return out;
}

JsonResult<TemplateCreate> template_create_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"name", "abbreviation", "clipboardData", "tags"};
  static const core::JsonRecordShape kShape{"struct TemplateCreate", kFields, 0b1111};
  TemplateCreate out;
  auto s = core::json_read_record(v, JsonForm::Value, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(out.name, core::json_string(f));
      case 1: return core::json_store(out.abbreviation, core::json_string(f));
      case 2: return core::json_store(out.clipboardData, template_clipboard_from_json(f, JsonForm::Value));
      default: return core::json_store(out.tags, core::json_string_list(f, JsonForm::Value));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<TemplateUpdate> template_update_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"name", "abbreviation", "clipboardData", "tags", "disabled"};
  static const core::JsonRecordShape kShape{"struct TemplateUpdate", kFields, 0};
  TemplateUpdate out;
  auto s = core::json_read_record(v, JsonForm::Value, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    if (f.is_null()) return {};  // null counts as an absent key
    switch (i) {
      case 0: return core::json_store_opt(out.name, core::json_string(f));
      case 1: return core::json_store_opt(out.abbreviation, core::json_string(f));
      case 2: return core::json_store_opt(out.clipboardData, template_clipboard_from_json(f, JsonForm::Value));
      case 3: return core::json_store_opt(out.tags, core::json_string_list(f, JsonForm::Value));
      default: return core::json_store_opt(out.disabled, core::json_bool(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

void write_clipboard_data(core::JsonSink& out, const ClipboardData& d) {
  out.begin_object();
  if (d.p) out.member("plainText", *d.p);
  if (d.h) out.member("html", *d.h);
  if (d.r) out.member("rtf", *d.r);
  if (d.image) out.member("image", *d.image);
  out.end_object();
}

void write_template(core::JsonSink& out, const Template& t) {
  out.begin_object();
  out.member("id", t.id);
  out.member("name", t.name);
  out.member("abbreviation", t.abbreviation);
  if (t.content) out.member("content", *t.content);
  out.key("clipboardData");
  write_clipboard_data(out, t.clipboardData);
  out.key("tags");
  out.begin_array();
  for (const auto& tag : t.tags) out.string(tag);
  out.end_array();
  out.member("createdAt", t.createdAt);
  out.member("updatedAt", t.updatedAt);
  out.key("useCount");
  out.uint(t.useCount);
  out.member("disabled", t.disabled);
  out.end_object();
}

std::string template_data_serialize(const TemplateData& d) {
  std::string text;
  core::JsonWriter out(text, true);
  out.begin_object();
  out.key("templates");
  out.begin_array();
  for (const auto& t : d.templates) write_template(out, t);
  out.end_array();
  if (d.ownerId) out.member("ownerId", *d.ownerId);
  out.end_object();
  return text;
}

nlohmann::ordered_json template_to_value(const Template& t) {
  return ordered_value([&](core::JsonSink& out) { write_template(out, t); });
}

nlohmann::ordered_json clipboard_data_to_value(const ClipboardData& d) {
  return ordered_value([&](core::JsonSink& out) { write_clipboard_data(out, d); });
}

}  // namespace quillon::templates
