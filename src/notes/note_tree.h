// The folder tree of the notes, read from one NotesData: look-ups by id (the
// first item with that id), a folder's chain (the folder and its ancestors,
// at most six visited) and whether it is locked, its depth, its subtree, the
// sub-notes of a note, and the cycle test of a new parent. Pure; the caller
// holds the store's lock or a snapshot. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notes/note_records.h"

namespace quillon::notes {

Note* note_by_id(NotesData& d, std::string_view id);
const Note* note_by_id(const NotesData& d, std::string_view id);
NoteFolder* folder_by_id(NotesData& d, std::string_view id);
const NoteFolder* folder_by_id(const NotesData& d, std::string_view id);

// True when the folder or one of up to five ancestors is locked; false for
// none (the top level) and for an id that names no folder.
bool note_folder_chain_locked(const NotesData& d, const std::optional<std::string>& folder_id);
// The number of folders on the chain, counted up to five; an id that names
// no folder counts as one.
int note_folder_depth(const NotesData& d, std::string_view folder_id);
// The id followed by every folder below it, breadth first, each once.
std::vector<std::string> note_folder_subtree(const NotesData& d, const std::string& folder_id);
// The notes whose parentNoteId is `note_id` (one level).
std::vector<std::string> note_children_ids(const NotesData& d, std::string_view note_id);
// Whether `folder_id` lies on the way up from `new_parent` (moving the folder
// there would make a cycle). The walk ends at the top, at an unknown id or
// at a folder seen before.
bool note_folder_would_cycle(const NotesData& d, std::string_view folder_id, std::string_view new_parent);

}  // namespace quillon::notes
