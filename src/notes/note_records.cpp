#include "notes/note_records.h"

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::notes {

using core::JsonForm;
using core::JsonResult;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

constexpr jk::VariantName<NoteKind> kKindNames[] = {
    {"normal", NoteKind::Normal},
    {"references", NoteKind::References},
    {"figures", NoteKind::Figures},
    {"flashcards", NoteKind::Flashcards},
};
using KindKind = jk::Variant<kKindNames>;

using FieldKind = jk::Via<&vault::encrypted_field_from_json, &vault::encrypted_field_write_json>;

constexpr core::JsonField<NoteReference> kReferenceFields[] = {
    json_field<&NoteReference::id>("id", Required),
    json_field<&NoteReference::rawText>("rawText", Required),
    json_field<&NoteReference::createdAt>("createdAt", Required),
};
constexpr core::JsonRecordShape<NoteReference> kReference{"struct Reference", kReferenceFields};

constexpr core::JsonField<Figure> kFigureFields[] = {
    json_field<&Figure::id>("id", Required),
    json_field<&Figure::bodyMd>("bodyMd", Required),
    json_field<&Figure::createdAt>("createdAt", Required),
};
constexpr core::JsonRecordShape<Figure> kFigure{"struct Figure", kFigureFields};

constexpr core::JsonField<ImageAsset> kImageFields[] = {
    json_field<&ImageAsset::id>("id", Required),
    json_field<&ImageAsset::filename>("filename", Required),
    json_field<&ImageAsset::createdAt>("createdAt", Required),
};
constexpr core::JsonRecordShape<ImageAsset> kImage{"struct ImageAsset", kImageFields};

using References = jk::List<jk::Record<kReference>>;
using Figures = jk::List<jk::Record<kFigure>>;
using Images = jk::List<jk::Record<kImage>>;

constexpr core::JsonField<Note> kNoteFields[] = {
    json_field<&Note::id>("id", Required),
    json_field<&Note::title>("title", Required),
    json_field<&Note::content>("content", Required),
    json_field<&Note::folderId>("folderId", Optional, Omitted),
    json_field<&Note::parentNoteId>("parentNoteId", Optional, Omitted),
    json_field<&Note::noteKind, KindKind>("noteKind"),
    json_field<&Note::sortOrder>("sortOrder"),
    json_field<&Note::createdAt>("createdAt", Required),
    json_field<&Note::updatedAt>("updatedAt", Required),
    json_field<&Note::locked>("locked"),
    json_field<&Note::starred>("starred"),
    json_field<&Note::encrypted, jk::Opt<FieldKind>>("encrypted", Optional, Omitted),
    json_field<&Note::references, References>("references", Optional, Omitted),
    json_field<&Note::figures, Figures>("figures", Optional, Omitted),
    json_field<&Note::images, Images>("images", Optional, Omitted),
    json_field<&Note::foldedHeadings>("foldedHeadings", Optional, Omitted),
};
constexpr core::JsonRecordShape<Note> kNote{"struct Note", kNoteFields};

constexpr core::JsonField<NoteFolder> kFolderFields[] = {
    json_field<&NoteFolder::id>("id", Required),
    json_field<&NoteFolder::name>("name", Required),
    json_field<&NoteFolder::parentId>("parentId", Optional, Omitted),
    json_field<&NoteFolder::color>("color", Optional, Omitted),
    json_field<&NoteFolder::sortOrder>("sortOrder"),
    json_field<&NoteFolder::createdAt>("createdAt", Required),
    json_field<&NoteFolder::updatedAt>("updatedAt", Required),
    json_field<&NoteFolder::locked>("locked"),
    json_field<&NoteFolder::encrypted, jk::Opt<FieldKind>>("encrypted", Optional, Omitted),
};
constexpr core::JsonRecordShape<NoteFolder> kFolder{"struct NoteFolder", kFolderFields};

constexpr core::JsonField<NotesData> kDataFields[] = {
    json_field<&NotesData::notes, jk::List<jk::Record<kNote>>>("notes", Required),
    json_field<&NotesData::folders, jk::List<jk::Record<kFolder>>>("folders", Optional, Omitted),
    json_field<&NotesData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<NotesData> kData{"struct NotesData", kDataFields};

constexpr core::JsonField<NotePayload> kPayloadFields[] = {
    json_field<&NotePayload::title>("title", Required),
    json_field<&NotePayload::content>("content", Required),
    json_field<&NotePayload::references, References>("references", Optional, Omitted),
    json_field<&NotePayload::figures, Figures>("figures", Optional, Omitted),
    json_field<&NotePayload::foldedHeadings>("foldedHeadings", Optional, Omitted),
};
constexpr core::JsonRecordShape<NotePayload> kPayload{"struct NotePayload", kPayloadFields};

constexpr core::JsonField<NoteFolderPayload> kFolderPayloadFields[] = {
    json_field<&NoteFolderPayload::name>("name", Required),
    json_field<&NoteFolderPayload::color>("color"),
};
constexpr core::JsonRecordShape<NoteFolderPayload> kFolderPayload{"struct Payload", kFolderPayloadFields};

constexpr core::JsonField<NoteCreate> kCreateFields[] = {
    json_field<&NoteCreate::title>("title", Required),
    json_field<&NoteCreate::content>("content"),
    json_field<&NoteCreate::folderId>("folderId"),
};
constexpr core::JsonRecordShape<NoteCreate> kCreate{"struct NoteCreate", kCreateFields};

constexpr core::JsonField<NoteUpdate> kUpdateFields[] = {
    json_field<&NoteUpdate::title>("title"),
    json_field<&NoteUpdate::content>("content"),
    json_field<&NoteUpdate::folderId, jk::Patch<jk::Str>>("folderId"),
    json_field<&NoteUpdate::sortOrder>("sortOrder"),
    json_field<&NoteUpdate::foldedHeadings, jk::Opt<jk::StrList>>("foldedHeadings"),
    json_field<&NoteUpdate::starred>("starred"),
};
constexpr core::JsonRecordShape<NoteUpdate> kUpdate{"struct NoteUpdate", kUpdateFields};

constexpr core::JsonField<NoteFolderCreate> kFolderCreateFields[] = {
    json_field<&NoteFolderCreate::name>("name", Required),
    json_field<&NoteFolderCreate::parentId>("parentId"),
    json_field<&NoteFolderCreate::color>("color"),
};
constexpr core::JsonRecordShape<NoteFolderCreate> kFolderCreate{"struct NoteFolderCreate", kFolderCreateFields};

constexpr core::JsonField<NoteFolderUpdate> kFolderUpdateFields[] = {
    json_field<&NoteFolderUpdate::name>("name"),
    json_field<&NoteFolderUpdate::parentId, jk::Patch<jk::Str>>("parentId"),
    json_field<&NoteFolderUpdate::color, jk::Patch<jk::Str>>("color"),
    json_field<&NoteFolderUpdate::sortOrder>("sortOrder"),
};
constexpr core::JsonRecordShape<NoteFolderUpdate> kFolderUpdate{"struct NoteFolderUpdate", kFolderUpdateFields};

constexpr jk::VariantName<ReorderKind> kReorderKinds[] = {
    {"note", ReorderKind::Note},
    {"folder", ReorderKind::Folder},
};
constexpr core::JsonField<ReorderItem> kReorderFields[] = {
    json_field<&ReorderItem::kind, jk::Variant<kReorderKinds>>("kind", Required),
    json_field<&ReorderItem::id>("id", Required),
};
constexpr core::JsonRecordShape<ReorderItem> kReorder{"struct ReorderItem", kReorderFields};

// A record read from a whole text: syntax, the record, then nothing after it.
template <class R>
core::Result<R> read_text(std::string_view text, const core::JsonRecordShape<R>& shape) {
  auto tree = core::parse_json(text, JsonForm::Text);
  if (!tree) return core::err(core::json_error_text(tree.error(), text));
  auto r = core::json_read_new(*tree, JsonForm::Text, shape);
  if (!r) return core::err(core::json_error_text(r.error(), text));
  return std::move(r).value();
}

template <class R>
std::string compact(const core::JsonRecordShape<R>& shape, const R& r) {
  std::string text;
  core::JsonWriter out(text, false);
  core::json_write_record(out, shape, r);
  return text;
}

}  // namespace

std::string_view note_kind_name(NoteKind k) {
  for (const auto& n : kKindNames)
    if (n.value == k) return n.name;
  return "normal";
}

core::Result<NotesData> notes_data_from_text(std::string_view text) { return read_text(text, kData); }

std::string notes_data_to_pretty_json(const NotesData& d) {
  std::string text;
  core::JsonWriter out(text, true);
  core::json_write_record(out, kData, d);
  return text;
}

void note_write_json(core::JsonSink& out, const Note& n) { core::json_write_record<kNote>(out, n); }
void note_folder_write_json(core::JsonSink& out, const NoteFolder& f) { core::json_write_record<kFolder>(out, f); }
void note_reference_write_json(core::JsonSink& out, const NoteReference& r) {
  core::json_write_record<kReference>(out, r);
}
void figure_write_json(core::JsonSink& out, const Figure& f) { core::json_write_record<kFigure>(out, f); }
void image_asset_write_json(core::JsonSink& out, const ImageAsset& a) { core::json_write_record<kImage>(out, a); }

std::string note_to_json_text(const Note& n) { return compact(kNote, n); }
std::string note_folder_to_json_text(const NoteFolder& f) { return compact(kFolder, f); }

std::string note_payload_to_json(const NotePayload& p) { return compact(kPayload, p); }
core::Result<NotePayload> note_payload_from_json(std::string_view text) { return read_text(text, kPayload); }
std::string note_folder_payload_to_json(const NoteFolderPayload& p) { return compact(kFolderPayload, p); }
core::Result<NoteFolderPayload> note_folder_payload_from_json(std::string_view text) {
  return read_text(text, kFolderPayload);
}

JsonResult<NoteCreate> note_create_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kCreate);
}
JsonResult<NoteUpdate> note_update_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kUpdate);
}
JsonResult<NoteFolderCreate> note_folder_create_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kFolderCreate);
}
JsonResult<NoteFolderUpdate> note_folder_update_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kFolderUpdate);
}
JsonResult<std::vector<ReorderItem>> reorder_items_from_json(const JsonValue& v) {
  return core::json_read_as<jk::List<jk::Record<kReorder>>>(v, JsonForm::Value);
}

}  // namespace quillon::notes
