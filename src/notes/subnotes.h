// Sub-notes: a note's References, Figures and Flashcards, each a note of its
// own in the store (parentNoteId = the note, noteKind the kind, the title
// "References", "Figures" or "Flashcards"), made by the first command that
// writes into it, in the note's folder and sealed at once when that folder's
// chain is locked. The owning note's own lock does not lock them.
//
// Also the two readers other features use: the starred notes (the radial
// menu) and the check of locked items against the vault (Check & recover).
//
// Commands hold the store's lock from their first read to their save; a
// failing one keeps nothing, not even a sub-note it created. Any thread.
#pragma once

#include <string>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"
#include "notes/note_records.h"

namespace quillon::notes {

// The sub-note of a kind: the first note whose parentNoteId is `parent_id`
// and whose noteKind is `kind`; none when there is none.
const Note* notes_subnote_find(const NotesData& d, const std::string& parent_id, NoteKind kind);

// Reads (empty list or text when the sub-note does not exist).
core::Result<std::vector<NoteReference>> notes_refs_read(const std::string& note_id);
core::Result<std::vector<Figure>> notes_figs_read(const std::string& note_id);
core::Result<std::string> notes_flashcards_read(const std::string& note_id);

core::Result<core::JsonText> cmd_notes_refs_get(const std::string& note_id);
core::Result<core::JsonText> cmd_notes_ref_create(const std::string& note_id, const std::string& raw_text);
core::Result<core::JsonText> cmd_notes_ref_update(const std::string& note_id, const std::string& ref_id,
                                                  const std::string& raw_text);
core::Status notes_ref_delete(const std::string& note_id, const std::string& ref_id);
core::Result<core::JsonText> cmd_notes_figs_get(const std::string& note_id);
core::Result<core::JsonText> cmd_notes_fig_create(const std::string& note_id, const std::string& body_md);
core::Result<core::JsonText> cmd_notes_fig_update(const std::string& note_id, const std::string& fig_id,
                                                  const std::string& body_md);
core::Status notes_fig_delete(const std::string& note_id, const std::string& fig_id);
core::Result<std::string> notes_flashcards_get(const std::string& note_id);
core::Status notes_flashcards_set(const std::string& note_id, const std::string& content);

// Starred notes in store order: open ones with their title, locked ones
// while the vault opens them; notes sealed at rest are left out.
struct StarredNote {
  std::string id;
  std::string title;
};
std::vector<StarredNote> notes_starred_list();

// Locked notes and folders, and how many of them do not open under the
// vault (their content key or the vault key). "Vault is locked" without it.
struct LockedHealth {
  uint32_t lockedNotes = 0;
  uint32_t lockedFolders = 0;
  uint32_t failingNotes = 0;
  uint32_t failingFolders = 0;
};
core::Result<LockedHealth> notes_locked_health_scan();
core::Result<core::JsonText> cmd_notes_locked_health();

// How many locked notes (normal notes, not sub-notes) and locked folders the
// lists leave out now because the vault is locked: {"notes": n, "folders": m},
// both 0 while it is unlocked. The lock state is stored in the clear, so this
// needs no key; the page tells the person what unlocking would show.
core::Result<core::JsonText> cmd_notes_locked_hidden();

}  // namespace quillon::notes
