// The notes store: notes.json in the data folder as a JSON file store
// (app/json_file_store.h tells how it loads, sets an unreadable file aside
// and is never replaced by an empty store, publishes and saves), holding one
// NotesData, per user.
//
// It seals at rest: while the notes key and its id are held, the save
// writes every note and folder that is not locked with its private fields
// sealed under that key (a fresh nonce each save), while memory keeps them
// open; locked items are written as held. The first load opens what the
// held key opens. A save stamps the signed-in user's id into the file and
// records a pending sync change of the kind Notes after a good write.
//
// Callers: take the writer (notes_store_lock), change its working copy,
// then notes_save it, or discard it when the change failed half-way (the
// store keeps what it held), or release it to publish without saving.
// Lock order: the store, then the vault and the key slot. Any thread.
#pragma once

#include <filesystem>

#include "app/json_file_store.h"
#include "core/result.h"
#include "notes/note_records.h"

namespace quillon::notes {

using NotesStore = app::JsonFileStore<NotesData>;
NotesStore& notes_store();

inline constexpr std::string_view kNotesFile = "notes.json";

// Loads the store at start-up (later calls return at once).
void notes_store_init();
std::filesystem::path notes_json_path();
// The file as it is (missing: empty), parsed and checked for a foreign
// owner; nothing is opened and the store is untouched.
core::Result<NotesData> notes_load();
NotesStore::Writer notes_store_lock();
// Saves the writer's copy (see above); its error unchanged.
core::Status notes_save(NotesStore::Writer w);
// A copy of the store's content as held in memory.
NotesData notes_snapshot();

// Sign-out and user switch: forget the content; the next use loads the file
// of the account then signed in.
void notes_store_reset();

// The seal pass after a sign-in, the notes key's arrival and a sync
// download: under the store's lock, reloads notes.json, opens what the notes
// key opens, replaces the content, and saves again when items lay unsealed
// in the file while the key is held (their updatedAt moves on), so they are
// sealed at rest. Errors: "Failed to reload data: <e>" (the store keeps its
// content; a file that does not parse is set aside), "Heal save failed: <e>".
core::Status notes_seal_pass();

}  // namespace quillon::notes
