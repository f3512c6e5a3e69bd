// Sealed notes and folders: a note's private text (title, content,
// references, figures, folded headings) and a folder's name and colour kept
// as an AES-256-GCM sealed payload in the record's "encrypted" field while
// the open members are emptied.
//
// Two things seal the same way:
//   - locking: a locked item is sealed under the vault's current content key
//     (its id in keyId) or, with none, under the vault key itself (no keyId);
//     it stays sealed in memory and is opened into copies, or in place for
//     the length of one edit, while the vault is unlocked;
//   - sealing at rest: every item that is not locked is written sealed under
//     the account's notes key ("nk:" keyId) by the store's save and opened
//     again at load; in memory it is open.
//
// An item in memory is open (not locked, no field), sealed at rest (not
// locked, field present: the notes key did not open it; it can be neither
// read, edited nor locked) or locked (field present, open members empty).
// Every function changes a record only after its cryptographic step
// succeeded. Callers hold the notes store's lock; key look-ups take the
// vault's and the key slot's locks briefly. Any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/result.h"
#include "crypto/bytes.h"
#include "notes/note_records.h"

namespace quillon::notes {

inline constexpr std::string_view kNotesKeyUnavailable =
    "Notes key unavailable \u2014 sign in online to read or edit notes";

// The states above.
inline bool note_sealed_at_rest(const Note& n) { return !n.locked && n.encrypted.has_value(); }
inline bool folder_sealed_at_rest(const NoteFolder& f) { return !f.locked && f.encrypted.has_value(); }

// The key that seals a locked item: the current content key with its id,
// else `fallback` (the vault key) without one.
struct SealKey {
  crypto::Key32 key{};
  std::optional<std::string> key_id;
};
SealKey notes_seal_key(const crypto::Key32& fallback);

NotePayload note_payload_of(const Note& n);
void note_clear_sealed_fields(Note& n);
// title and content always; the lists only when the payload's are not empty.
void note_apply_payload(Note& n, NotePayload p);

// Seals the note under notes_seal_key(vault_key) and marks it locked.
core::Status note_seal_payload(Note& n, const crypto::Key32& vault_key);
// The payload, the note unchanged. Errors: "Note has no encrypted payload",
// "Content key '<id>' not available in this session", the primitives' texts,
// "Deserialize note payload: <e>".
core::Result<NotePayload> note_unseal_payload(const Note& n, const crypto::Key32& fallback);

core::Status note_folder_seal_payload(NoteFolder& f, const crypto::Key32& vault_key);
// Errors as above with "Folder has no encrypted payload" and "Deserialize
// folder payload: <e>".
core::Result<NoteFolderPayload> note_folder_unseal_payload(const NoteFolder& f, const crypto::Key32& fallback);

// Lock-state changes (folder cascades, moves into a locked folder). Setting
// the state an item already has changes nothing. Locking refuses an item
// sealed at rest; unlocking needs the notes key (the opened item is sealed
// at rest again by the next save). Both set updatedAt = now on a change.
core::Status note_set_locked(Note& n, bool lock, const crypto::Key32& vault_key, const std::string& now);
core::Status note_folder_set_locked(NoteFolder& f, bool lock, const crypto::Key32& vault_key, const std::string& now);

// The guard around an edit: an open note passes; a locked one needs the
// vault key ("Cannot edit while the vault is locked") and is opened in place;
// one sealed at rest fails with kNotesKeyUnavailable. After the edit
// note_reseal_if_locked seals it again.
struct Editable {
  bool was_locked = false;
  crypto::Key32 vault_key{};
};
core::Result<Editable> notes_check_editable(Note& n);
core::Status note_reseal_if_locked(Note& n, Editable& e);

// An open copy for reading: kNotesKeyUnavailable for one sealed at rest,
// "Cannot read while the vault is locked" for a locked one without the vault.
core::Result<Note> note_unsealed_copy(const Note& n);
// The same for a locked item with the given vault key (none: vault locked);
// none when it does not open (the WARN line is the caller's).
std::optional<Note> note_open_copy(const Note& n, const std::optional<crypto::Key32>& vault_key);
std::optional<NoteFolder> folder_open_copy(const NoteFolder& f, const std::optional<crypto::Key32>& vault_key);

// Opens every item sealed at rest with the held notes key, whatever its
// keyId says; one that does not open stays sealed (WARN "notes/seal").
// Answers (opened, still sealed); without the key nothing opens.
std::pair<size_t, size_t> notes_unseal_all(NotesData& d);

// The sealed-at-rest form of an open item under the notes key, for the
// store's save (the record itself is not changed).
core::Result<Note> note_sealed_copy_at_rest(const Note& n, const crypto::Key32& key, const std::string& key_id);
core::Result<NoteFolder> folder_sealed_copy_at_rest(const NoteFolder& f, const crypto::Key32& key,
                                                    const std::string& key_id);

}  // namespace quillon::notes
