// The note and folder commands: list, read, create, edit, delete, move,
// reorder, lock and unlock notes and whole folder trees. The command table
// reads the arguments and applies the sign-in gate; each body here holds the
// store's lock from its first read to the end of its save.
//
// A locked item is answered open (its text or name and colour) together with
// `locked` and `encrypted`. A command that fails after it changed items (a
// cascade, a folder tree's lock, a move into a locked folder) keeps none of
// its changes: it works on the writer's copy, which only a successful
// command publishes. A failed save ("Save error: <e>") keeps the change in
// memory for the next save, as every store does.
//
// Any thread (the dispatcher's).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"
#include "crypto/bytes.h"
#include "notes/note_records.h"

namespace quillon::notes {

// What the user may see now: open items, and locked ones opened while the
// vault is unlocked (the vault's idle lock is applied first). A locked item
// that does not open is left out with a WARN line (target "notes/rekey").
std::vector<Note> notes_list_unsealed();
std::vector<NoteFolder> notes_folders_list();
// One note as the list would show it (without the idle check); none when it
// is missing or cannot be opened now.
std::optional<Note> notes_get_unsealed(const std::string& id);

// The title rules: "Note title is required" (blank after trimming), "A note
// with this title already exists" (the same title, trimmed and lower-cased,
// on another normal note that is neither locked nor sealed at rest).
core::Status notes_validate_title(const NotesData& d, const std::string& title,
                                  const std::optional<std::string>& except_id);

core::Result<core::JsonText> cmd_notes_get_all();
core::Result<core::JsonText> cmd_notes_get(const std::string& id);
core::Result<core::JsonText> cmd_notes_create(const NoteCreate& req);
core::Result<core::JsonText> cmd_notes_update(const std::string& id, const NoteUpdate& req);
core::Status notes_delete(const std::string& id);
core::Status notes_move_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& folder_id);
core::Result<core::JsonText> cmd_notes_folder_get_all();
core::Result<core::JsonText> cmd_notes_folder_create(const NoteFolderCreate& req);
core::Result<core::JsonText> cmd_notes_folder_update(const std::string& id, const NoteFolderUpdate& req);
core::Status notes_folder_delete(const std::string& id, bool cascade_notes);
core::Status notes_reorder(const std::optional<std::string>& parent_id, const std::vector<ReorderItem>& items);
core::Status notes_lock(const std::string& id);
core::Status notes_unlock(const std::string& id);
core::Status notes_folder_lock(const std::string& id);
core::Status notes_folder_unlock(const std::string& id);

}  // namespace quillon::notes
