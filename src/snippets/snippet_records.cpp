#include "snippets/snippet_records.h"

#include "core/json_record.h"

namespace quillon::snippets {

using namespace core::json_tables;

namespace {

constexpr JsonForm kForm = JsonForm::Value;

// Three-state: absent keeps, null clears, a text sets.
using PatchText = jk::Patch<jk::Str>;

constexpr core::JsonField<SnippetCreate> kCreateFields[] = {
    json_field<&SnippetCreate::name>("name", Required),
    json_field<&SnippetCreate::abbreviation>("abbreviation", Required),
    json_field<&SnippetCreate::aliases>("aliases"),
    json_field<&SnippetCreate::title>("title"),
    json_field<&SnippetCreate::content>("content", Required),
    json_field<&SnippetCreate::tags>("tags", Required),
    json_field<&SnippetCreate::folderId>("folderId"),
    json_field<&SnippetCreate::isRichText>("isRichText"),
};
constexpr core::JsonRecordShape<SnippetCreate> kCreate{"struct SnippetCreate", kCreateFields, Full};

constexpr core::JsonField<SnippetUpdate> kUpdateFields[] = {
    json_field<&SnippetUpdate::name>("name"),
    json_field<&SnippetUpdate::abbreviation>("abbreviation"),
    json_field<&SnippetUpdate::aliases>("aliases"),
    json_field<&SnippetUpdate::title, PatchText>("title"),
    json_field<&SnippetUpdate::content>("content"),
    json_field<&SnippetUpdate::tags>("tags"),
    json_field<&SnippetUpdate::folderId, PatchText>("folderId"),
    json_field<&SnippetUpdate::disabled>("disabled"),
    json_field<&SnippetUpdate::isRichText>("isRichText"),
};
constexpr core::JsonRecordShape<SnippetUpdate> kUpdate{"struct SnippetUpdate", kUpdateFields, Full};

constexpr core::JsonField<SnippetFolderCreate> kFolderCreateFields[] = {
    json_field<&SnippetFolderCreate::name>("name", Required),
    json_field<&SnippetFolderCreate::parentId>("parentId"),
    json_field<&SnippetFolderCreate::color>("color"),
};
constexpr core::JsonRecordShape<SnippetFolderCreate> kFolderCreate{"struct SnippetFolderCreate",
                                                                   kFolderCreateFields, Full};

constexpr core::JsonField<SnippetFolderUpdate> kFolderUpdateFields[] = {
    json_field<&SnippetFolderUpdate::name>("name"),
    json_field<&SnippetFolderUpdate::parentId, PatchText>("parentId"),
    json_field<&SnippetFolderUpdate::color, PatchText>("color"),
    json_field<&SnippetFolderUpdate::sortOrder>("sortOrder"),
};
constexpr core::JsonRecordShape<SnippetFolderUpdate> kFolderUpdate{"struct SnippetFolderUpdate",
                                                                   kFolderUpdateFields, Full};

constexpr jk::VariantName<ReorderItem::Kind> kReorderKinds[] = {
    {"snippet", ReorderItem::Kind::Snippet},
    {"folder", ReorderItem::Kind::Folder},
};
constexpr core::JsonField<ReorderItem> kReorderFields[] = {
    json_field<&ReorderItem::kind, jk::Variant<kReorderKinds>>("kind", Required),
    json_field<&ReorderItem::id>("id", Required),
};
constexpr core::JsonRecordShape<ReorderItem> kReorder{"struct ReorderItem", kReorderFields, Full};

}  // namespace

JsonResult<SnippetCreate> snippet_create_from_json(const JsonValue& v) {
  return core::json_read_new(v, kForm, kCreate);
}

JsonResult<SnippetUpdate> snippet_update_from_json(const JsonValue& v) {
  return core::json_read_new(v, kForm, kUpdate);
}

JsonResult<SnippetFolderCreate> snippet_folder_create_from_json(const JsonValue& v) {
  return core::json_read_new(v, kForm, kFolderCreate);
}

JsonResult<SnippetFolderUpdate> snippet_folder_update_from_json(const JsonValue& v) {
  return core::json_read_new(v, kForm, kFolderUpdate);
}

JsonResult<ReorderItem> reorder_item_from_json(const JsonValue& v) { return core::json_read_new(v, kForm, kReorder); }

JsonResult<std::vector<ReorderItem>> reorder_items_from_json(const JsonValue& v) {
  return core::json_read_as<jk::List<jk::Record<kReorder>>>(v, kForm);
}

JsonResult<std::vector<Snippet>> snippet_list_from_json(const JsonValue& v) {
  return core::json_read_as<jk::List<jk::Via<&snippet_from_json>>>(v, kForm);
}

}  // namespace quillon::snippets
