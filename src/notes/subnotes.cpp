#include "notes/subnotes.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/json_writer.h"
#include "crypto/uuid.h"
#include "notes/note_sealing.h"
#include "notes/note_tree.h"
#include "notes/notes_store.h"
#include "notes/store_change.h"
#include "vault/encrypted_field.h"
#include "vault/vault_session.h"

namespace quillon::notes {

namespace {

auto fail(std::string text) { return core::err(std::move(text)); }

Note* subnote_of(NotesData& d, const std::string& parent_id, NoteKind kind) {
  for (auto& n : d.notes)
    if (n.parentNoteId && *n.parentNoteId == parent_id && n.noteKind == kind) return &n;
  return nullptr;
}

std::string_view title_of(NoteKind kind) {
  switch (kind) {
    case NoteKind::References: return "References";
    case NoteKind::Figures: return "Figures";
    case NoteKind::Flashcards: return "Flashcards";
    case NoteKind::Normal: break;
  }
  return "";
}

// Finds or makes the sub-note; answers it (a pointer into the change's copy).
core::Result<Note*> subnote_ensure(StoreChange& c, const std::string& parent_id, NoteKind kind) {
  NotesData& d = c.data();
  if (Note* found = subnote_of(d, parent_id, kind)) return found;
  const Note* parent = note_by_id(d, parent_id);
  if (!parent) return core::err("Parent note not found: " + parent_id);
  Note n;
  n.id = crypto::new_uuid_v4();
  n.title = std::string(title_of(kind));
  n.folderId = parent->folderId;
  n.parentNoteId = parent_id;
  n.noteKind = kind;
  n.createdAt = n.updatedAt = c.now();
  if (note_folder_chain_locked(d, n.folderId)) {
    const auto& key = c.vault_key();
    if (!key) return core::err("Cannot create subnote in locked folder while vault is locked");
    if (auto st = note_seal_payload(n, *key); !st) return core::err(st.error());
  }
  d.notes.push_back(std::move(n));
  return &d.notes.back();
}

template <class T>
std::string one_json(const T& item, void (*write)(core::JsonSink&, const T&)) {
  std::string text;
  core::JsonWriter out(text, false);
  write(out, item);
  return text;
}

template <class T>
std::string list_json(const std::vector<T>& items, void (*write)(core::JsonSink&, const T&)) {
  std::string text;
  core::JsonWriter out(text, false);
  out.begin_array();
  for (const auto& item : items) write(out, item);
  out.end_array();
  return text;
}

// The lists of a sub-note (references or figures) and the entries in them.
template <class T>
struct Entries {
  NoteKind kind;
  std::vector<T> Note::*list;
  std::string T::*text;
  std::string_view missing_subnote;  // "References subnote not found for parent: "
  std::string_view missing_entry;    // "Reference not found: "
  void (*write)(core::JsonSink&, const T&);
};

const Entries<NoteReference> kRefs{NoteKind::References, &Note::references, &NoteReference::rawText,
                                   "References subnote not found for parent: ", "Reference not found: ",
                                   note_reference_write_json};
const Entries<Figure> kFigs{NoteKind::Figures, &Note::figures, &Figure::bodyMd,
                            "Figures subnote not found for parent: ", "Figure not found: ", figure_write_json};

template <class T>
core::Result<std::vector<T>> entries_read(const Entries<T>& e, const std::string& note_id) {
  auto snap = notes_store().snapshot();
  const Note* sub = notes_subnote_find(*snap, note_id, e.kind);
  if (!sub) return std::vector<T>{};
  auto open = note_unsealed_copy(*sub);
  if (!open) return core::err(open.error());
  return (*open).*(e.list);
}

template <class T>
core::Result<core::JsonText> entry_create(const Entries<T>& e, const std::string& note_id, const std::string& text) {
  StoreChange c;
  auto sub = subnote_ensure(c, note_id, e.kind);
  if (!sub) return core::err(sub.error());
  auto editable = notes_check_editable(**sub);
  if (!editable) return core::err(editable.error());
  T entry;
  entry.id = crypto::new_uuid_v4();
  entry.*(e.text) = text;
  entry.createdAt = c.now();
  ((**sub).*(e.list)).push_back(entry);
  (**sub).updatedAt = c.now();
  if (auto st = note_reseal_if_locked(**sub, *editable); !st) return core::err(st.error());
  if (auto st = c.save(); !st) return core::err(st.error());
  return core::JsonText{one_json(entry, e.write)};
}

// Runs `change` on the entry list of an existing sub-note; answers the entry
// `change` names (none for a deletion).
template <class T, class F>
core::Result<std::optional<T>> entry_change(const Entries<T>& e, const std::string& note_id, F&& change) {
  StoreChange c;
  Note* sub = subnote_of(c.data(), note_id, e.kind);
  if (!sub) return core::err(std::string(e.missing_subnote) + note_id);
  auto editable = notes_check_editable(*sub);
  if (!editable) return core::err(editable.error());
  auto changed = change((*sub).*(e.list));
  if (!changed) return core::err(changed.error());
  sub->updatedAt = c.now();
  if (auto st = note_reseal_if_locked(*sub, *editable); !st) return core::err(st.error());
  if (auto st = c.save(); !st) return core::err(st.error());
  return changed;
}

template <class T>
core::Result<core::JsonText> entry_update(const Entries<T>& e, const std::string& note_id, const std::string& id,
                                          const std::string& text) {
  auto r = entry_change(e, note_id, [&](std::vector<T>& list) -> core::Result<std::optional<T>> {
    for (auto& item : list) {
      if (item.id != id) continue;
      item.*(e.text) = text;
      return std::optional<T>(item);
    }
    return core::err(std::string(e.missing_entry) + id);
  });
  if (!r) return core::err(r.error());
  return core::JsonText{one_json(**r, e.write)};
}

template <class T>
core::Status entry_delete(const Entries<T>& e, const std::string& note_id, const std::string& id) {
  auto r = entry_change(e, note_id, [&](std::vector<T>& list) -> core::Result<std::optional<T>> {
    if (std::erase_if(list, [&](const T& item) { return item.id == id; }) == 0)
      return core::err(std::string(e.missing_entry) + id);
    return std::optional<T>();
  });
  if (!r) return core::err(r.error());
  return {};
}

}  // namespace

const Note* notes_subnote_find(const NotesData& d, const std::string& parent_id, NoteKind kind) {
  return subnote_of(const_cast<NotesData&>(d), parent_id, kind);
}

core::Result<std::vector<NoteReference>> notes_refs_read(const std::string& note_id) {
  return entries_read(kRefs, note_id);
}
core::Result<std::vector<Figure>> notes_figs_read(const std::string& note_id) { return entries_read(kFigs, note_id); }

core::Result<std::string> notes_flashcards_read(const std::string& note_id) {
  auto snap = notes_store().snapshot();
  const Note* sub = notes_subnote_find(*snap, note_id, NoteKind::Flashcards);
  if (!sub) return std::string();
  if (note_sealed_at_rest(*sub)) return core::err(std::string(kNotesKeyUnavailable));
  if (!sub->locked) return sub->content;
  auto key = vault::vault_unlocked_key();
  if (!key) return core::err("Cannot read flashcards while the vault is locked");
  crypto::WipeOnExit wipe(*key);
  auto payload = note_unseal_payload(*sub, *key);
  if (!payload) return core::err(payload.error());
  return std::move(payload->content);
}

core::Result<core::JsonText> cmd_notes_refs_get(const std::string& note_id) {
  auto list = notes_refs_read(note_id);
  if (!list) return core::err(list.error());
  return core::JsonText{list_json(*list, kRefs.write)};
}

core::Result<core::JsonText> cmd_notes_ref_create(const std::string& note_id, const std::string& raw_text) {
  return entry_create(kRefs, note_id, raw_text);
}

core::Result<core::JsonText> cmd_notes_ref_update(const std::string& note_id, const std::string& ref_id,
                                                  const std::string& raw_text) {
  return entry_update(kRefs, note_id, ref_id, raw_text);
}

core::Status notes_ref_delete(const std::string& note_id, const std::string& ref_id) {
  return entry_delete(kRefs, note_id, ref_id);
}

core::Result<core::JsonText> cmd_notes_figs_get(const std::string& note_id) {
  auto list = notes_figs_read(note_id);
  if (!list) return core::err(list.error());
  return core::JsonText{list_json(*list, kFigs.write)};
}

core::Result<core::JsonText> cmd_notes_fig_create(const std::string& note_id, const std::string& body_md) {
  return entry_create(kFigs, note_id, body_md);
}

core::Result<core::JsonText> cmd_notes_fig_update(const std::string& note_id, const std::string& fig_id,
                                                  const std::string& body_md) {
  return entry_update(kFigs, note_id, fig_id, body_md);
}

core::Status notes_fig_delete(const std::string& note_id, const std::string& fig_id) {
  return entry_delete(kFigs, note_id, fig_id);
}

core::Result<std::string> notes_flashcards_get(const std::string& note_id) { return notes_flashcards_read(note_id); }

core::Status notes_flashcards_set(const std::string& note_id, const std::string& content) {
  StoreChange c;
  auto ensured = subnote_ensure(c, note_id, NoteKind::Flashcards);
  if (!ensured) return core::err(ensured.error());
  Note* sub = subnote_of(c.data(), note_id, NoteKind::Flashcards);
  if (!sub) return fail("Flashcards subnote not found: " + note_id);
  if (note_sealed_at_rest(*sub)) return fail(std::string(kNotesKeyUnavailable));
  std::optional<crypto::Key32> key;
  if (sub->locked) {
    key = c.vault_key();
    if (!key) return fail("Cannot edit flashcards while the vault is locked");
    auto payload = note_unseal_payload(*sub, *key);
    if (!payload) {
      crypto::wipe(*key);
      return core::err(payload.error());
    }
    note_apply_payload(*sub, std::move(*payload));
  }
  sub->content = content;
  sub->updatedAt = c.now();
  if (key) {
    auto st = note_seal_payload(*sub, *key);
    crypto::wipe(*key);
    if (!st) return st;
  }
  return c.save();
}

std::vector<StarredNote> notes_starred_list() {
  auto snap = notes_store().snapshot();
  std::optional<crypto::Key32> key;
  bool key_read = false;
  std::vector<StarredNote> out;
  for (const auto& n : snap->notes) {
    if (!n.starred || note_sealed_at_rest(n)) continue;
    if (!n.locked) {
      out.push_back({n.id, n.title});
      continue;
    }
    if (!key_read) {
      key = vault::vault_unlocked_key();
      key_read = true;
    }
    if (auto open = note_open_copy(n, key)) out.push_back({n.id, open->title});
  }
  if (key) crypto::wipe(*key);
  return out;
}

core::Result<LockedHealth> notes_locked_health_scan() {
  auto key = vault::vault_unlocked_key();
  if (!key) return core::err("Vault is locked");
  crypto::WipeOnExit wipe(*key);
  auto snap = notes_store().snapshot();
  auto opens = [&](const vault::EncryptedField& f) {
    auto plain = vault::encrypted_field_open(f, *key);
    if (!plain) return false;
    crypto::wipe(*plain);
    return true;
  };
  LockedHealth h;
  for (const auto& n : snap->notes) {
    if (!n.locked || !n.encrypted) continue;
    ++h.lockedNotes;
    if (!opens(*n.encrypted)) ++h.failingNotes;
  }
  for (const auto& f : snap->folders) {
    if (!f.locked || !f.encrypted) continue;
    ++h.lockedFolders;
    if (!opens(*f.encrypted)) ++h.failingFolders;
  }
  return h;
}

core::Result<core::JsonText> cmd_notes_locked_health() {
  auto h = notes_locked_health_scan();
  if (!h) return core::err(h.error());
  return core::JsonText{fmt::format(R"({{"lockedNotes":{},"lockedFolders":{},"failingNotes":{},"failingFolders":{}}})",
                                    h->lockedNotes, h->lockedFolders, h->failingNotes, h->failingFolders)};
}

core::Result<core::JsonText> cmd_notes_locked_hidden() {
  uint32_t notes = 0, folders = 0;
  if (!vault::vault_auto_lock_check()) {
    auto snap = notes_store().snapshot();
    for (const auto& n : snap->notes)
      if (n.locked && n.noteKind == NoteKind::Normal && !n.parentNoteId) ++notes;
    for (const auto& f : snap->folders)
      if (f.locked) ++folders;
  }
  return core::JsonText{fmt::format(R"({{"notes":{},"folders":{}}})", notes, folders)};
}

}  // namespace quillon::notes
