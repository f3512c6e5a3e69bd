#include "genius/genius_data.h"

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::genius {

using namespace core::json_tables;

namespace {

constexpr core::JsonField<GeniusSnippet> kGeniusFields[] = {
    json_field<&GeniusSnippet::id>("id", Required),
    json_field<&GeniusSnippet::abbreviation>("abbreviation", Required),
    json_field<&GeniusSnippet::title>("title", Optional, Omitted),
    json_field<&GeniusSnippet::template_text>("template", Required),
    json_field<&GeniusSnippet::tags>("tags", Required),
    json_field<&GeniusSnippet::folderId>("folderId", Optional, Omitted),
    json_field<&GeniusSnippet::createdAt>("createdAt", Required),
    json_field<&GeniusSnippet::updatedAt>("updatedAt", Required),
    json_field<&GeniusSnippet::useCount>("useCount", Required),
    json_field<&GeniusSnippet::disabled>("disabled"),
    json_field<&GeniusSnippet::sortOrder>("sortOrder"),
};
constexpr core::JsonRecordShape<GeniusSnippet> kGenius{"struct GeniusSnippet", kGeniusFields};

using FolderKind = jk::Via<&snippets::snippet_folder_from_json, &snippets::write_snippet_folder>;

constexpr core::JsonField<GeniusSnippetData> kDataFields[] = {
    json_field<&GeniusSnippetData::snippets, jk::List<jk::Record<kGenius>>>("snippets", Required),
    json_field<&GeniusSnippetData::folders, jk::List<FolderKind>>("folders", Optional, Omitted),
    json_field<&GeniusSnippetData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<GeniusSnippetData> kData{"struct GeniusSnippetData", kDataFields};

}  // namespace

JsonResult<GeniusSnippet> genius_snippet_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kGenius);
}

core::Result<GeniusSnippetData> genius_data_from_json_str(std::string_view text) {
  return core::json_read_text(text, kData);
}

core::Result<GeniusSnippetData> genius_data_from_json_bytes(std::string_view bytes) {
  return genius_data_from_json_str(bytes);
}

std::string genius_data_to_pretty_json(const GeniusSnippetData& d) {
  return core::json_pretty_text(kData, d);
}

nlohmann::ordered_json genius_snippet_to_value(const GeniusSnippet& s) {
  return core::json_record_ordered_value(kGenius, s);
}

JsonResult<std::vector<GeniusSnippet>> genius_list_from_json(const JsonValue& v) {
  return core::json_read_as<jk::List<jk::Record<kGenius>>>(v, JsonForm::Value);
}

}  // namespace quillon::genius
