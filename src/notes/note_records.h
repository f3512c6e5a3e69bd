// The records of notes.json and their one JSON form: NotesData {"notes",
// "folders"?, "ownerId"?}, Note (16 fields), NoteFolder (9 fields), the list
// elements NoteReference, Figure and ImageAsset, the sealed payloads of a
// note and a folder, and the argument records of the note and folder
// commands.
//
// Keys are written in the order of the structs below. A record never carries
// a key whose value is absent, and a list is left out while empty (except
// "notes"). Reading: unknown keys are skipped; a repeated key, a missing
// required key, a wrong type (null only where a member is optional), a
// noteKind outside the four names, a sortOrder outside int32 or text after
// the root fail the whole read. A record may also be given as the array of
// its values in order, ending anywhere after its last required field.
//
// notes.json is the pretty form (two-space indent, no final line break);
// command replies and sealed payloads use the compact form. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_read.h"
#include "core/json_sink.h"
#include "core/result.h"
#include "vault/encrypted_field.h"

namespace quillon::notes {

enum class NoteKind : uint8_t { Normal, References, Figures, Flashcards };

struct NoteReference {
  std::string id;
  std::string rawText;
  std::string createdAt;
};

struct Figure {
  std::string id;
  std::string bodyMd;
  std::string createdAt;
};

struct ImageAsset {
  std::string id;
  std::string filename;
  std::string createdAt;
};

struct Note {
  std::string id;
  std::string title;    // empty while sealed
  std::string content;  // empty while sealed
  std::optional<std::string> folderId;
  std::optional<std::string> parentNoteId;  // set on a sub-note
  NoteKind noteKind = NoteKind::Normal;
  int32_t sortOrder = 0;
  std::string createdAt;
  std::string updatedAt;
  bool locked = false;
  bool starred = false;
  std::optional<vault::EncryptedField> encrypted;
  std::vector<NoteReference> references;
  std::vector<Figure> figures;
  std::vector<ImageAsset> images;
  std::vector<std::string> foldedHeadings;
};

struct NoteFolder {
  std::string id;
  std::string name;  // empty while sealed
  std::optional<std::string> parentId;
  std::optional<std::string> color;  // absent while sealed
  int32_t sortOrder = 0;
  std::string createdAt;
  std::string updatedAt;
  bool locked = false;
  std::optional<vault::EncryptedField> encrypted;
};

struct NotesData {
  std::vector<Note> notes;
  std::vector<NoteFolder> folders;
  std::optional<std::string> ownerId;
};

// The plaintext of a sealed note and of a sealed folder (its JSON record
// name is "Payload"; its color is always written, null when absent).
struct NotePayload {
  std::string title;
  std::string content;
  std::vector<NoteReference> references;
  std::vector<Figure> figures;
  std::vector<std::string> foldedHeadings;
};

struct NoteFolderPayload {
  std::string name;
  std::optional<std::string> color;
};

// Command arguments. An absent optional leaves the value as it is; in the
// three-state members (Patch) an inner none is JSON null, which clears.
struct NoteCreate {
  std::string title;
  std::optional<std::string> content;
  std::optional<std::string> folderId;
};

struct NoteUpdate {
  std::optional<std::string> title;
  std::optional<std::string> content;
  std::optional<std::optional<std::string>> folderId;
  std::optional<int32_t> sortOrder;
  std::optional<std::vector<std::string>> foldedHeadings;
  std::optional<bool> starred;
};

struct NoteFolderCreate {
  std::string name;
  std::optional<std::string> parentId;
  std::optional<std::string> color;
};

struct NoteFolderUpdate {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> parentId;
  std::optional<std::optional<std::string>> color;
  std::optional<int32_t> sortOrder;
};

enum class ReorderKind : uint8_t { Note, Folder };

struct ReorderItem {
  ReorderKind kind = ReorderKind::Note;
  std::string id;
};

std::string_view note_kind_name(NoteKind k);

// notes.json and the text the sync holds.
core::Result<NotesData> notes_data_from_text(std::string_view text);
std::string notes_data_to_pretty_json(const NotesData& d);
void note_write_json(core::JsonSink& out, const Note& n);
void note_folder_write_json(core::JsonSink& out, const NoteFolder& f);
void note_reference_write_json(core::JsonSink& out, const NoteReference& r);
void figure_write_json(core::JsonSink& out, const Figure& f);
void image_asset_write_json(core::JsonSink& out, const ImageAsset& a);
// Compact JSON text of one record (command replies).
std::string note_to_json_text(const Note& n);
std::string note_folder_to_json_text(const NoteFolder& f);

std::string note_payload_to_json(const NotePayload& p);
core::Result<NotePayload> note_payload_from_json(std::string_view text);
std::string note_folder_payload_to_json(const NoteFolderPayload& p);
core::Result<NoteFolderPayload> note_folder_payload_from_json(std::string_view text);

// Argument readers (command table).
core::JsonResult<NoteCreate> note_create_from_json(const core::JsonValue& v);
core::JsonResult<NoteUpdate> note_update_from_json(const core::JsonValue& v);
core::JsonResult<NoteFolderCreate> note_folder_create_from_json(const core::JsonValue& v);
core::JsonResult<NoteFolderUpdate> note_folder_update_from_json(const core::JsonValue& v);
core::JsonResult<std::vector<ReorderItem>> reorder_items_from_json(const core::JsonValue& v);

}  // namespace quillon::notes
