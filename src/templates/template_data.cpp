#include "templates/template_data.h"

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::templates {

using core::JsonForm;
using core::JsonResult;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
using enum core::JsonArrayLength;
namespace jk = core::json_kinds;

bool clipboard_data_is_empty(const ClipboardData& d) { return !d.p && !d.h && !d.r && !d.image; }

namespace {

constexpr core::JsonField<ClipboardData> kClipboardFields[] = {
    json_field<&ClipboardData::p>("plainText", Optional, Omitted),
    json_field<&ClipboardData::h>("html", Optional, Omitted),
    json_field<&ClipboardData::r>("rtf", Optional, Omitted),
    json_field<&ClipboardData::image>("image", Optional, Omitted),
};
constexpr core::JsonRecordShape<ClipboardData> kClipboard{"struct ClipboardData", kClipboardFields};
using ClipboardKind = jk::Record<kClipboard>;

constexpr core::JsonField<Template> kTemplateFields[] = {
    json_field<&Template::id>("id", Required),
    json_field<&Template::name>("name", Required),
    json_field<&Template::abbreviation>("abbreviation", Required),
    json_field<&Template::content>("content", Optional, Omitted),
    json_field<&Template::clipboardData, ClipboardKind>("clipboardData"),
    json_field<&Template::tags>("tags", Required),
    json_field<&Template::createdAt>("createdAt", Required),
    json_field<&Template::updatedAt>("updatedAt", Required),
    json_field<&Template::useCount>("useCount"),
    json_field<&Template::disabled>("disabled"),
};
constexpr core::JsonRecordShape<Template> kTemplate{"struct Template", kTemplateFields};

constexpr core::JsonField<TemplateData> kDataFields[] = {
    json_field<&TemplateData::templates, jk::List<jk::Record<kTemplate>>>("templates", Required),
    json_field<&TemplateData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<TemplateData> kData{"struct TemplateData", kDataFields};

constexpr core::JsonField<TemplateCreate> kCreateFields[] = {
    json_field<&TemplateCreate::name>("name", Required),
    json_field<&TemplateCreate::abbreviation>("abbreviation", Required),
    json_field<&TemplateCreate::clipboardData, ClipboardKind>("clipboardData", Required),
    json_field<&TemplateCreate::tags>("tags", Required),
};
constexpr core::JsonRecordShape<TemplateCreate> kCreate{"struct TemplateCreate", kCreateFields, Full};

// Null counts as an absent key for every field of an update.
constexpr core::JsonField<TemplateUpdate> kUpdateFields[] = {
    json_field<&TemplateUpdate::name>("name"),
    json_field<&TemplateUpdate::abbreviation>("abbreviation"),
    json_field<&TemplateUpdate::clipboardData, jk::Opt<ClipboardKind>>("clipboardData"),
    json_field<&TemplateUpdate::tags, jk::Opt<jk::StrList>>("tags"),
    json_field<&TemplateUpdate::disabled>("disabled"),
};
constexpr core::JsonRecordShape<TemplateUpdate> kUpdate{"struct TemplateUpdate", kUpdateFields, Full};

}  // namespace

JsonResult<ClipboardData> template_clipboard_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kClipboard);
}

JsonResult<ClipboardData> clipboard_payload_from_json(const JsonValue& v) {
  return template_clipboard_from_json(v, JsonForm::Value);
}

JsonResult<Template> template_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kTemplate);
}

core::Result<TemplateData> template_data_from_text(std::string_view text) {
  return core::json_read_text(text, kData);
}

JsonResult<TemplateCreate> template_create_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kCreate);
}

JsonResult<TemplateUpdate> template_update_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kUpdate);
}

void write_clipboard_data(core::JsonSink& out, const ClipboardData& d) { core::json_write_record(out, kClipboard, d); }

void write_template(core::JsonSink& out, const Template& t) { core::json_write_record(out, kTemplate, t); }

std::string template_data_serialize(const TemplateData& d) {
  return core::json_pretty_text(kData, d);
}

nlohmann::ordered_json template_to_value(const Template& t) { return core::json_record_ordered_value(kTemplate, t); }

nlohmann::ordered_json clipboard_data_to_value(const ClipboardData& d) {
  return core::json_record_ordered_value(kClipboard, d);
}

}  // namespace quillon::templates
