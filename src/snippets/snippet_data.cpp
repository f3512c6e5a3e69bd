#include "snippets/snippet_data.h"

#include "core/json_record.h"
#include "core/json_value_builder.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "settings/settings_read.h"
#include "settings/settings_write.h"

namespace quillon::snippets {

using namespace core::json_tables;

namespace {

constexpr core::JsonField<Snippet> kSnippetFields[] = {
    json_field<&Snippet::id>("id", Required),
    json_field<&Snippet::name>("name", Required),
    json_field<&Snippet::abbreviation>("abbreviation", Required),
    json_field<&Snippet::aliases>("aliases", Optional, Omitted),
    json_field<&Snippet::title>("title", Optional, Omitted),
    json_field<&Snippet::content>("content", Required),
    json_field<&Snippet::tags>("tags", Required),
    json_field<&Snippet::folderId>("folderId", Optional, Omitted),
    json_field<&Snippet::createdAt>("createdAt", Required),
    json_field<&Snippet::updatedAt>("updatedAt", Required),
    json_field<&Snippet::useCount>("useCount", Required),
    json_field<&Snippet::disabled>("disabled"),
    json_field<&Snippet::isRichText>("isRichText"),
    json_field<&Snippet::sortOrder>("sortOrder"),
};
constexpr core::JsonRecordShape<Snippet> kSnippet{"struct Snippet", kSnippetFields};

constexpr core::JsonField<SnippetFolder> kFolderFields[] = {
    json_field<&SnippetFolder::id>("id", Required),
    json_field<&SnippetFolder::name>("name", Required),
    json_field<&SnippetFolder::parentId>("parentId", Optional, Omitted),
    json_field<&SnippetFolder::color>("color", Optional, Omitted),
    json_field<&SnippetFolder::sortOrder>("sortOrder"),
    json_field<&SnippetFolder::createdAt>("createdAt", Required),
    json_field<&SnippetFolder::updatedAt>("updatedAt", Required),
};
constexpr core::JsonRecordShape<SnippetFolder> kFolder{"struct SnippetFolder", kFolderFields};

using SettingsKind = jk::Via<&settings::settings_from_json_node, &settings::write_settings>;

constexpr core::JsonField<SnippetData> kDataFields[] = {
    json_field<&SnippetData::snippets, jk::List<jk::Record<kSnippet>>>("snippets", Required),
    json_field<&SnippetData::settings, SettingsKind>("settings", Required),
    json_field<&SnippetData::folders, jk::List<jk::Record<kFolder>>>("folders", Optional, Omitted),
    json_field<&SnippetData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<SnippetData> kData{"struct SnippetData", kDataFields};

}  // namespace

SnippetData snippet_data_default() {
  SnippetData d;
  d.settings = settings::settings_default();
  return d;
}

JsonResult<Snippet> snippet_from_json(const JsonValue& v, JsonForm form) { return core::json_read_new(v, form, kSnippet); }

JsonResult<SnippetFolder> snippet_folder_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kFolder);
}

JsonResult<SnippetData> snippet_data_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kData);
}

core::Result<SnippetData> snippet_data_from_text(std::string_view text) {
  return core::json_read_text(text, kData);
}

void write_snippet(core::JsonSink& out, const Snippet& s) { core::json_write_record(out, kSnippet, s); }

void write_snippet_folder(core::JsonSink& out, const SnippetFolder& f) { core::json_write_record(out, kFolder, f); }

void write_snippet_data(core::JsonSink& out, const SnippetData& d) { core::json_write_record(out, kData, d); }

namespace {

// About the size of the snippets' text: their texts and, per snippet, about
// what its keys, quotes and (pretty) indentation take.
size_t snippets_text_size(const std::vector<Snippet>& list, size_t per_snippet) {
  size_t size = 0;
  for (const auto& s : list) {
    size += per_snippet + s.id.size() + s.name.size() + s.abbreviation.size() + s.content.size() +
            s.createdAt.size() + s.updatedAt.size() + (s.title ? s.title->size() : 0) +
            (s.folderId ? s.folderId->size() : 0);
    for (const auto& t : s.tags) size += t.size() + 8;
    for (const auto& a : s.aliases) size += a.size() + 8;
  }
  return size;
}

}  // namespace

std::string snippet_data_to_text(const SnippetData& d) {
  // Room for the whole text up front: a large list (an import) would
  // otherwise be copied several times over as the text grows.
  constexpr size_t kPerSnippet = 320;
  const size_t size = 4096 + d.folders.size() * 256 + snippets_text_size(d.snippets, kPerSnippet);
  std::string text;
  text.reserve(size);
  core::JsonWriter out(text, /*pretty=*/true);
  core::json_write_record(out, kData, d);
  return text;
}

nlohmann::ordered_json snippet_to_value(const Snippet& s) { return core::json_record_ordered_value(kSnippet, s); }

nlohmann::ordered_json snippet_folder_to_value(const SnippetFolder& f) {
  return core::json_record_ordered_value(kFolder, f);
}

std::string snippets_reply_text(const std::vector<Snippet>& list) {
  constexpr size_t kPerSnippet = 200;  // compact: keys and quotes only
  return core::json_record_list_text<kSnippet>(list, 2 + snippets_text_size(list, kPerSnippet));
}

std::string snippet_folders_reply_text(const std::vector<SnippetFolder>& list) {
  return core::json_record_list_text<kFolder>(list, 2 + list.size() * 256);
}

}  // namespace quillon::snippets
