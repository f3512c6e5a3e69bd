#include "genius/genius_records.h"

#include "core/json_record.h"

namespace quillon::genius {

using namespace core::json_tables;

namespace {

using PatchText = jk::Patch<jk::Str>;

constexpr core::JsonField<GeniusSnippetCreate> kCreateFields[] = {
    json_field<&GeniusSnippetCreate::abbreviation>("abbreviation", Required),
    json_field<&GeniusSnippetCreate::title>("title"),
    json_field<&GeniusSnippetCreate::template_text>("template", Required),
    json_field<&GeniusSnippetCreate::tags>("tags", Required),
    json_field<&GeniusSnippetCreate::folderId>("folderId"),
};
constexpr core::JsonRecordShape<GeniusSnippetCreate> kCreate{"struct GeniusSnippetCreate", kCreateFields, Full};

constexpr core::JsonField<GeniusSnippetUpdate> kUpdateFields[] = {
    json_field<&GeniusSnippetUpdate::abbreviation>("abbreviation"),
    json_field<&GeniusSnippetUpdate::title, PatchText>("title"),
    json_field<&GeniusSnippetUpdate::template_text>("template"),
    json_field<&GeniusSnippetUpdate::tags>("tags"),
    json_field<&GeniusSnippetUpdate::folderId, PatchText>("folderId"),
    json_field<&GeniusSnippetUpdate::disabled>("disabled"),
};
constexpr core::JsonRecordShape<GeniusSnippetUpdate> kUpdate{"struct GeniusSnippetUpdate", kUpdateFields, Full};

}  // namespace

JsonResult<GeniusSnippetCreate> genius_create_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kCreate);
}

JsonResult<GeniusSnippetUpdate> genius_update_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kUpdate);
}

}  // namespace quillon::genius
